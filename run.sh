#!/usr/bin/env bash
# Installs what is missing, builds and starts Drawvista. Without an argument the window opens on the built-in
# default picture; with one it opens that picture.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  if [ $# -eq 0 ]; then
    exec build/drawvista --default-image
  fi
  exec build/drawvista "$@"
fi

# No display: show the engine at work with the command-line renderer instead.
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open here." >&2
out="$PWD/build/Drawvista_default_DV.png"
build/drawvista-cli --effect Watercolor -o "$out" "$@"
echo "Drawvista rendered the default picture through the Watercolor effect instead: $out"
