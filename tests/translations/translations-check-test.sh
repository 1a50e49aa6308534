#!/usr/bin/env bash
# tools/translations.sh check on damaged copies of the English translation: an entry made
# unfinished, and an entry taken out (a text of the sources the file lacks), are both refused
# and named; the file as it is passes.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_ts="$(dirname "$script")/../translations/quorix_en.ts"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$script" check 2>&1) || fail "the translation as it is was refused: $out"

# The English text of "串口打开失败" taken back to unfinished.
perl -0777 -pe 's{(<source>串口打开失败</source>\s*<translation)>}{$1 type="unfinished">}' \
    "$source_ts" >"$work/unfinished.ts"
grep -q 'type="unfinished"' "$work/unfinished.ts" || fail "fixture: nothing made unfinished"
out=$(TS="$work/unfinished.ts" "$script" check 2>&1) && fail "an unfinished entry passed"
grep -qF '[CComDlg] 串口打开失败' <<<"$out" || fail "the unfinished entry is not named: $out"

# The message of "请先进行端口配置" taken out of the file.
perl -0777 -pe 's{<message>\s*<source>请先进行端口配置</source>.*?</message>\s*}{}s' \
    "$source_ts" >"$work/missing.ts"
grep -q '请先进行端口配置' "$work/missing.ts" && fail "fixture: nothing taken out"
out=$(TS="$work/missing.ts" "$script" check 2>&1) && fail "a missing entry passed"
grep -qF '[CMainFrame] 请先进行端口配置' <<<"$out" || fail "the missing entry is not named: $out"

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
