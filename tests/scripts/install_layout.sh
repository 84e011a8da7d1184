#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop, a software centre and a user find there:
# the programs, the desktop entry and metainfo (validated), every icon size, the man page, matching versions.
#   install_layout.sh BUILD_DIR TEST_DATA_DIR
set -euo pipefail
build=$1 data=$2
id=io.github.drawvista.Drawvista
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/drawvista bin/drawvista-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/drawvista-cli.1 \
            share/doc/drawvista/help.html share/doc/drawvista/about.html; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG file"
  # Width and height: the big-endian words at bytes 16 and 20.
  dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$dimensions" = "${size}x${size}" ] || fail "$png is $dimensions"
done

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
# The entry starts the installed program, shows the installed icon and is the one the metainfo launches.
grep -qx 'Exec=drawvista %f' "$desktop" || fail "Exec does not start drawvista"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo launches another entry"

# Both programs report the newest release of the metainfo.
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$("$prefix/bin/drawvista" --version)" = "drawvista $release" ] || fail "drawvista --version is not $release"
[ "$("$prefix/bin/drawvista-cli" --version)" = "drawvista-cli $release" ] || fail "drawvista-cli --version is not $release"

# The man page formats without warnings and describes every option the program offers.
man=$prefix/share/man/man1/drawvista-cli.1
report=$(groff -man -ww -z "$man" 2>&1) || fail "groff: $report"
[ -z "$report" ] || fail "groff: $report"
for option in $("$prefix/bin/drawvista-cli" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "${option//-/\\-}" "$man" || fail "the man page does not describe $option"
done

# The installed renderer works on its own.
line=$("$prefix/bin/drawvista-cli" --effect Sepia --output-dir "$prefix/out" "$data/orientation_1.jpg" 2>/dev/null)
[ "${line%%$'\t'*}" = done ] && [ -s "$prefix/out/orientation_1_DV.jpg" ] || fail "the installed drawvista-cli did not render: $line"
echo "Installed layout checked in $prefix"
