// Linked into every test program: the tests run in Chinese, the language the texts are written
// in, whatever the machine's locale, and so do the programs they start (quorix, quorix-cli).
// A test of the English texts chooses English itself.

#include <cstdlib>

namespace {
const bool g_bChinese = setenv("LANGUAGE", "zh_CN", 1) == 0;
}  // namespace
