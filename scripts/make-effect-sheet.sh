#!/usr/bin/env bash
# Makes docs/effects.jpg, the README's contact sheet: the sixteen effects with their default settings on the
# built-in default photo, rendered by drawvista-cli with a fixed seed.
# Each tile is the part of the photo around the two dogs, at half size, so that strokes and grain stay visible.
# Needs a build (scripts/build.sh build) and ImageMagick's montage (Debian's imagemagick).
#   scripts/make-effect-sheet.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v montage >/dev/null || { echo "montage is missing: apt-get install imagemagick" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tiles=()
while IFS=$'\t' read -r number name _; do
  "$build/drawvista-cli" --effect "$number" --seed 2024 -o "$work/$number.png" >/dev/null 2>&1
  tiles+=(-label "$name" "$work/$number.png[640x800+120+180]")
done < <("$build/drawvista-cli" --list-effects | grep -v 'not available')

montage "${tiles[@]}" +repage -tile 4x -geometry 320x400+6+6 -background '#111827' -fill '#E5E7EB' \
  -font DejaVu-Sans -pointsize 15 -quality 85 docs/effects.jpg
echo "Wrote docs/effects.jpg with $(( ${#tiles[@]} / 3 )) effects."
