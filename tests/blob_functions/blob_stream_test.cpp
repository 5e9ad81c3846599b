// The text functions read a blob piece by piece: the same bytes cut into
// segments of every size (1 byte, a few bytes, odd sizes, 64 KiB, one piece,
// a random mix with empty segments) must give the answer of the whole text,
// computed here as the functions computed it when they held the text: the
// bytes up to the first NUL, without trailing white space, then strstr,
// strcmp, a walk over line feeds, and the library's own replacement and
// quoting workers.
#include "entry_points.h"
#include "scoped_env.h"
#include "vexal/string_functions.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


namespace {

// The bytes of `raw` handed over in segments of the given sizes; a segment
// longer than a request comes in fragments, as the engine hands it over.
struct Segmented {
    blobcallback cb{};
    std::string raw;
    std::vector<std::size_t> sizes;  // segment lengths, summing to raw.size()
    std::size_t seg = 0, in_seg = 0, offset = 0;
    std::size_t calls = 0;
    std::vector<std::string> written;
    // Called at each request, when set (a probe of the caller's state).
    void (*probe)() = nullptr;

    Segmented(std::string bytes, std::vector<std::size_t> segs) : raw(std::move(bytes)), sizes(std::move(segs)) {
        cb.blob_get_segment = &get;
        cb.blob_put_segment = &put;
        cb.blob_handle = this;
        cb.blob_number_segments = static_cast<ISC_LONG>(sizes.size());
        cb.blob_max_segment = static_cast<ISC_LONG>(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
        cb.blob_total_length = static_cast<ISC_LONG>(raw.size());
    }
    Segmented(const Segmented&) = delete;
    BLOBCALLBACK operator&() { return &cb; }
    std::string contents() const {
        std::string s;
        for (auto& w : written) s += w;
        return s;
    }

    static short get(void* h, ISC_UCHAR* buf, ISC_USHORT size, ISC_USHORT* len) {
        auto* b = static_cast<Segmented*>(h);
        ++b->calls;
        if (b->probe) b->probe();
        EXPECT_GT(size, 0u);
        // Both ends of the request are written: one beyond the destination
        // shows under the address sanitizer.
        buf[0] = 'Z';
        buf[size - 1] = 'Z';
        *len = 0;
        while (b->seg < b->sizes.size() && b->sizes[b->seg] == 0) {
            ++b->seg;  // an empty segment is a piece of its own
            return 1;
        }
        if (b->seg >= b->sizes.size()) return 0;
        std::size_t n = std::min<std::size_t>(size, b->sizes[b->seg] - b->in_seg);
        std::memcpy(buf, b->raw.data() + b->offset, n);
        *len = static_cast<ISC_USHORT>(n);
        b->offset += n, b->in_seg += n;
        if (b->in_seg < b->sizes[b->seg]) return -1;
        ++b->seg, b->in_seg = 0;
        return 1;
    }
    static void put(void* h, const ISC_UCHAR* buf, ISC_USHORT len) {
        static_cast<Segmented*>(h)->written.emplace_back(reinterpret_cast<const char*>(buf), len);
    }
};

// The ways of cutting n bytes into segments: of each size given, in one
// piece, and in a random mix.
constexpr std::size_t kEverySize[] = {1, 2, 3, 7, 64, 4099, 65535};
std::vector<std::vector<std::size_t>> cuttings(std::size_t n, const std::vector<std::size_t>& sizes = {
                                                                    std::begin(kEverySize), std::end(kEverySize)}) {
    std::vector<std::vector<std::size_t>> all;
    for (std::size_t k : sizes) {
        std::vector<std::size_t> s;
        for (std::size_t left = n; left > 0; left -= std::min(left, k)) s.push_back(std::min(left, k));
        all.push_back(s);
    }
    all.push_back(n ? std::vector<std::size_t>{n} : std::vector<std::size_t>{});
    // A random mix of 0 to 300 bytes, empty segments among them.
    std::vector<std::size_t> mix;
    std::uint32_t x = static_cast<std::uint32_t>(n) * 2654435761u + 1;
    for (std::size_t left = n; left > 0;) {
        x = x * 1103515245u + 12345u;
        std::size_t k = std::min<std::size_t>(left, (x >> 8) % 301);
        mix.push_back(k);
        left -= k;
    }
    all.push_back(mix);
    return all;
}

bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ------------------------------------------- the answers of the whole text

std::string text_of(const std::string& raw) {
    std::size_t end = raw.size();
    while (end > 0 && white(raw[end - 1])) --end;
    return std::string(raw.c_str(), strnlen(raw.c_str(), end));
}

std::string upper(const std::string& s) {
    std::string u = s;
    for (auto& c : u) c = static_cast<char>(StringUpTab[static_cast<unsigned char>(c)]);
    return u;
}

std::string line_of(const std::string& text, int n) {
    const char* s = text.c_str();
    for (int k = n; k > 1 && s; --k) {
        s = std::strchr(s, '\n');
        if (s) ++s;
    }
    if (!s) return "";
    const char* lf = std::strchr(s, '\n');
    std::size_t len = lf ? static_cast<std::size_t>(lf - s) : std::strlen(s);
    if (len > 0 && s[len - 1] == '\r') --len;
    return std::string(s, std::min<std::size_t>(len, 32767));
}

int lines_of(const std::string& t) {
    int n = static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    return n + (!t.empty() && t.back() != '\n' ? 1 : 0);
}

int words_of(const std::string& t) {
    int n = 0;
    bool in = false;
    for (char c : t) {
        bool sep = c == ' ' || c == '\n' || c == '\t';
        if (!sep && !in) ++n;
        in = !sep;
    }
    return n;
}

int find_of(const std::string& t, const std::string& p) {
    const char* hit = std::strstr(t.c_str(), p.c_str());
    return hit ? static_cast<int>(hit - t.c_str()) : -1;
}

int order_of(const std::string& a, const std::string& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a.c_str());
    const auto* y = reinterpret_cast<const unsigned char*>(b.c_str());
    while (*x && *x == *y) ++x, ++y;
    return int{*x} - int{*y};
}

// The segments strblob writes for a text: without trailing white space, in
// pieces of 65535 bytes (one empty segment for an empty text).
std::vector<std::string> segments_of(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && white(s[n - 1])) --n;
    std::vector<std::string> out;
    std::size_t at = 0;
    do {
        std::size_t k = std::min<std::size_t>(n - at, 65535);
        out.push_back(s.substr(at, k));
        at += k;
    } while (at < n);
    return out;
}

std::vector<std::string> replaced_of(const std::string& text, const char* search, const char* repl, int all,
                                     int nocase) {
    auto r = vxtest::take(intern_replacestring(text.c_str(), search, repl, &all, &nocase, 0));
    return segments_of(r ? *r : text);
}

// ------------------------------------------------------------------ texts

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = {
        "",
        "one\r\ntwo\nthree",
        "a\r\n\r\nb\r\n  \r\n",                     // line ends split anywhere, white space at the end
        " a  b\tc \r\n\v\f",
        "   \r\n\t  ",                              // white space only
        bytes("abc\0def ghi", 11),                  // the text ends at the NUL
        bytes("ab  \0  ", 7),                       // white space before a NUL is text
        bytes("\n\0x", 3),
        bytes("a\r\0", 3),
        "\n\n\n",
        "x" + repeat(" \r\n", 3000) + "y" + repeat("\t \n", 2000),  // long white runs
        repeat("abcabcABCabc ", 500) + "caf\xe9 CAF\xc9 \xe9t\xe9  ",
        "a\n" + std::string(40000, 'l') + "\r\nz",  // a line beyond a result
        std::string(32767, 'q') + "\r\nr",           // a line of 32768 bytes with its CR
        "e" + std::string(70000, ' ') + "e ",         // a white run longer than a request
    };
    return all;
}

const char* const kPatterns[] = {"",  "a",    "ca",   "abc", "ABC", " ", "  ", "\r\n", "\n", "b  ",
                                 "e ", "xyz", "\xc9", "l\r", "e",   "qq"};

TEST(BlobStream, LinesAndWordsInEverySegmentation) {
    const int ns[] = {INT32_MIN, 0, 1, 2, 3, 4, 5, 3002, 3003, 5003, INT32_MAX};
    for (const auto& raw : texts()) {
        std::string t = text_of(raw);
        for (const auto& segs : cuttings(raw.size())) {
            SCOPED_TRACE(testing::Message() << "text of " << raw.size() << " bytes in " << segs.size() << " segments");
            Segmented a(raw, segs), b(raw, segs);
            EXPECT_EQ(num(bloblinecount(&a)), std::to_string(lines_of(t)));
            EXPECT_EQ(num(blobwordcount(&b)), std::to_string(words_of(t)));
            for (int n : ns) {
                Segmented c(raw, segs);
                EXPECT_EQ(str(blobline(&c, &n)), line_of(t, n)) << "line " << n;
            }
            Segmented e(raw, segs);
            EXPECT_EQ(str(excelblob(&e)), str(intern_excelstring(t.c_str(), 0)));
        }
    }
}

TEST(BlobStream, SearchInEverySegmentation) {
    for (const auto& raw : texts()) {
        std::string t = text_of(raw);
        for (const auto& segs : cuttings(raw.size())) {
            SCOPED_TRACE(testing::Message() << "text of " << raw.size() << " bytes in " << segs.size() << " segments");
            for (const char* p : kPatterns) {
                Segmented a(raw, segs), b(raw, segs), c(raw, segs);
                int at = find_of(t, p), up = find_of(upper(t), upper(p));
                EXPECT_EQ(num(blobsubstr(&a, p)), std::to_string(at)) << p;
                EXPECT_EQ(num(b_strpos(p, &b)), std::to_string(at + 1)) << p;
                EXPECT_EQ(num(b_textpos(p, &c)), std::to_string(up + 1)) << p;
            }
        }
    }
}

TEST(BlobStream, ReplacementInEverySegmentation) {
    // Fewer sizes than elsewhere: each cutting meets 320 replacements.
    const char* const replacements[] = {"", "X", "  ", "\r\n", "<$$>"};
    for (const auto& raw : texts()) {
        std::string t = text_of(raw);
        for (const auto& segs : cuttings(raw.size(), {1, 3, 64, 65535})) {
            // Long texts in segments of a few bytes cost minutes under the
            // sanitizers and show nothing the short texts in every
            // segmentation do not: the window at every offset.
            if (raw.size() > 4096 && segs.size() > raw.size() / 8) continue;
            SCOPED_TRACE(testing::Message() << "text of " << raw.size() << " bytes in " << segs.size() << " segments");
            for (const char* p : kPatterns)
                for (const char* r : replacements)
                    for (int all : {0, 1})
                        for (int nocase : {0, 1}) {
                            Segmented in(raw, segs), out("", {});
                            blobreplacestring(&in, p, r, &all, &nocase, &out);
                            ASSERT_EQ(out.written, replaced_of(t, p, r, all, nocase))
                                << "'" << p << "' by '" << r << "' all " << all << " nocase " << nocase;
                        }
            int one = 1;
            Segmented in(raw, segs), out("", {});
            blobreplacestring(&in, nullptr, "x", &one, &one, &out);
            EXPECT_EQ(out.written, segments_of(t));  // a missing search text copies the text
        }
    }
}

TEST(BlobStream, ComparisonSideBySide) {
    const std::vector<std::string> sides = {"",      "  ",     "abc",   "abc   ", "abc \t",   "abc  x",
                                            "ab",    "abd",    "ab  c", "ab c",   "ab \t\n",  bytes("abc\0x", 5),
                                            bytes("abc\0", 4), bytes("ab \0", 4), "\xe9", "e",
                                            std::string(70000, 'k') + "  ", std::string(70000, 'k') + " k"};
    for (const auto& x : sides)
        for (const auto& y : sides) {
            std::string tx = text_of(x), ty = text_of(y);
            // Each side cut its own way, so that pieces end at other places.
            auto cx = cuttings(x.size()), cy = cuttings(y.size());
            for (std::size_t i = 0; i < cx.size(); ++i) {
                const auto& sy = cy[(i * 5 + 3) % cy.size()];
                SCOPED_TRACE(testing::Message() << x.size() << " bytes against " << y.size() << ", cutting " << i);
                Segmented a(x, cx[i]), b(y, sy), c(x, cx[i]), d(y, sy);
                EXPECT_EQ(num(blobcompare(&a, &b)), tx == ty ? "1" : "0");
                EXPECT_EQ(num(b_strcmp(&c, &d)), std::to_string(order_of(ty, tx)));
            }
        }
}

// A blob that makes its bytes as they are asked for: 64 MiB that no test
// holds, to show how far each function reads.
struct Generated {
    blobcallback cb{};
    std::size_t total, offset = 0, requests = 0;
    std::string head;  // the first bytes; the rest is "abcd...z\n" repeated
    explicit Generated(std::string start, std::size_t n = std::size_t{64} << 20) : total(n), head(std::move(start)) {
        cb.blob_get_segment = &get;
        cb.blob_handle = this;
        cb.blob_number_segments = static_cast<ISC_LONG>(total / 32768 + 1);
        cb.blob_max_segment = 32768;
        cb.blob_total_length = static_cast<ISC_LONG>(total);
    }
    BLOBCALLBACK operator&() { return &cb; }
    static short get(void* h, ISC_UCHAR* buf, ISC_USHORT size, ISC_USHORT* len) {
        auto* g = static_cast<Generated*>(h);
        ++g->requests;
        std::size_t n = std::min<std::size_t>({size, 32768, g->total - g->offset});
        for (std::size_t i = 0; i < n; ++i, ++g->offset)
            buf[i] = g->offset < g->head.size() ? static_cast<ISC_UCHAR>(g->head[g->offset])
                                                : static_cast<ISC_UCHAR>("abcdefghijklmnopqrstuvwxy\n"[g->offset % 26]);
        *len = static_cast<ISC_USHORT>(n);
        return n > 0 ? 1 : 0;
    }
};

TEST(BlobStream, AnswersKnownEarlyStopTheReading) {
    int three = 3;
    Generated lines("one\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(str(blobline(&lines, &three)), "three");
    EXPECT_LE(lines.requests, 2u);
    Generated found("xx needle");
    EXPECT_EQ(num(blobsubstr(&found, "needle")), "3");
    EXPECT_LE(found.requests, 2u);
    Generated nocase("xx NeeDLE");
    EXPECT_EQ(num(b_textpos("needle", &nocase)), "4");
    EXPECT_LE(nocase.requests, 2u);
    Generated a("abc"), b("abd");
    EXPECT_EQ(num(blobcompare(&a, &b)), "0");
    EXPECT_LE(a.requests + b.requests, 4u);
    Generated cell("\"");
    EXPECT_EQ(str(excelblob(&cell)).size(), 31999u);  // quotes around 31997 bytes
    EXPECT_LE(cell.requests, 2u);

    // Reading the whole 64 MiB, with nothing found: the counts of the
    // whole, in a bounded working area.
    Generated all("");
    EXPECT_EQ(num(bloblinecount(&all)), std::to_string((std::size_t{64} << 20) / 26 + 1));
    Generated none("");
    EXPECT_EQ(num(blobsubstr(&none, "za")), "-1");
    EXPECT_EQ(none.offset, std::size_t{64} << 20);
}

// ------------------------------------------ long white space held back
// blobreplacestring holds white space back until something else follows.
// White space that keeps changing kind, megabytes of it, at the end of the
// text (cut away) or before its last word (kept), must give the result of
// the whole text in bounded memory, through a temporary file or, where none
// can be written, in memory.

// 8 MiB of blank lines of both kinds, tab runs of every length up to 299
// (lengths that take a longer token) and a few runs longer than a request
// (each after a line feed, the only places where "\n  " occurs). Under the
// sanitizers 2 MiB, still 32 times the holding area: they take minutes over
// what the normal build does in seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr std::size_t kWhiteMix = std::size_t{kSanitized ? 2 : 8} << 20;
const std::string& white_mix() {
    static const std::string w = [] {
        std::string s;
        for (std::size_t i = 0; s.size() < kWhiteMix; ++i) {
            s += i % 3 ? "\r\n" : " \t\n";
            if (i % 97 == 0) s.append(i % 300, '\t');
            if (i % 50021 == 0) s.append(70000, ' ');
            s += "\v\f";
        }
        return s;
    }();
    return w;
}

std::vector<std::string> white_texts() {
    const std::string& w = white_mix();
    return {"ipsum Lorem IPSUM" + w, "ipsum" + w + "ipsUM end" + w.substr(0, 1000), w + "x ipsum"};
}

struct Replacement {
    const char* search;
    const char* by;
    int all, nocase;
};
constexpr Replacement kWhiteReplacements[] = {
    {"ipsum", "<r>", 0, 0}, {"ipsum", "<r>", 1, 0}, {"IPSUM", "", 0, 1}, {"IPSUM", "  ", 1, 1}, {"\n  ", "\r", 1, 0}};

std::size_t open_files() {
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Every white text in several segmentations, each result compared with the
// whole text's.
void replace_white_texts() {
    std::size_t files = open_files();
    for (const auto& raw : white_texts()) {
        std::string t = text_of(raw);
        for (const auto& r : kWhiteReplacements) {
            auto expected = replaced_of(t, r.search, r.by, r.all, r.nocase);
            for (const auto& segs : cuttings(raw.size(), {4099})) {
                Segmented in(raw, segs), out("", {});
                blobreplacestring(&in, r.search, r.by, &r.all, &r.nocase, &out);
                ASSERT_TRUE(out.written == expected)
                    << raw.size() << " bytes in " << segs.size() << " segments, '" << r.search << "' by '" << r.by
                    << "' all " << r.all << " nocase " << r.nocase << ": " << out.contents().size() << " bytes written";
            }
        }
    }
    EXPECT_EQ(open_files(), files) << "a file left open";
}

TEST(BlobStream, LongWhiteSpaceThroughATemporaryFile) { replace_white_texts(); }

TEST(BlobStream, LongWhiteSpaceWhereNoFileCanBeMade) {
    // The white space is then held in memory, with the same results.
    vxtest::ScopedEnv none("TMPDIR", "/nonexistent/vexal-test");
    replace_white_texts();
}

TEST(BlobStream, LongWhiteSpaceWhenTheFileFillsUp) {
    // A file size limit stops the file at 1 MiB, midway: the rest is held in
    // memory, after what the file holds.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = std::min<rlim_t>(old.rlim_max, 1 << 20);
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    replace_white_texts();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);
}

// The heap in use, sampled at every request the function makes.
std::size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
std::size_t g_peak = 0;
void sample_heap() { g_peak = std::max(g_peak, heap_in_use()); }

// The most the heap grew during one call, with the result left unkept (a
// result blob's own memory is the engine's).
std::size_t heap_growth(const std::string& raw) {
    std::vector<std::size_t> segs;
    for (std::size_t left = raw.size(); left > 0; left -= std::min<std::size_t>(left, 65535))
        segs.push_back(std::min<std::size_t>(left, 65535));
    int all = 1, nocase = 1;
    Segmented in(raw, segs), out("", {});
    out.cb.blob_put_segment = [](void*, const ISC_UCHAR*, ISC_USHORT) {};
    in.probe = &sample_heap;
    std::size_t start = heap_in_use();
    g_peak = start;
    blobreplacestring(&in, "ipsum", "<r>", &all, &nocase, &out);
    return g_peak - start;
}

TEST(BlobStream, LongWhiteSpaceInBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator keeps the heap where mallinfo2 does not see it";
    // The working areas of 64 KiB each: far from the megabytes held back.
    constexpr std::size_t kBound = 768 << 10;
    for (const auto& raw : white_texts()) EXPECT_LT(heap_growth(raw), kBound) << raw.size() << " bytes";
    // Where no file can be made, memory grows instead: the file was what
    // kept it bounded.
    vxtest::ScopedEnv none("TMPDIR", "/nonexistent/vexal-test");
    EXPECT_GT(heap_growth(white_texts()[0]), std::size_t{4} << 20);
}

}  // namespace
