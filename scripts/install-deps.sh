#!/usr/bin/env bash
# Installs the Debian packages Drawvista needs to build, test and run; does nothing when they are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-image-formats-plugins qt6-l10n-tools qt6-translations-l10n
  libzip-dev libgtest-dev
  fonts-dejavu-core fonts-noto-cjk fonts-inter fonts-liberation2
  xvfb xauth
  desktop-file-utils appstream groff-base parallel
  poppler-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
