// Printf-style formatting: the accepted grammar, the integer path's rounding
// and saturation, and formats that must never reach the formatter.
#include <gtest/gtest.h>

#include "entry_points.h"
#include "results.h"

#include <cmath>
#include <limits>
#include <string>


namespace {

using strtest::I;
using strtest::take;

// Runs one format against one value and compares the text, or its absence, with what is expected.
// The address of the local x is enough, since it is needed only during the call. An accepted
// format holds at most one conversion; integer conversions first bring the double into 32-bit
// range, while floating ones print it as it is. A format outside the grammar gives null instead of
// text, and an output longer than the buffer is cut.
std::optional<std::string> F(double x, const char* format) { return take(floattostr(&x, format)); }

TEST(FloatToStr, Examples) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Values beyond
    // 32 bits stop at the nearest limit, so 1e10 prints 2147483647. A format without any
    // conversion is returned as text.
    struct {
        double x;
        const char* format;
        const char* want;
    } cases[] = {
        {12.345, "%.2f EUR", "12.35 EUR"}, {255.4, "%04X", "00FF"},    {-1, "%x", "ffffffff"},
        {1e10, "%d", "2147483647"},        {2.5, "%d", "2"},           {3.5, "%d", "4"},
        {-0.5, "%d", "0"},                 {0.5, "%d", "0"},           {1.5, "%d", "2"},
        {-2.5, "%+d", "-2"},               {3.14159, "%08.3f", "0003.142"},
        {1e300, "%d", "2147483647"},       {-1e300, "%d", "-2147483648"},
        {7, "Total", "Total"},             {7, "100%%", "100%"},       {7, "", ""},
        {1.5, "%lf", "1.500000"},          {1.5, "%le", "1.500000e+00"},
        {1, "%%%d%%", "%1%"},              {0.1, "% .1e", " 1.0e-01"}, {255, "%#o", "0377"},
        {1, "%-5d|", "1    |"},            {1.0, "%a", "0x1p+0"},      {42, "%.5i", "00042"},
        {1, "%#d", "1"},                   // # has no meaning for d: dropped
        {1, "%.d", "1"},
    };
    for (auto& c : cases) EXPECT_EQ(F(c.x, c.format), c.want) << c.format;
    double inf = std::numeric_limits<double>::infinity();
    // Infinity does not saturate as 1e300 does: with an integer conversion both infinities and NaN
    // count as 0. With %f infinity is printed as such.
    EXPECT_EQ(F(inf, "%d"), "0");
    EXPECT_EQ(F(-inf, "%d"), "0");
    EXPECT_EQ(F(std::nan(""), "%x"), "0");
    EXPECT_EQ(F(inf, "%f"), "inf");
}

TEST(IntToStr, Examples) {
    EXPECT_EQ(take(inttostr(I(42), "%05d")), "00042");
    EXPECT_EQ(take(inttostr(I(255), "%#x")), "0xff");
    // The argument is reinterpreted as unsigned 32-bit: -1 is 4294967295.
    EXPECT_EQ(take(inttostr(I(-1), "%u")), "4294967295");
    EXPECT_EQ(take(inttostr(I(65), "[%c]")), "[A]");
    EXPECT_EQ(take(inttostr(I(65), "[%05.3c]")), "[    A]");  // 0 and precision mean nothing for c
    // The byte 0 (256 too: %c prints the low byte) ends the text, the rest
    // of the format included, as a terminator does.
    EXPECT_EQ(take(inttostr(I(0), "[%c]")), "[");
    // Width 3 puts two blanks before the byte 0, so they survive in "ab  " while "de" is lost.
    // Left-justified in the next case, the 0 comes first and nothing remains.
    EXPECT_EQ(take(inttostr(I(256), "ab%3cde")), "ab  ");
    EXPECT_EQ(take(inttostr(I(0), "%-3c|")), "");
    // Written as a difference because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    EXPECT_EQ(take(inttostr(I(-2147483647 - 1), "%d")), "-2147483648");
    EXPECT_EQ(take(inttostr(I(1), "no conversion")), "no conversion");
}

TEST(Formats, RejectedFormatsGiveNull) {
    // The list mixes conversions that read a pointer or write through one, widths taken from
    // further arguments, more than one conversion, unfinished ones, length modifiers and widths or
    // precisions above 32767. %ld is refused although %lf is accepted: the l is allowed only
    // before floating conversions.
    const char* rejected[] = {
        "%s", "%n", "%p", "%*d", "%.*d", "%d %d", "%d%", "%", "abc %", "%ld", "%hd", "%lld", "%zd",
        "%1$d", "%'d", "%I64d", "%q", "%Lf", "%99999d", "%.40000f", "%32768d", "%C", "%S", "%m",
    };
    for (const char* f : rejected) EXPECT_EQ(F(1.0, f), std::nullopt) << f;
    // An int argument admits only integer conversions and %c. With %f the formatter would read a
    // double that was never passed.
    for (const char* f : {"%f", "%e", "%g", "%lf", "%lx", "%s", "%d%d"})
        EXPECT_EQ(take(inttostr(I(1), f)), std::nullopt) << f;
}

TEST(Formats, LongOutputsAreCut) {
    // 32767 is the largest width accepted and fills the result exactly; "%32768d" is rejected
    // above.
    EXPECT_EQ(F(1, "%32767d")->size(), 32767u);
    // 1e308 has 309 digits before the point, so with 32767 decimals the full output exceeds the
    // buffer and is cut.
    EXPECT_EQ(F(1e308, "%.32767f")->size(), 32767u);
    EXPECT_EQ(F(1, "%-32767d"), "1" + std::string(32766, ' '));
    std::string text(32767, 't');
    // The literal text already fills the result, so the number is dropped and the text itself
    // stays whole.
    EXPECT_EQ(F(1, (text + "%d").c_str()), text);
    // 32000 percent signs are 16000 escaped pairs, each giving one sign; the number adds one more
    // byte, 16001 in all.
    EXPECT_EQ(take(inttostr(I(1), (std::string(32000, '%') + "%d").c_str()))->size(), 16001u);
}

TEST(Rot13, LettersOnly) {
    EXPECT_EQ(take(rot13("Hello, World!")), "Uryyb, Jbeyq!");
    EXPECT_EQ(take(rot13("\xE9nz")), "\xE9" "am");
    std::string all;
    // Starts at 1, because a byte 0 would end the text early.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    // Applied twice, the function must give back the input for each byte value. The first result
    // is the argument of the second call, so it is kept as a raw pointer and freed only
    // afterwards.
    char* once = rot13(all.c_str());
    EXPECT_EQ(take(rot13(once)), all);
    std::free(once);
}

}  // namespace
