#!/usr/bin/env bash
# tools/check-translatable.sh on small source trees of its own: a Chinese literal outside the
# translation functions is reported with its place, one inside them, in a comment or on the
# exemption list is not, and an exemption that matches nothing fails the check.
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# tree NAME: a source tree with an empty exemption list, in $work/NAME.
tree() {
    mkdir -p "$work/$1/tools" "$work/$1/console" "$work/$1/screens"
    printf '# none\n' >"$work/$1/tools/translatable-exempt.txt"
}

tree good
cat >"$work/good/console/View.cpp" <<'SRC'
// 注释里的中文不是界面文字
/* 块注释：测试 */
void CView::Build() {
    button(tr("开始测量"), 1);
    ShowMessage(this, QCoreApplication::translate("CView",
                                                  "第一行"
                                                  "第二行"));
    constexpr const char* kNames[] = {QT_TRANSLATE_NOOP("Ctx", "单频"), QT_TR_NOOP("双频")};
    label(QStringLiteral("a="), QLatin1Char('米'));
}
SRC
cat >"$work/good/screens/Screen.cpp" <<'SRC'
std::string Screen() { return ScreenTr("RunScreens", "\r\n  测试中") + SettingsTr("X", "权限不足"); }
SRC
out=$("$check" "$work/good" 2>&1) || fail "a tree with every text translated was refused: $out"

tree bad
cat >"$work/bad/console/View.cpp" <<'SRC'
void CView::Build() {
    button(tr("开始测量"), 1);
    label(QStringLiteral("测试项目："), 2);
    combo({QStringLiteral("等距"),
           QStringLiteral("不等距")});
    const char* caption = "返回";  // 返回
    text += "，";
}
SRC
out=$("$check" "$work/bad" 2>&1)
status=$?
[ $status -ne 0 ] || fail "untranslated literals passed"
for expected in 'console/View.cpp:3: not translated: "测试项目："' \
                'console/View.cpp:4: not translated: "等距"' \
                'console/View.cpp:5: not translated: "不等距"' \
                'console/View.cpp:6: not translated: "返回"' \
                'console/View.cpp:7: not translated: "，"'; do
    grep -qxF "$expected" <<<"$out" || fail "missing: $expected
in: $out"
done
grep -q '开始测量' <<<"$out" && fail "a translated literal was reported: $out"

# The same tree with the literals on the exemption list passes; a stale entry fails.
printf 'console/View.cpp\t测试项目\nconsole/View.cpp\t等距\nconsole/View.cpp\t返回\nconsole/View.cpp\t，\n' \
    >"$work/bad/tools/translatable-exempt.txt"
out=$("$check" "$work/bad" 2>&1) || fail "exempted literals were refused: $out"
printf 'console/View.cpp\t不在文件里\n' >>"$work/bad/tools/translatable-exempt.txt"
out=$("$check" "$work/bad" 2>&1) && fail "a stale exemption passed"
grep -q 'matches nothing any more' <<<"$out" || fail "no word on the stale exemption: $out"

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
