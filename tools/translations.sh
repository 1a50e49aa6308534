#!/usr/bin/env bash
# The English translation, translations/quorix_en.ts, against the sources.
#
#   tools/translations.sh update   brings the file up to date with the sources (lupdate): new
#                                  texts come in unfinished, for Qt Linguist; vanished ones go
#   tools/translations.sh check    fails when a text of the sources is missing from the file,
#                                  an entry is unfinished, or the file is not what lupdate makes
#                                  of the sources; lists the texts to translate
#
# LUPDATE and LCONVERT name Qt's tools when they are not in /usr/lib/qt6/bin; TS another copy
# of the file to check.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
lconvert=${LCONVERT:-/usr/lib/qt6/bin/lconvert}
ts=${TS:-translations/quorix_en.ts}

# The Qt-free libraries translate through their own functions, read like Qt's.
run_lupdate() {
    "$lupdate" -silent -I . \
        -tr-function-alias "translate+=ScreenTr,translate+=SettingsTr,QT_TRANSLATE_NOOP+=QUORIX_TRANSLATE_NOOP" \
        -source-language zh_CN -target-language en -locations none -no-obsolete \
        app archive cli console export platform protocol report screens settings -ts "$1"
}

case "$mode" in
    update)
        run_lupdate "$ts"
        ;;
    check)
        tmp=$(mktemp -d)
        trap 'rm -rf "$tmp"' EXIT
        cp "$ts" "$tmp/quorix_en.ts"
        run_lupdate "$tmp/quorix_en.ts"
        # What is left to translate: the entries lupdate added and those never finished.
        "$lconvert" -i "$tmp/quorix_en.ts" -o "$tmp/unfinished.ts" -no-finished -no-obsolete
        status=0
        if grep -q '<message' "$tmp/unfinished.ts"; then
            echo "$ts: texts without a finished English translation:"
            perl -0777 -ne 'while (/<name>(.*?)<\/name>(.*?)<\/context>/sg) { my ($c, $b) = ($1, $2);
                while ($b =~ /<source>(.*?)<\/source>/sg) { (my $s = $1) =~ s/<byte value="xd"\/>/\\r/g;
                $s =~ s/\n/\\n/g; print "  [$c] $s\n" } }' "$tmp/unfinished.ts"
            status=1
        fi
        if ! diff -q "$ts" "$tmp/quorix_en.ts" >/dev/null; then
            echo "$ts is not up to date with the sources (tools/translations.sh update):"
            diff -u "$ts" "$tmp/quorix_en.ts" | head -40
            status=1
        fi
        exit $status
        ;;
    *)
        echo "usage: $0 update|check" >&2
        exit 2
        ;;
esac
