// encryptmd5: the MD5 digest of a text's bytes as lower-case hexadecimal.
#include "vexal/hex.h"
#include "vexal/md5.h"

#include <cstring>

VX_EXPORT char* encryptmd5(const char* text) {
    if (vx::any_null(text)) return nullptr;
    unsigned char digest[16];
    std::size_t n = std::strlen(text);
    // A CSTRING argument never reaches 4 GiB; the count is bounded all the same.
    if (n > UINT32_MAX) n = UINT32_MAX;
    md5(reinterpret_cast<const unsigned char*>(text), static_cast<std::uint32_t>(n), digest);
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    *vx::put_hex16(out, digest) = '\0';
    return out;
}
