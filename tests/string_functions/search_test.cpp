// Searching, counting, replacing and quoting, and the three workers the blob
// functions share.
#include "vexal/string_functions.h"

#include <gtest/gtest.h>

#include "entry_points.h"
#include "results.h"

#include <cstdlib>
#include <optional>
#include <string>


namespace {

using Text = std::optional<std::string>;
using strtest::I;
using strtest::take;

// Groups the functions by task and checks each against small texts whose answer can be counted by
// hand. Much of it separates three outcomes that are easily confused: null, an empty text and a
// number that means not found. The replacing tests also run intern_replacestring, which must give
// the same text as replacestring but is not bound by the buffer, so its results are compared at
// full length.
TEST(Words, FindWord) {
    // The search starts at the given byte, even inside a word, so position 1 of "abc" gives "bc".
    // From the blank at 3 it moves on to the next word.
    EXPECT_EQ(take(findword("abc def", I(1))), "bc");
    EXPECT_EQ(take(findword("abc def", I(3))), "def");
    EXPECT_EQ(take(findword("abc def", I(7))), std::nullopt);
    EXPECT_EQ(take(findword("abc def", I(-1))), std::nullopt);
    EXPECT_EQ(take(findword("a\tb c", I(0))), "a\tb");  // only the space separates
    // Position 2 is still inside the text, so finding only blanks gives an empty text; a position
    // at or beyond the end gives null.
    EXPECT_EQ(take(findword("ab   ", I(2))), "");
}

TEST(Words, FindNthWord) {
    // Words are numbered from 0, and leading or repeated blanks make no empty words.
    EXPECT_EQ(take(findnthword("  one  two", I(1))), "two");
    EXPECT_EQ(take(findnthword("  one  two", I(0))), "one");
    EXPECT_EQ(take(findnthword("  one  two", I(2))), std::nullopt);
    EXPECT_EQ(take(findnthword("", I(0))), std::nullopt);
    // A negative number gives the first word only if the text begins with one; with a leading
    // blank, as in the next case, the result is null.
    EXPECT_EQ(take(findnthword("one two", I(-1))), "one");
    EXPECT_EQ(take(findnthword(" one", I(-5))), std::nullopt);
    EXPECT_EQ(take(findnthword("a b", I(2147483647))), std::nullopt);
}

TEST(Words, FindWordIndex) {
    EXPECT_EQ(take(findwordindex("  x", I(0))), 2);
    // Characters such as - do not start a word, so nothing is found: -1 here, null in the variant
    // below.
    EXPECT_EQ(take(findwordindex("--", I(0))), -1);
    EXPECT_EQ(take(findwordindexnull("--", I(0))), std::nullopt);
    EXPECT_EQ(take(findwordindex("ab", I(2))), -1);
    EXPECT_EQ(take(findwordindexnull("ab", I(5))), std::nullopt);
    // An apostrophe after pos that does not follow white space starts a word.
    EXPECT_EQ(take(findwordindex("-'s", I(0))), 1);
    // After white space the apostrophe is passed over and the x at 2 is the start. In the next
    // case the apostrophe stands at the position itself and does not count either.
    EXPECT_EQ(take(findwordindex(" 'x", I(0))), 2);
    EXPECT_EQ(take(findwordindex("'x", I(0))), 1);
    // A negative position searches from the start, never before it.
    EXPECT_EQ(take(findwordindex("  x", I(-1000))), 2);
    EXPECT_EQ(take(findwordindex("  x", I(-2147483647 - 1))), 2);
}

TEST(Words, Counting) {
    EXPECT_EQ(take(wordcount("one\ttwo\nthree  four ")), 4);
    EXPECT_EQ(take(wordcount(" \t\n")), 0);
    EXPECT_EQ(take(wordcount("")), 0);
    // With the last argument 0, empty fields are skipped, so "a,,b" has two words; any other value
    // counts them and gives three. An empty text then has one field, as the call with 7 shows.
    EXPECT_EQ(take(r_wordcount("a,,b", ",", I(0))), 2);
    EXPECT_EQ(take(r_wordcount("a,,b", ",", I(1))), 3);
    EXPECT_EQ(take(r_wordcount("", ",", I(0))), 0);
    EXPECT_EQ(take(r_wordcount("", ",", I(7))), 1);
    // Each character of the second argument separates on its own; "; " is not looked for as a
    // pair.
    EXPECT_EQ(take(r_wordcount(";a b;", "; ", I(0))), 2);
}

TEST(Words, WordNum) {
    // Numbers start at 1, and the mode follows r_wordcount: in "a,,b" the second word is "b" in
    // mode 0 and the empty field in mode 1. A number outside the text, zero and negatives
    // included, gives an empty text and not null.
    struct {
        const char* text;
        int n;
        int mode;
        const char* want;
    } cases[] = {
        {"a,,b", 2, 0, "b"}, {"a,,b", 1, 0, "a"}, {"a,,b", 3, 0, ""},  {",,a", 1, 0, "a"},
        {"a,,b", 2, 1, ""},  {"a,,b", 3, 1, "b"}, {"a,,b", 4, 1, ""},  {",a", 1, 1, ""},
        {"a,", 2, 1, ""},    {"a,b", 0, 1, ""},   {"a,b", -3, 0, ""},  {"", 1, 0, ""},
        {"", 1, 1, ""},      {"a b", 2147483647, 0, ""}, {"a b", 2147483647, 1, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(take(wordnum(c.text, I(c.n), ",", I(c.mode))), c.want) << c.text << ' ' << c.n << ' ' << c.mode;
}

TEST(Counting, StringCountAndCompare) {
    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    EXPECT_EQ(take(stringcount("aaaa", "aa")), 2);
    EXPECT_EQ(take(stringcount("banana", "x")), 0);
    EXPECT_EQ(take(stringcount("", "a")), std::nullopt);
    EXPECT_EQ(take(stringcount("a", "")), std::nullopt);
    EXPECT_EQ(take(r_stringcount("na", "banana")), 2);
    // Only the sign of the comparison is returned. The byte 0xE9 differs from a by 136 and still
    // gives 1; read as a signed char it would be negative and sort first.
    EXPECT_EQ(take(r_strcmp("abc", "abd")), -1);
    EXPECT_EQ(take(r_strcmp("b", "a")), 1);
    EXPECT_EQ(take(r_strcmp("\xE9", "a")), 1);  // unsigned bytes
    EXPECT_EQ(take(r_strcmp("", "")), 0);
    EXPECT_EQ(take(equalstring("abc", "abc")), 1);
    EXPECT_EQ(take(equalstring("abc", "ABC")), 0);
}

TEST(Replacing, Replace) {
    // The search runs from left to right and goes on after each match: the first two letters
    // become b and the last one stays, which gives "ba".
    EXPECT_EQ(take(replace("aaa", "aa", "b")), "ba");
    EXPECT_EQ(take(replace("abc", "", "x")), "abc");
    EXPECT_EQ(take(replace("a-b-c", "-", "")), "abc");
    EXPECT_EQ(take(replace("Aa", "a", "x")), "Ax");
}

TEST(Replacing, ReplaceString) {
    // With all at 0 only the first match is replaced, and any other value, such as 7, replaces
    // each of them. An empty search text empties the result here, whereas replace returns its text
    // unchanged.
    struct {
        const char *text, *search, *repl;
        int all, icase;
        const char* want;
    } cases[] = {
        {"Hello hello", "HELLO", "x", 1, 1, "x x"},
        {"Hello hello", "HELLO", "x", 1, 0, "Hello hello"},
        {"Hello hello", "HELLO", "x", 0, 1, "x hello"},
        {"Hello hello", "", "x", 1, 1, ""},
        {"Hello hello", "", "x", 0, 0, ""},
        {"aaaa", "aa", "b", 7, 0, "bb"},
        {"\xE9t\xE9", "\xC9", "e", 1, 1, "ete"},  // Latin-1 case
        {"abc", "abcd", "x", 1, 1, "abc"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(take(replacestring(c.text, c.search, c.repl, I(c.all), I(c.icase))), c.want) << c.text;
        // The same rows go through the variant that allocates its own result, so both must agree
        // on matching, case and the empty search text.
        char* p = intern_replacestring(c.text, c.search, c.repl, I(c.all), I(c.icase), 0);
        EXPECT_EQ(take(p), c.want) << c.text;
    }
}

TEST(Replacing, GrowingResultsAreCutInTheBufferAndWholeInPrivateMemory) {
    std::string text(20000, 'a');
    std::string big(100, 'x');
    EXPECT_EQ(take(replace(text.c_str(), "a", "xyz"))->size(), 32767u);
    EXPECT_EQ(take(replacestring(text.c_str(), "A", big.c_str(), I(1), I(1)))->size(), 32767u);
    Text whole = take(intern_replacestring(text.c_str(), "a", big.c_str(), I(1), I(0), 0));
    ASSERT_TRUE(whole);
    // 20000 matches of 100 bytes each: nothing is cut, while replacestring stops at 32767 bytes
    // for the same work.
    EXPECT_EQ(whole->size(), 2000000u);
    EXPECT_EQ(whole->find_first_not_of('x'), std::string::npos);
    // A long search text that almost matches everywhere stays cheap.
    std::string hay(100000, 'a');
    std::string needle(5000, 'a');
    // The needle fails only at its last byte. Comparing afresh at each of the 95000 possible
    // places would take about 475 million steps; no time is asserted, so a slow search shows only
    // in the running time.
    needle += 'b';
    EXPECT_EQ(take(intern_replacestring(hay.c_str(), needle.c_str(), "", I(1), I(1), 0)), hay);
}

// A long blob's text with a few matches: the worst case (each byte replaced
// by 32767) is beyond any memory, the real result is small. It must come back
// whole rather than be lost to a failed allocation.
TEST(Replacing, PrivateMemoryIsSizedToTheMatches) {
    std::string text(40u << 20, 'b');
    text[17] = 'x';
    // The capital X at the very end is a match only when case is ignored, so one text serves for
    // one match, for two, and for a first match that leaves the second alone.
    text[text.size() - 1] = 'X';
    std::string big(32767, 'y');
    Text one = take(intern_replacestring(text.c_str(), "x", big.c_str(), I(1), I(0), 0));
    ASSERT_TRUE(one);
    // One byte gives way to 32767, so each match adds 32766 bytes to the length.
    EXPECT_EQ(one->size(), text.size() + 32766);
    EXPECT_EQ(one->compare(17, big.size(), big), 0);
    Text both = take(intern_replacestring(text.c_str(), "x", big.c_str(), I(1), I(1), 0));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), text.size() + 2 * 32766);
    Text first = take(intern_replacestring(text.c_str(), "x", big.c_str(), I(0), I(1), 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), text.size() + 32766);
    EXPECT_EQ(first->back(), 'X');
}

TEST(Changing, StrrmStripConvert) {
    EXPECT_EQ(take(strrm("abc", I(1))), "ac");
    // A position outside the text removes the last byte, whether it is too large or negative. An
    // empty text has no byte to remove and gives null.
    EXPECT_EQ(take(strrm("abc", I(5))), "ab");
    EXPECT_EQ(take(strrm("abc", I(-1))), "ab");
    EXPECT_EQ(take(strrm("a", I(0))), "");
    EXPECT_EQ(take(strrm("", I(0))), std::nullopt);
    EXPECT_EQ(take(stripstring("a-b c", "- ")), "abc");
    EXPECT_EQ(take(stripstring("abc", "")), "abc");
    EXPECT_EQ(take(stripstringhold("a1 b2-c3", "0123456789")), "123");
    EXPECT_EQ(take(stripstringhold("abc", "")), "");
    // The answer is a flag, not a position: -1 for a member of the set, 0 for anything else.
    EXPECT_EQ(findchar('b', "abc"), -1);
    EXPECT_EQ(findchar('x', "abc"), 0);
    EXPECT_EQ(findchar('\0', "abc"), 0);  // the terminator is not a member
    EXPECT_EQ(findchar('a', ""), 0);
    EXPECT_EQ(take(convertsymbols("hello", "lo", "01")), "he001");
    // The second list must be at least as long as the first, or some character would have no
    // counterpart; null reports that. Extra characters in the second list are ignored, as the last
    // case shows.
    EXPECT_EQ(take(convertsymbols("hello", "abc", "x")), std::nullopt);
    EXPECT_EQ(take(convertsymbols("aa", "aa", "xy")), "xx");  // first place counts
    EXPECT_EQ(take(convertsymbols("ab", "a", "xyz")), "xb");
}

TEST(Changing, Strstuff) {
    // Starts count from 1 and are limited to the text: 10 appends, while 0 and -5 insert at the
    // front. A negative count moves the point where copying resumes backwards, so bytes appear
    // twice: {3, -1} writes "ab", then XY, and goes on from the b. That point never goes before
    // the first byte, however large the step back.
    struct {
        int start, count;
        const char* want;
    } cases[] = {
        {3, 2, "abXYef"},  {10, 2, "abcdefXY"}, {3, 0, "abXYcdef"}, {0, 1, "XYbcdef"},
        {1, 100, "XY"},    {-5, 2, "XYcdef"},   {3, -1, "abXYbcdef"}, {3, -100, "abXYabcdef"},
        {2147483647, 2147483647, "abcdefXY"}, {-2147483647 - 1, -2147483647 - 1, "XYabcdef"},
    };
    for (auto& c : cases)
        EXPECT_EQ(take(strstuff("abcdef", I(c.start), I(c.count), "XY")), c.want) << c.start << ' ' << c.count;
}

TEST(Extracting, ListItemEmailTelephone) {
    // The result is the whole item without its quotes, name included. A closing quote is not
    // needed, as the case with a single item shows.
    EXPECT_EQ(take(stringlistitem("\"a=1\",\"b=2\"", "b")), "b=2");
    EXPECT_EQ(take(stringlistitem("\"a=1\",\"b=2\"", "c")), std::nullopt);
    EXPECT_EQ(take(stringlistitem("\"ab=1\",\"b=2\"", "b")), "b=2");  // only at an item's start
    EXPECT_EQ(take(stringlistitem("\"a=1", "a")), "a=1");
    EXPECT_EQ(take(domainfromemail("jane@example.org \t")), "example.org");
    // Without an @ the result is an empty text, not null. With several, everything after the first
    // one counts.
    EXPECT_EQ(take(domainfromemail("no address")), "");
    EXPECT_EQ(take(domainfromemail("a@b@c")), "b@c");
    // Reduced to digits this is +4930123456, and the last three become stars.
    EXPECT_EQ(take(telefonnr("+49 (30) 1234-56", I(3))), "+4930123***");
    // The stars are written in full number even where there are fewer digits to hide, so an empty
    // text with 2 gives "**".
    EXPECT_EQ(take(telefonnr("12", I(5))), "*****");
    // A plus sign is kept only in front of the first digit.
    EXPECT_EQ(take(telefonnr("+1+2", I(0))), "+12");
    EXPECT_EQ(take(telefonnr("1+2", I(0))), "12");
    EXPECT_EQ(take(telefonnr("123", I(-4))), "123");
    EXPECT_EQ(take(telefonnr("12", I(2147483647)))->size(), 32767u);
    EXPECT_EQ(take(telefonnr("", I(2))), "**");
}

TEST(Quoting, ExcelString) {
    EXPECT_EQ(take(excelstring("a\"b\"c")), "\"a\"\"b\"\"c\"");
    // The carriage return is dropped and the line feed kept, so a line end takes one byte.
    EXPECT_EQ(take(excelstring("x\r\ny")), "\"x\ny\"");
    EXPECT_EQ(take(excelstring("")), "\"\"");
    EXPECT_EQ(excelstring(nullptr), nullptr);
    EXPECT_EQ(intern_excelstring(nullptr, 0), nullptr);
    // At most 31997 bytes between the quotes; a doubled quote may be halved.
    std::string quotes(20000, '"');
    for (int mode : {0, 1}) {
        Text q = take(intern_excelstring(quotes.c_str(), mode));
        ASSERT_TRUE(q);
        // Doubling 20000 quotes would need 40000 bytes. The limit of 31997 is odd, so the last
        // pair is cut in half; the two outer quotes bring the total to 31999.
        EXPECT_EQ(q->size(), 31999u);
        EXPECT_EQ(*q, std::string(31999, '"'));
    }
    std::string plain(40000, 'p');
    EXPECT_EQ(take(excelstring(plain.c_str())), '"' + std::string(31997, 'p') + '"');
}

}  // namespace
