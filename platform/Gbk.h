#pragma once
// Conversion of the program's Unicode text into GBK, the encoding of the bytes it writes out
// (saved records). Qt-free, so that pure tests need no Qt.

#include <optional>
#include <string>
#include <string_view>

// Converts UTF-8 text to GBK. A character GBK cannot represent, and a byte that is not valid
// UTF-8, becomes one '?'. Returns nothing when the C library offers no GBK converter.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
