// Extraction, padding, trimming, repetition and single characters: the
// clamping of positions and counts, and results bounded by the buffer.
#include "string_functions/text.h"
#include "vexal/frame.h"

#include <gtest/gtest.h>

#include "entry_points.h"
#include "results.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>


namespace {

using strtest::I;
using strtest::take;

// Each test calls the entry points directly and compares the bytes that take hands back with a
// literal. Texts go in as plain pointers and integers through I, which yields a pointer because
// the functions take integers by reference. The extreme integers recur throughout, since start +
// count or length - size would overflow if a function added before it clamped. Other cases fix
// what the functions tell apart: empty text against null, counting from 0 against counting from 1,
// and cutting the result against cutting the input.
constexpr int kMin = INT_MIN, kMax = INT_MAX;

TEST(Characters, ConstantsAndCodes) {
    EXPECT_EQ(take(crlf()), "\r\n");
    EXPECT_EQ(take(nbsp()), "\xA0");
    EXPECT_EQ(take(dsqm()), "''");
    EXPECT_EQ(take(character(I(65))), "A");
    // Only the low byte of the code counts: 321 = 256 + 65, so the result is again A. By the same
    // rule 256 and INT_MIN, whose low bytes are 0, give an empty text below.
    EXPECT_EQ(take(character(I(321))), "A");
    EXPECT_EQ(take(character(I(0))), "");
    EXPECT_EQ(take(character(I(256))), "");
    EXPECT_EQ(take(character(I(-191))), "A");  // -191 = 65 - 256
    EXPECT_EQ(take(character(I(kMin))), "");
    EXPECT_EQ(take(ord("")), 0);
    EXPECT_EQ(take(ord("\xE9")), 233);
    EXPECT_EQ(take(predecessor("A", I(1))), "@");
    EXPECT_EQ(take(successor("A", I(1))), "B");
    // The step wraps modulo 256 too: 257 moves by 1, and INT_MIN further down moves by 0 and
    // leaves the A as it is.
    EXPECT_EQ(take(predecessor("A", I(257))), "@");
    EXPECT_EQ(take(successor("A", I(257))), "B");
    EXPECT_EQ(take(successor("\xFF", I(1))), "");  // wraps to 0
    EXPECT_EQ(take(successor("", I(66))), "B");    // the terminator is the first byte
    EXPECT_EQ(take(predecessor("A", I(kMin))), "A");
    // The literal is split because a hex escape takes every hex digit that follows it; written in
    // one piece, the e would become part of the escape.
    EXPECT_EQ(take(stringlength("stra\xDF" "e")), 6);
    const char* t = "abc";
    // This compares addresses, not contents: r_c hands back the pointer it was given. The result
    // points at a literal, so it must not go through take, which frees what it receives.
    EXPECT_EQ(r_c(t), t);
}

TEST(Pieces, LeftRightMid) {
    EXPECT_EQ(take(left("abcdef", I(2))), "ab");
    // A negative count means no bytes, and a count beyond the length means the whole text; neither
    // gives null.
    EXPECT_EQ(take(left("abcdef", I(-1))), "");
    EXPECT_EQ(take(left("abcdef", I(kMax))), "abcdef");
    EXPECT_EQ(take(right("abcdef", I(2))), "ef");
    EXPECT_EQ(take(right("abcdef", I(kMin))), "");
    EXPECT_EQ(take(right("abcdef", I(kMax))), "abcdef");
    // Starts count from 0 here. A start outside the text gives an empty text instead of being
    // moved to the nearest end, so {-1, 3} is empty and not "ab". A count that is too large is cut
    // at the end: {5, INT_MAX} leaves just "f", though 5 + INT_MAX does not fit an int.
    struct {
        int start, count;
        const char* want;
    } cases[] = {{2, 3, "cde"}, {-1, 3, ""}, {2, 100, "cdef"}, {6, 1, ""}, {0, 0, ""},
                 {2, -1, ""},   {kMax, kMax, ""}, {kMin, kMax, ""}, {5, kMax, "f"}};
    for (auto& c : cases) {
        EXPECT_EQ(take(mid("abcdef", I(c.start), I(c.count))), c.want) << c.start << ' ' << c.count;
        // strcopy has to agree with mid on every row, so a change to the clamping of one must hold
        // for the other.
        EXPECT_EQ(take(strcopy("abcdef", I(c.start), I(c.count))), c.want);
        // mid1 counts from 1 (and start - 1 must not overflow).
        if (c.start != kMax) {
            EXPECT_EQ(take(mid1("abcdef", I(c.start + 1), I(c.count))), c.want) << c.start << ' ' << c.count;
        }
    }
    EXPECT_EQ(take(mid1("abcdef", I(2), I(3))), "bcd");
    // Position 0 lies before the first byte of a text counted from 1, so the result is empty. It
    // is not treated as 1, and the count is not shortened to "ab".
    EXPECT_EQ(take(mid1("abcdef", I(0), I(3))), "");
    EXPECT_EQ(take(mid1("abcdef", I(kMin), I(3))), "");
}

TEST(Pieces, LineWrap) {
    const char* fox = "The quick brown fox";
    // The ten bytes from 0 are "The quick " and end in a blank, so the line breaks after it and
    // keeps it. The next line can therefore start at 0 + 10, with no byte lost or repeated.
    EXPECT_EQ(take(linewrap(fox, I(0), I(10))), "The quick ");
    // Only nine bytes are left and they fit the width, so the rest comes back whole, without a
    // break at its inner blank.
    EXPECT_EQ(take(linewrap(fox, I(10), I(10))), "brown fox");
    // With no blank in the window the word is cut hard at the width. In the next case the window
    // is "a bc", and the line goes back to just after its blank.
    EXPECT_EQ(take(linewrap("abcdefghij", I(0), I(4))), "abcd");
    EXPECT_EQ(take(linewrap("a bcdefghij", I(0), I(4))), "a ");
    EXPECT_EQ(take(linewrap(" abcdefghij", I(0), I(4))), " abc");  // never breaks at start itself
    EXPECT_EQ(take(linewrap("ab", I(2), I(4))), "");
    EXPECT_EQ(take(linewrap("ab", I(0), I(0))), "");
    EXPECT_EQ(take(linewrap("ab", I(-1), I(4))), "");
    EXPECT_EQ(take(linewrap("ab", I(kMin), I(kMax))), "");
    // The width has to be compared with what is left of the text: 1 + INT_MAX overflows, while the
    // six bytes after position 1 simply fit.
    EXPECT_EQ(take(linewrap("abc def", I(1), I(kMax))), "bc def");
    EXPECT_EQ(take(linewrap("abc", I(0), I(1))), "a");
}

TEST(Trimming, WhiteSpace) {
    EXPECT_EQ(take(ltrim(" \t\na b \r\n")), "a b \r\n");
    EXPECT_EQ(take(rtrim(" \t\na b \r\n")), " \t\na b");
    EXPECT_EQ(take(lrtrim(" \t\na b \r\n")), "a b");
    // The three functions share one signature, which lets the braced list deduce a single pointer
    // type to loop over.
    for (auto fn : {ltrim, rtrim, lrtrim}) {
        EXPECT_EQ(take(fn(" \t \v\f")), "");
        EXPECT_EQ(take(fn("")), "");
        EXPECT_EQ(take(fn("\xA0x\xA0")), "\xA0x\xA0");  // not white space in the C locale
    }
}

// The printable ASCII bytes are answered without the locale; every byte must
// still be classed as the locale classes it, in each locale this machine has
// of those the server may run in.
TEST(Trimming, WhiteSpaceIsTheLocales) {
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // that the returned pointer refers to.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const char* name : {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.ISO-8859-1", "ru_RU.CP1251"}) {
        // A locale that is not installed is passed over, so the test covers fewer locales on some
        // machines but does not fail there.
        if (std::setlocale(LC_CTYPE, name) == nullptr) continue;
        // std::isspace gets the int 0 to 255, as it is undefined for negative values other than
        // EOF; is_space takes the same byte as a char, which may be negative.
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(vx::str::is_space(static_cast<char>(b)), std::isspace(b) != 0) << name << ", byte " << b;
    }
    // The locale belongs to the whole process. Left changed, it could alter later tests in the
    // same run, such as those that expect 0xA0 not to be white space.
    std::setlocale(LC_CTYPE, before.c_str());
}

TEST(Padding, FillPatterns) {
    // On the left the fill is lined up with the text, not with the start of the result: its last
    // byte touches the text and the pattern runs backwards from there. Three bytes of "xy" are
    // therefore "yxy", and two bytes of "xyz" are "yz".
    EXPECT_EQ(take(padleft("abc", "xy", I(6))), "yxyabc");
    EXPECT_EQ(take(padleft("abc", "xy", I(7))), "xyxyabc");
    EXPECT_EQ(take(padleft("abc", "xyz", I(5))), "yzabc");
    EXPECT_EQ(take(r_padleft("abc", I(6), "xy")), "yxyabc");
    // On the right the fill starts with its first byte, so three bytes of "xy" are "xyx". The r_
    // variants take the length before the fill and give the same results.
    EXPECT_EQ(take(padright("abc", "xy", I(6))), "abcxyx");
    EXPECT_EQ(take(r_padright("abc", I(6), "xy")), "abcxyx");
    // Five fill bytes split into three on the left and two on the right: the odd one goes left.
    // Both sides read the pattern forwards, so the left side is "xyx" where padleft would write
    // "yxy".
    EXPECT_EQ(take(padcenter("abc", "xy", I(8))), "xyxabcxy");
    EXPECT_EQ(take(padcenter("ab", "-", I(5))), "--ab-");
    EXPECT_EQ(take(padleft("7", "0", I(3))), "007");
    EXPECT_EQ(take(padright("7", " ", I(3))), "7  ");
    // Never shortened; an empty fill leaves the text unpadded.
    EXPECT_EQ(take(padleft("abc", "xy", I(2))), "abc");
    EXPECT_EQ(take(padright("abc", "xy", I(kMin))), "abc");
    EXPECT_EQ(take(padleft("abc", "", I(10))), "abc");
    EXPECT_EQ(take(padcenter("abc", "", I(kMax))), "abc");
}

TEST(Padding, HugeLengthsStopAtTheBuffer) {
    std::optional<std::string> l = take(padleft("abc", "xy", I(kMax)));
    // The value is dereferenced below, so a null result has to end the test here.
    ASSERT_TRUE(l);
    EXPECT_EQ(l->size(), 32767u);
    // 2147483644 fill bytes read backwards: the far left is the partial copy.
    EXPECT_EQ(l->substr(0, 4), "xyxy");
    EXPECT_EQ(take(padright("abc", "xy", I(kMax)))->size(), 32767u);
    // The left half alone passes the buffer: forwards fill only.
    std::string xy;
    while (xy.size() < 32767) xy += "xy";
    // Half of the 2147483644 fill bytes already exceeds the buffer, so "abc" never appears. The
    // expected text grows two bytes at a time to 32768 and is then cut to 32767.
    EXPECT_EQ(take(padcenter("abc", "xy", I(kMax))), xy.substr(0, 32767));
}

TEST(Repetition, CopiesAndRuns) {
    EXPECT_EQ(take(strrepeat("ab", I(3))), "ababab");
    EXPECT_EQ(take(strrepeat("ab", I(0))), "");
    EXPECT_EQ(take(strrepeat("ab", I(-2))), "");
    EXPECT_EQ(take(strrepeat("", I(5))), "");
    // 32767 = 3 * 10922 + 1, so the buffer ends inside a copy: the cut is made at the byte, not at
    // the last whole repetition.
    EXPECT_EQ(take(strrepeat("abc", I(kMax)))->size(), 32767u);
    EXPECT_EQ(take(strofchar("xyz", I(3))), "xxx");
    EXPECT_EQ(take(strofchar("", I(3))), "");
    EXPECT_EQ(take(strofchar("x", I(-3))), "");
    EXPECT_EQ(take(space(I(3))), "   ");
    EXPECT_EQ(take(space(I(kMax)))->size(), 32767u);
    EXPECT_EQ(take(space(I(kMin))), "");
    // Each run of the given character shrinks to one, wherever it stands. In the next case "-x" as
    // a whole does not occur in the text, yet the runs of - still shrink.
    EXPECT_EQ(take(repeattrim("a--b---c", "-")), "a-b-c");
    EXPECT_EQ(take(repeattrim("--a--", "-x")), "-a-");
    EXPECT_EQ(take(repeattrim("a--b", "")), "a--b");
    // A null second argument acts like an empty one and leaves the text alone, whereas a null text
    // gives a null result.
    EXPECT_EQ(take(repeattrim("a--b", nullptr)), "a--b");
    EXPECT_EQ(repeattrim(nullptr, "-"), nullptr);
    EXPECT_EQ(take(reverse("abc\xE9")), "\xE9" "cba");
    EXPECT_EQ(take(reverse("")), "");
    EXPECT_EQ(take(digits("a1 b2-c3")), "123");
}

TEST(Repetition, LongInputsAreCut) {
    std::string big(40000, 'a');
    big[39999] = 'z';
    // The z is byte 39999, far beyond the buffer size, and still comes first. The whole input is
    // read and only the result is cut; cutting the input first would give "aa".
    EXPECT_EQ(take(reverse(big.c_str()))->substr(0, 2), "za");
    EXPECT_EQ(take(reverse(big.c_str()))->size(), 32767u);
    // The text alone fills the result, so no fill byte is written even though the asked length is
    // larger still.
    EXPECT_EQ(take(padright(big.c_str(), "x", I(50000)))->size(), 32767u);
    EXPECT_EQ(take(repeattrim(big.c_str(), "-"))->size(), 32767u);
}

TEST(Search, Positions) {
    // substr takes the text first and strsub the pattern first. Both count from 0, and a miss is
    // -1, or null in the forms ending in null.
    EXPECT_EQ(take(substr("banana", "na")), 2);
    EXPECT_EQ(take(substr("banana", "x")), -1);
    EXPECT_EQ(take(substr("banana", "")), 0);
    EXPECT_EQ(take(substrnull("banana", "x")), std::nullopt);
    EXPECT_EQ(take(substrnull("banana", "b")), 0);
    EXPECT_EQ(take(strsub("x", "banana")), -1);
    EXPECT_EQ(take(strsubnull("x", "banana")), std::nullopt);
    EXPECT_EQ(take(strsub("an", "banana")), 1);
    // strpos takes the pattern first and counts from 1, which leaves 0 to mean not found; an empty
    // pattern is found at 1.
    EXPECT_EQ(take(strpos("na", "banana")), 3);
    EXPECT_EQ(take(strpos("x", "banana")), 0);
    EXPECT_EQ(take(strpos("", "banana")), 1);
    EXPECT_EQ(take(substr("Banana", "b")), -1);  // case-sensitive
}

}  // namespace
