// The five case tables entry by entry, the table functions, propercase,
// collatebr and the two workers other modules use.
#include "vexal/string_functions.h"

#include <gtest/gtest.h>

#include "entry_points.h"

#include <cstdlib>
#include <map>
#include <string>


namespace {

// Takes a result buffer and frees it the way the engine does.
std::string take(char* p) {
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return "<null>";
    std::string s(p);
    std::free(p);  // ib_util_malloc is malloc
    return s;
}

// Every byte 1..255 once.
std::string all_bytes() {
    std::string s;
    for (int i = 1; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

using Changes = std::map<int, int>;

void add_range(Changes& c, int from, int to, int delta) {
    for (int i = from; i <= to; ++i) c[i] = i + delta;
}

// Runs all 255 non-zero bytes through `fn` and compares each with the
// expected entry (identity unless listed).
void expect_table(char* (*fn)(const char*), const Changes& changes, const char* name) {
    std::string in = all_bytes();
    std::string out = take(fn(in.c_str()));
    ASSERT_EQ(out.size(), 255u) << name;
    int changed = 0;
    for (int i = 1; i < 256; ++i) {
        auto it = changes.find(i);
        int want = it == changes.end() ? i : it->second;
        EXPECT_EQ(static_cast<unsigned char>(out[i - 1]), want) << name << " entry 0x" << std::hex << i;
        changed += want != i;
    }
    EXPECT_EQ(changed, static_cast<int>(changes.size())) << name;
}

TEST(CaseTables, Latin1UpperAndLower) {
    Changes up;
    add_range(up, 0x61, 0x7A, -0x20);
    add_range(up, 0xE0, 0xEF, -0x20);
    add_range(up, 0xF1, 0xF6, -0x20);
    add_range(up, 0xF8, 0xFE, -0x20);
    ASSERT_EQ(up.size(), 55u);
    expect_table(upper, up, "StringUpTab");
    Changes lo;
    for (auto [from, to] : up) lo[to] = from;
    expect_table(lower, lo, "StringLoTab");
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(StringUpTab[i], up.count(i) ? up[i] : i);
        EXPECT_EQ(StringLoTab[i], lo.count(i) ? lo[i] : i);
    }
}

TEST(CaseTables, Win1251UpperAndLower) {
    Changes up;
    add_range(up, 0x61, 0x7A, -0x20);
    add_range(up, 0xE0, 0xFF, -0x20);
    up[0xB3] = 0xB2;
    up[0xB8] = 0xA8;
    up[0xBA] = 0xAA;
    up[0xBF] = 0xAF;
    ASSERT_EQ(up.size(), 62u);
    expect_table(rupper, up, "upper_win1251");
    Changes lo;
    for (auto [from, to] : up) lo[to] = from;
    expect_table(rlower, lo, "lower_win1251");
}

TEST(CaseTables, Win1251ToLatin) {
    // The Part's table, capital row by row: А Б В Г Д Е Ж З И Й ... Я.
    const char* latin = "ABVGDEJZIJKLMNOPRSTUFHCCSS_I_EUJ";
    Changes c;
    for (int k = 0; k < 32; ++k) {
        c[0xC0 + k] = latin[k];
        c[0xE0 + k] = latin[k] == '_' ? '_' : latin[k] + 0x20;
    }
    c[0xA8] = 'E';
    c[0xAA] = 'E';
    c[0xAF] = 'I';
    c[0xB2] = 'I';
    c[0xB8] = 'e';
    c[0xBA] = 'e';
    c[0xB3] = 'i';
    c[0xBF] = 'i';
    ASSERT_EQ(c.size(), 72u);
    expect_table(rlatin, c, "latin_win1251");
}

TEST(CaseTables, CollateBr) {
    Changes c;
    auto set = [&](int lo, int hi, char to) {
        for (int i = lo; i <= hi; ++i) c[i] = to, c[i + 0x20] = to;
    };
    set(0xC0, 0xC5, 'A');
    set(0xC7, 0xC7, 'C');
    set(0xC8, 0xCB, 'E');
    set(0xCC, 0xCF, 'I');
    set(0xD1, 0xD1, 'N');
    set(0xD2, 0xD6, 'O');
    set(0xD9, 0xDC, 'U');
    set(0xDD, 0xDD, 'Y');
    c[0xFF] = 'Y';
    expect_table(collatebr, c, "collatebr");
}

struct Case {
    char* (*fn)(const char*);
    const char* in;
    const char* out;
};

TEST(CaseFunctions, Examples) {
    const Case cases[] = {
        {upper, "stra\xDF" "e", "STRA\xDF" "E"},
        {upper, "\xFF\xF0", "\xFF\xF0"},
        {lower, "\xD0", "\xD0"},
        {lower, "\xC0\xC9\xCE\xD5\xDC", "\xE0\xE9\xEE\xF5\xFC"},
        {rupper, "\xA2\xB4", "\xA2\xB4"},             // ў ґ stay
        {rlatin, "\xD9\xF3\xEA\xE0", "Suka"},         // Щука
        {rlatin, "\xDA\xDC\xFA\xFC", "____"},         // Ъ Ь ъ ь
        {propercase, "hello WORLD", "Hello World"},
        {propercase, "jean-luc", "Jean-Luc"},
        {propercase, "o'neil", "O'Neil"},
        {propercase, "4TH", "4th"},
        {propercase, "\xE9lan", "\xC9lan"},
        {propercase, "  a..b", "  A..B"},
        {propercase, "x\xF7Y", "X\xF7y"},             // ÷ is a word byte, left as it is
        {collatebr, "S\xE3o Paulo", "SAo Paulo"},
    };
    for (const Case& c : cases) EXPECT_EQ(take(c.fn(c.in)), c.out) << c.in;
    for (auto fn : {lower, upper, rupper, rlower, rlatin, propercase, collatebr}) {
        EXPECT_EQ(take(fn("")), "");
        EXPECT_EQ(fn(nullptr), nullptr);
    }
}

// A long text is classified through a table of the locale's answers; the
// cases above repeated past that length must come out the same, each piece
// as it does alone (every piece starts after a separator).
TEST(CaseFunctions, PropercaseOfLongTexts) {
    std::string in, want;
    for (int k = 0; in.size() < 3000; ++k) {
        for (const char* piece : {"hello WORLD", "jean-luc", "4TH", "\xE9lan", "  a..b", "x\xF7Y", "o'neil"}) {
            in += piece;
            want += take(propercase(piece));
            in += ' ';
            want += ' ';
        }
    }
    in += all_bytes().substr(1);  // after a blank, as alone
    want += take(propercase(all_bytes().substr(1).c_str()));
    EXPECT_EQ(take(propercase(in.c_str())), want);
}

// Pure ASCII is mapped sixteen bytes at a time, anything else byte by byte
// through the table: texts of every length up to a few pieces, with the one
// byte beyond ASCII at every position (and none), must map as their bytes do
// one at a time, letters at the edges of each range included.
TEST(CaseFunctions, PiecesMapAsSingleBytes) {
    const std::string ascii = "@AZ[`az{ 09~\x7F", other = "\x80\xC0\xDE\xE0\xFE\xFF\xB3\xA8";
    std::string single(2, '\0');
    for (auto fn : {lower, upper, rupper, rlower, rlatin, collatebr}) {
        for (std::size_t n = 0; n <= 70; ++n) {
            for (std::size_t high = 0; high <= n; ++high) {  // high == n: none
                std::string in, want;
                for (std::size_t i = 0; i < n; ++i) {
                    char c = i == high ? other[i % other.size()] : ascii[(i * 7 + n) % ascii.size()];
                    in += c;
                    single[0] = c;
                    want += take(fn(single.c_str()));
                }
                ASSERT_EQ(take(fn(in.c_str())), want) << "length " << n << ", other byte at " << high;
                if (fn == upper) {
                    char* p = intern_upper(in.c_str(), 0);
                    ASSERT_EQ(std::string(p), want);
                    std::free(p);
                }
            }
        }
    }
}

TEST(CaseFunctions, LowerOfUpperIsLower) {
    std::string in = all_bytes();
    char* u = upper(in.c_str());
    EXPECT_EQ(take(lower(u)), take(lower(in.c_str())));
    std::free(u);
}

TEST(CaseFunctions, LongTextsAreCutAt32767Bytes) {
    std::string in(40000, 'a');
    for (auto fn : {lower, upper, rupper, rlower, rlatin, propercase, collatebr})
        EXPECT_EQ(take(fn(in.c_str())).size(), 32767u);
    // The private form is sized to the text, whatever its length.
    char* p = intern_upper(in.c_str(), 0);
    EXPECT_EQ(std::string(p), std::string(40000, 'A'));
    std::free(p);
}

TEST(InternUpper, BothMemoryModes) {
    char* a = intern_upper("abc\xE9", 1);
    char* b = intern_upper("abc\xE9", 0);
    EXPECT_STREQ(a, "ABC\xC9");
    EXPECT_STREQ(b, "ABC\xC9");
    std::free(a);
    std::free(b);
}

TEST(Strincomp, BoundedCaseInsensitiveComparison) {
    EXPECT_EQ(strincomp("abc", "ABD", 2), 0);
    EXPECT_LT(strincomp("abc", "ABD", 3), 0);
    EXPECT_GT(strincomp("abd", "ABC", 3), 0);
    EXPECT_EQ(strincomp("ab", "ab", 5), 0);
    EXPECT_LT(strincomp("ab", "abc", 5), 0);
    EXPECT_GT(strincomp("abc", "ab", 5), 0);
    EXPECT_EQ(strincomp("x", "y", 0), 0);
    EXPECT_EQ(strincomp("\xE9t\xE9", "\xC9T\xC9", 3), 0);
    // Bytes above 0x7F order as unsigned values.
    EXPECT_GT(strincomp("\xFF", "a", 1), 0);
}

}  // namespace
