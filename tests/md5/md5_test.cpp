// MD5: RFC 1321's test suite, the system's md5sum across the block and
// staging-buffer boundaries, the incremental interface, and encryptmd5.
#include "vexal/hex.h"
#include "vexal/md5.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

VX_EXPORT char* encryptmd5(const char* text);

namespace {

std::string hex(const unsigned char* d) {
    std::string s;
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

std::string digest_of(const std::string& bytes) {
    unsigned char d[16];
    unsigned char* r = md5(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<std::uint32_t>(bytes.size()), d);
    EXPECT_EQ(r, d);
    return hex(d);
}

// The digest the system's md5sum computes for the same bytes.
std::string md5sum_of(const std::string& bytes) {
    char path[] = "/tmp/vexal-md5-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return "write failed";
    close(fd);
    std::string cmd = std::string("md5sum '") + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char out[64] = {0};
    if (!p || !std::fgets(out, sizeof out, p.get())) out[0] = 0;
    unlink(path);
    return std::string(out).substr(0, 32);
}

// Bytes that differ from position to position, so a misplaced block shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

// The transform is built for any processor and, on x86-64, with the BMI1
// and-not instruction; the digests above run the one this processor takes.
// The other must give the same state from every state and block.
TEST(Md5, TransformsAgree) {
    const Md5Transforms t = md5_transforms();
    if (t.best == t.portable) GTEST_SKIP() << "this processor runs the portable transform only";
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        unsigned char block[64];
        for (unsigned char& b : block) b = static_cast<unsigned char>(next() >> 24);
        if (round % 4 == 0) std::memset(block, round % 8 ? 0xFF : 0x00, sizeof block);
        md5_context a{next(), next(), next(), next(), nullptr, 0, 0};
        md5_context b = a;
        t.portable(&a, block);
        t.best(&b, block);
        ASSERT_EQ(std::make_tuple(a.A, a.B, a.C, a.D), std::make_tuple(b.A, b.B, b.C, b.D)) << "round " << round;
    }
}

// The digest's text is written by a vector form where the compiler has a
// shuffle builtin (GCC's and clang's differ) and a byte-table form
// elsewhere: both must give the same 32 digits for every byte in every
// position.
TEST(Md5, HexTextFormsAgree) {
    if (!vx::kHex16Vector) GTEST_SKIP() << "this compiler builds the byte-table form only";
    for (int round = 0; round < 64; ++round) {
        unsigned char bytes[16];
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(round * 16 + i * 17 + (round >> 4) * 5);
        char portable[33] = {}, vector[33] = {};
        EXPECT_EQ(vx::put_hex16_portable(portable, bytes), portable + 32);
        EXPECT_EQ(vx::put_hex16_vector(vector, bytes), vector + 32);
        ASSERT_STREQ(portable, vector) << "round " << round;
    }
    unsigned char edge[16] = {0x00, 0x09, 0x0a, 0x0f, 0x10, 0x90, 0x99, 0x9a, 0xa0, 0xa9, 0xf0, 0xff, 0x5a, 0xa5, 0x01, 0xfe};
    char text[33] = {};
    vx::put_hex16_vector(text, edge);
    EXPECT_STREQ(text, "00090a0f1090999aa0a9f0ff5aa501fe");
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(digest_of(c.in), c.out) << '"' << c.in << '"';
}

TEST(Md5, AgreesWithMd5sumAcrossBoundaries) {
    // Every length of the last block's bytes (copied in pieces that depend on
    // it), with and without a whole block before, the second padding block
    // (56 waiting bytes), and more than one filling of a 1024-byte staging
    // buffer.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < 130; ++n) lengths.push_back(n);
    for (std::size_t n : {1023u, 1024u, 1025u, 2000u, 32768u}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        std::string bytes = pattern(n);
        EXPECT_EQ(digest_of(bytes), md5sum_of(bytes)) << n << " bytes";
    }
}

// The incremental interface as its callers use it: copy behind the waiting
// bytes, raise size, update; finish.
std::string incremental(const std::string& bytes, std::size_t chunk) {
    md5_context ctx;
    md5_init(&ctx);
    EXPECT_NE(ctx.buffer, nullptr);
    for (std::size_t i = 0; i < MD5_BUFFER_SIZE; ++i) EXPECT_EQ(ctx.buffer[i], 0) << "buffer not zeroed";
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t n = std::min({chunk, bytes.size() - at, std::size_t{MD5_BUFFER_SIZE} - ctx.size});
        std::memcpy(ctx.buffer + ctx.size, bytes.data() + at, n);
        ctx.size += static_cast<std::uint32_t>(n);
        at += n;
        md5_update(&ctx);
        EXPECT_LT(ctx.size, 64u);
    }
    unsigned char d[16];
    md5_final(d, &ctx);
    EXPECT_EQ(ctx.total, bytes.size());
    std::free(ctx.buffer);
    return hex(d);
}

TEST(Md5, IncrementalMatchesOneShot) {
    std::string bytes = pattern(5000);
    std::string expected = digest_of(bytes);
    for (std::size_t chunk : {1u, 13u, 63u, 64u, 65u, 1000u, 1024u}) EXPECT_EQ(incremental(bytes, chunk), expected) << chunk;
}

TEST(Md5, FinalConsumesWholeBlocksStillWaiting) {
    // A caller that skipped md5_update before finishing gets the digest of
    // what it staged, not a stopped server.
    std::string bytes = pattern(200);
    md5_context ctx;
    md5_init(&ctx);
    std::memcpy(ctx.buffer, bytes.data(), bytes.size());
    ctx.size = static_cast<std::uint32_t>(bytes.size());
    unsigned char d[16];
    md5_final(d, &ctx);
    std::free(ctx.buffer);
    EXPECT_EQ(hex(d), digest_of(bytes));
}

TEST(Md5, LengthStaysExactFrom512MiB) {
    // 2^29 bytes is 2^32 bits: a 32-bit bit count would read 0 here.
    md5_context ctx;
    md5_init(&ctx);
    for (std::uint32_t i = 0; i < (1u << 29) / MD5_BUFFER_SIZE; ++i) {
        ctx.size = MD5_BUFFER_SIZE;  // the buffer stays zero
        md5_update(&ctx);
    }
    unsigned char d[16];
    md5_final(d, &ctx);
    std::free(ctx.buffer);
    EXPECT_EQ(hex(d), "aa559b4e3523a6c931f08f4df52d58f2");  // head -c 536870912 /dev/zero | md5sum
}

TEST(EncryptMd5, HexDigestOfTheBytes) {
    EXPECT_EQ(encryptmd5(nullptr), nullptr);
    struct Case { const char* in; const char* out; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        // A digest byte below 16 keeps its leading zero (0c).
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"\xc3\xa4", "8419b71c87a225a2c70b50486fbee545"},  // "ä" as UTF-8
    };
    for (const auto& c : cases) {
        char* r = encryptmd5(c.in);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, c.out) << '"' << c.in << '"';
        std::free(r);
    }
    std::string longest = pattern(32767);
    for (char& ch : longest) ch = ch ? ch : 'x';  // no NUL inside
    char* r = encryptmd5(longest.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), md5sum_of(longest));
    std::free(r);
}

}  // namespace
