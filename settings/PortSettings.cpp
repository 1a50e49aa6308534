/*
 * Reads and writes the port settings file, a single "port;baud" text in a given folder.
 * LoadPortSettings reads at most kMaxSettingsBytes raw bytes and hands them to ParsePortSettings.
 * That function splits the text at the first semicolon and reads each side with ReadDecimal.
 * SavePortSettings writes the text from FormatPortSettings with stdio and turns a failing errno
 * into operator text through SystemErrorText.
 */
#include "settings/PortSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "settings/SystemError.h"

namespace {
// Cap on the bytes read and parsed; ParsePortSettings applies it again, so longer content from any
// caller is treated the same way.
constexpr size_t kMaxSettingsBytes = 1024;
constexpr const char* kSettingsFile = "Config.ini";

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
}  // namespace

std::string SettingsFilePath(const std::string& strDir) {
    return strDir + kSettingsFile;
}

int ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop adding once value passes INT_MAX + 1, so a long run of digits cannot
        // overflow long long. The limit lets "-2147483648" reach INT_MIN exactly, while
        // "99999999999" stops growing and is clamped to INT_MAX below.
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool ParsePortSettings(std::string_view content, int* port, int* baud) {
    content = content.substr(0, kMaxSettingsBytes);
    // Cuts the text at the first zero byte; find returns npos when there is none, and substr(0,
    // npos) keeps everything. Example: "3;9600" followed by a zero and junk gives port 3, baud
    // 9600.
    content = content.substr(0, content.find('\0'));
    const size_t semicolon = content.find(';');
    if (semicolon == std::string_view::npos) {
        return false;
    }
    *port = ReadDecimal(content.substr(0, semicolon));
    *baud = ReadDecimal(content.substr(semicolon + 1));
    return true;
}

void LoadPortSettings(const std::string& strDir, int* port, int* baud) {
    std::ifstream file(SettingsFilePath(strDir), std::ios::binary);
    if (!file) {
        return;
    }
    char buf[kMaxSettingsBytes];
    file.read(buf, sizeof buf);
    // gcount is the number of bytes actually read, so a file shorter than the buffer is parsed
    // without the unread rest of buf.
    ParsePortSettings(std::string_view(buf, static_cast<size_t>(file.gcount())), port, baud);
}

std::string FormatPortSettings(int port, int baud) {
    return std::to_string(port) + ";" + std::to_string(baud);
}

bool SavePortSettings(const std::string& strDir, int port, int baud, std::string* strError) {
    const std::string path = SettingsFilePath(strDir);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (strError != nullptr) {
            *strError = SystemErrorText(errno);
        }
        return false;
    }
    const std::string text = FormatPortSettings(port, baud);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is saved before fclose, which may change it. A failed write reports its own errno; a
    // failed close after a good write reports fclose's.
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (strError != nullptr) {
            *strError = SystemErrorText(written ? errno : writeErrno);
        }
        return false;
    }
    return true;
}
