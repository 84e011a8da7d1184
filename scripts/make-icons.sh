#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG (data/icons/hicolor/scalable/apps). Run it after
# changing the SVG and commit the PNG files it writes. Needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
icons=data/icons/hicolor
id=io.github.drawvista.Drawvista
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --output "$icons/${size}x${size}/apps/$id.png" "$icons/scalable/apps/$id.svg"
done
