#include "platform/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

// Number of bytes of the character at the start of s (s not empty): the length its lead byte
// announces, cut short at the first byte that does not continue it; 1 for a stray byte.
size_t CharacterLength(const char* s, size_t size) {
    const auto lead = static_cast<unsigned char>(s[0]);
    size_t length = 1;
    if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    }
    length = std::min(length, size);
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
            return i;
        }
    }
    return length;
}

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) {
            iconv_close(m_cd);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    IconvHandle cd("GBK", "UTF-8");
    if (!cd.Valid()) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(utf8.size());
    char buffer[4096];
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (error == E2BIG) {
            continue;
        }
        // EILSEQ: no GBK form or invalid UTF-8; EINVAL: a sequence cut off at the end.
        const size_t skip = error == EINVAL ? inLeft : CharacterLength(in, inLeft);
        out.push_back('?');
        in += skip;
        inLeft -= skip;
    }
    return out;
}
