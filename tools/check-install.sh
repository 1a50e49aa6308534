#!/usr/bin/env bash
# Checks what a Debian user gets from a build: installs it into a staging folder, validates
# the desktop file and the AppStream metadata, runs the staged program, builds the two Debian
# packages (quorix, and quorix-print, the print helper that links LibreOffice's UNO runtime),
# checks what each holds and needs, and runs lintian on both (errors fail, warnings are
# shown). Where mmdebstrap is installed, quorix is then installed with apt into a throwaway
# Debian root made from this machine's apt sources, alone (without its recommendations),
# then with quorix-print beside it, and run there.
#
#   tools/check-install.sh [BUILD_DIR]      default: build
#   QUORIX_DEBIAN_ROOT=0                    leaves out the throwaway Debian root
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
    usr/share/man/man1/quorix-cli.1.gz usr/share/quorix/manual.html usr/share/doc/quorix/copyright \
    usr/share/quorix/manual.en.html usr/share/quorix/translations/quorix_en.qm \
    usr/share/doc/quorix-print/copyright; do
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
# In either language, by the installed translation.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$stage/home" XDG_CONFIG_HOME= LANGUAGE=en \
    "$stage/usr/bin/quorix" --version)
grep -qxF "Settings file: $stage/home/.config/quorix/Config.ini" <<<"$answer" ||
    fail "--version in English: $answer"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$stage/home" XDG_CONFIG_HOME= LANGUAGE=en \
    "$stage/usr/bin/quorix" --lang zh_CN --version)
grep -qxF "设置文件：$stage/home/.config/quorix/Config.ini" <<<"$answer" ||
    fail "--version in Chinese: $answer"

# ---- the two packages ----
rm -f "$build"/quorix_*.deb "$build"/quorix-print_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
arch=$(dpkg --print-architecture)
deb=$(realpath "$build/quorix_${version}_$arch.deb")
print_deb=$(realpath "$build/quorix-print_${version}_$arch.deb")
[ -f "$deb" ] || fail "cpack made no $deb"
[ -f "$print_deb" ] || fail "cpack made no $print_deb"

listing=$(dpkg -c "$deb")
for file in usr/bin/quorix usr/bin/quorix-sim usr/bin/quorix-cli \
    usr/share/applications/org.quorix.Quorix.desktop usr/share/man/man1/quorix.1.gz \
    usr/share/man/man1/quorix-cli.1.gz usr/share/quorix/manual.html usr/share/doc/quorix/copyright \
    usr/share/quorix/manual.en.html usr/share/quorix/translations/quorix_en.qm; do
    grep -q " \./$file\$" <<<"$listing" || fail "$deb lacks /$file"
done
! grep -q 'quorix-print' <<<"$listing" || fail "$deb holds the print helper"

# quorix-print holds the helper and its own documentation, nothing of quorix's (dpkg would
# refuse to install two packages with the same file).
print_listing=$(dpkg -c "$print_deb")
for file in usr/libexec/quorix/quorix-print usr/share/doc/quorix-print/copyright \
    usr/share/doc/quorix-print/changelog.gz; do
    grep -q " \./$file\$" <<<"$print_listing" || fail "$print_deb lacks /$file"
done
foreign=$(awk '$6 !~ /\/$/ { print $6 }' <<<"$print_listing" |
    grep -v -E '^\./usr/(libexec/quorix/quorix-print|share/doc/quorix-print/[^/]+)$' || true)
[ -z "$foreign" ] || fail "$print_deb holds more than the helper: $foreign"

# Installing quorix pulls nothing of LibreOffice; the helper needs the UNO runtime and the
# program of its own version.
field() { dpkg-deb -f "$1" "$2"; }
libreoffice='(^|[ ,|])(libreoffice[^ ,]*|libuno[^ ,]*|ure|uno-libs[^ ,]*)( |,|$)'
! grep -qE "$libreoffice" <<<"$(field "$deb" Depends)" || fail "quorix depends on LibreOffice: $(field "$deb" Depends)"
grep -qE '(^|, )quorix-print(,|$)' <<<"$(field "$deb" Recommends)" || fail "quorix does not recommend quorix-print"
grep -qE '(^|, )libreoffice-l10n-zh-cn(,|$)' <<<"$(field "$deb" Recommends)" || fail "quorix does not recommend libreoffice-l10n-zh-cn"
grep -qE 'fonts-arphic-uming \| fonts-noto-cjk' <<<"$(field "$deb" Depends)" || fail "quorix does not depend on a Song face"
grep -qE 'libuno-cppu' <<<"$(field "$print_deb" Depends)" || fail "quorix-print does not depend on the UNO runtime"
grep -qF "quorix (= $version)" <<<"$(field "$print_deb" Depends)" || fail "quorix-print does not depend on quorix $version"
grep -qE '(^|, )libreoffice-writer(,|$)' <<<"$(field "$print_deb" Recommends)" || fail "quorix-print does not recommend libreoffice-writer"

for package in "$deb" "$print_deb"; do
    echo "$(basename "$package"):"
    dpkg -I "$package" | grep -E '^ (Package|Depends|Recommends):'
    # lintian warns about running as root; the package is checked all the same.
    lintian --fail-on error --display-level '>=warning' "$package"
done
echo "check-install: $(basename "$deb") and $(basename "$print_deb") are fine"

# ---- a throwaway Debian root ----
if [ "${QUORIX_DEBIAN_ROOT:-1}" = 0 ]; then
    echo "check-install: no throwaway Debian root (QUORIX_DEBIAN_ROOT=0)"
    exit 0
fi
if ! command -v mmdebstrap >/dev/null; then
    echo "check-install: mmdebstrap is not installed: no throwaway Debian root"
    exit 0
fi
# An ordinary user makes the root in a user namespace of its own, which needs a range of
# subordinate user ids.
if [ "$(id -u)" -ne 0 ] && ! grep -qE "^($(id -un)|$(id -u)):" /etc/subuid 2>/dev/null; then
    echo "check-install: no subordinate user ids for $(id -un) in /etc/subuid: no throwaway Debian root"
    exit 0
fi
# The release and the apt sources of this machine; its proxy, if apt uses one.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || fail "no release code name in /etc/os-release"
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "no apt sources on this machine"
aptopts=()
while read -r option; do
    [ -n "$option" ] && aptopts+=(--aptopt="$option")
done < <(apt-config dump Acquire | grep -E '^Acquire::[a-z]+::Proxy ' || true)

root_out=$stage/root
mkdir -p "$root_out"
cp "$print_deb" "$root_out/"
# Runs inside the root after quorix has been installed alone; writes what it found to files
# beside the root.
cat >"$root_out/inspect.sh" <<EOF
#!/bin/sh
set -eu
root=\$1
run() { chroot "\$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "\$@"; }
run quorix --version >"$root_out/version.txt"
run fc-list :lang=zh family >"$root_out/fonts.txt"
run dpkg-query -W -f '\${Package}\n' >"$root_out/alone.txt"
# Then the print helper beside it: its libraries come with it, and it starts.
cp "$root_out/$(basename "$print_deb")" "\$root/tmp/"
run apt-get install -y -q --no-install-recommends "/tmp/$(basename "$print_deb")" >"$root_out/print-install.txt" 2>&1
status=0
run env LD_LIBRARY_PATH=/usr/lib/libreoffice/program /usr/libexec/quorix/quorix-print --no-such-option \
    >"$root_out/print-run.txt" 2>&1 || status=\$?
echo "\$status" >"$root_out/print-status.txt"
EOF
chmod +x "$root_out/inspect.sh"

echo "check-install: installing $(basename "$deb") into a throwaway $suite root (mmdebstrap)"
started=$SECONDS
if ! mmdebstrap --variant=apt --quiet "${aptopts[@]}" \
    --aptopt='APT::Install-Recommends "false"' \
    --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
    --include="$deb" \
    --customize-hook="$root_out/inspect.sh" \
    "$suite" /dev/null "${sources[@]}" 2>"$root_out/mmdebstrap.log"; then
    cat "$root_out/mmdebstrap.log" >&2
    [ -s "$root_out/print-install.txt" ] && cat "$root_out/print-install.txt" >&2
    fail "the throwaway Debian root failed"
fi
echo "check-install: the Debian root took $((SECONDS - started)) s"

echo "in the Debian root: quorix --version"
cat "$root_out/version.txt"
[ "$(head -n1 "$root_out/version.txt")" = "quorix $version" ] || fail "quorix --version in the Debian root: $(cat "$root_out/version.txt")"
echo "in the Debian root: fc-list :lang=zh"
sort -u "$root_out/fonts.txt"
grep -q 'Noto Sans CJK SC' "$root_out/fonts.txt" || fail "no Noto Sans CJK SC in the Debian root"
grep -qE 'AR PL UMing|Noto Serif CJK SC' "$root_out/fonts.txt" || fail "no Song face in the Debian root"
lo=$(grep -E '^(libreoffice|libuno|ure$|uno-libs)' "$root_out/alone.txt" || true)
[ -z "$lo" ] || fail "installing quorix alone pulled in LibreOffice: $lo"
! grep -qx 'quorix-print' "$root_out/alone.txt" || fail "quorix-print came without being asked for"
# The helper ran: it reported the unknown option itself (a missing library stops the loader
# with 127 before that).
echo "in the Debian root: quorix-print --no-such-option"
cat "$root_out/print-run.txt"
[ "$(cat "$root_out/print-status.txt")" = 2 ] || fail "quorix-print in the Debian root: exit status $(cat "$root_out/print-status.txt")"
echo "check-install: quorix and quorix-print install and run in a clean $suite root"
