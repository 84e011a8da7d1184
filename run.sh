#!/usr/bin/env bash
# Installs what is missing, builds and starts Drawvista.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

# Until the window arrives, the command-line renderer shows the engine at work on the built-in picture.
out="$PWD/build/Drawvista_default_DV.png"
build/drawvista-cli --effect Sepia -o "$out" "$@"
echo "Drawvista rendered the default picture through the Sepia effect: $out"
