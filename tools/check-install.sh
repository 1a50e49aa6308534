#!/usr/bin/env bash
# Checks what a Debian user gets from a build: installs it into a staging folder, validates
# the desktop file and the AppStream metadata, runs the staged program, builds the .deb and
# runs lintian on it (errors fail, warnings are shown).
#
#   tools/check-install.sh [BUILD_DIR]      default: build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null

fail() { echo "check-install: $*" >&2; exit 1; }

share=$stage/usr/share
for file in usr/bin/quorix usr/bin/quorix-sim usr/libexec/quorix/quorix-print usr/bin/quorix-cli \
    usr/share/applications/org.quorix.Quorix.desktop \
    usr/share/metainfo/org.quorix.Quorix.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/quorix.svg \
    usr/share/man/man1/quorix.1.gz usr/share/man/man1/quorix-sim.1.gz \
    usr/share/man/man1/quorix-cli.1.gz usr/share/quorix/manual.html usr/share/doc/quorix/copyright; do
    [ -s "$stage/$file" ] || fail "not installed: /$file"
done

desktop-file-validate "$share/applications/org.quorix.Quorix.desktop"
appstreamcli validate --no-net "$share/metainfo/org.quorix.Quorix.metainfo.xml"
for page in quorix quorix-sim quorix-cli; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page $page.1: $warnings"
done

# The staged program answers without a display, and says which settings file it uses.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$stage/home" XDG_CONFIG_HOME= \
    "$stage/usr/bin/quorix" --version)
echo "$answer"
[ "$(head -n1 <<<"$answer")" = "quorix $version" ] || fail "unexpected --version: $answer"
grep -qF "$stage/home/.config/quorix/Config.ini" <<<"$answer" || fail "--version names no user settings file"

rm -f "$build"/quorix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorix_"$version"_*.deb)
listing=$(dpkg -c "$deb")
for file in usr/bin/quorix usr/bin/quorix-sim usr/libexec/quorix/quorix-print usr/bin/quorix-cli \
    usr/share/applications/org.quorix.Quorix.desktop usr/share/man/man1/quorix.1.gz \
    usr/share/man/man1/quorix-cli.1.gz usr/share/quorix/manual.html; do
    grep -q " \./$file\$" <<<"$listing" || fail "$deb lacks /$file"
done
dpkg -I "$deb" | grep -E '^ (Depends|Recommends):'
# lintian warns about running as root; the package is checked all the same.
lintian --fail-on error --display-level '>=warning' "$deb"
echo "check-install: $deb is fine"
