// What the engine decides for the string functions: character sets of the
// declarations on a UTF-8 database, 32767-byte texts in and out, the quoted
// reserved names, and sweeps against the engine's own built-ins of the same
// meaning.
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using vxtest::Database;
using Value = vxtest::Value;

// These tests send SQL to a database and compare each answer as text, so numbers are expected as
// strings and SQL NULL as an empty optional. First come single expressions with a known answer.
// Then generated rows are loaded into a table and the declared functions are compared with
// built-ins over all of them. The table is created and dropped in the shared database, so the
// tests that use it depend on each other's clean-up.
Value V(const char* s) { return std::string(s); }

TEST(StringsSql, Latin1AndCyrillicTextFromAUtf8Client) {
    auto& db = Database::shared();
    // The ß stays as it is, because its capital form does not exist in Latin-1 and would need two
    // letters.
    EXPECT_EQ(db.value("\"UPPER\"('straße')"), V("STRAßE"));
    EXPECT_EQ(db.value("\"LOWER\"('ÀÉÎÕÜ')"), V("àéîõü"));
    EXPECT_EQ(db.value("rlatin('Щука и Ъ')"), V("Suka i _"));
    EXPECT_EQ(db.value("rupper('ёжик ў')"), V("ЁЖИК ў"));
    // In UTF-8 the é is two bytes, the first of them 195. The answer 233 shows that the argument
    // reaches the function as one Latin-1 byte; for the same reason the length of "straße" is 6
    // and not 7.
    EXPECT_EQ(db.value("ord('é')"), V("233"));
    EXPECT_EQ(db.value("stringlength('straße')"), V("6"));
    EXPECT_EQ(db.value("\"CHARACTER\"(233)"), V("é"));
    EXPECT_EQ(db.value("nbsp()"), V("\u00A0"));
    EXPECT_EQ(db.value("keyup('Ðóre ÿ', 10)"), V("DORE"));
    EXPECT_EQ(db.value("gsoundex('Schneider')"), db.value("gsoundex('Schneyder')"));
    // A character outside the declared set is a clear error, not corruption.
    std::string message;
    EXPECT_TRUE(db.fails("SELECT \"UPPER\"('жук') FROM rdb$database", &message));
    EXPECT_NE(message.find("transliterate"), std::string::npos) << message;
    // The same limit from the other side: rlatin takes Cyrillic text, in which ß has no code.
    EXPECT_TRUE(db.fails("SELECT rlatin('straße') FROM rdb$database", &message));
}

TEST(StringsSql, QuotedReservedNames) {
    auto& db = Database::shared();
    // The double quotes are needed to reach the declared function, since the bare word is the
    // built-in's name.
    EXPECT_EQ(db.value("\"LEFT\"('abcdef', -1)"), V(""));
    EXPECT_EQ(db.value("\"RIGHT\"('abcdef', 99)"), V("abcdef"));
    // The brackets make the blanks visible in the result, so lost or added ones would show.
    EXPECT_EQ(db.value("'[' || \"SPACE\"(2) || ']'"), V("[  ]"));
    EXPECT_EQ(db.value("\"CHARACTER\"(256)"), V(""));
    // Unquoted, the built-in answers (it knows a capital ÿ outside Latin-1).
    EXPECT_EQ(db.value("\"UPPER\"('ÿ')"), V("ÿ"));
    EXPECT_EQ(db.value("TRIM(upper(_UTF8 'ÿ'))"), V("Ÿ"));
}

TEST(StringsSql, FullLengthTexts) {
    auto& db = Database::shared();
    // 32767-byte results and arguments pass the engine; longer ones are cut.
    // The longest result: 32767 bytes through the legacy front end, the
    // longest VARCHAR through UDR.
    const std::string longest = vxtest::max_text_result();
    EXPECT_EQ(db.value("CHAR_LENGTH(strrepeat('ab', 20000))"), V(longest.c_str()));
    EXPECT_EQ(db.value("stringlength(reverse(strrepeat('ab', 20000)))"), V(longest.c_str()));
    // The limit on the text is odd, 32767 bytes or 32765 for a VARCHAR, so the cut leaves half a
    // pair and the last three bytes are "aba" and not "bab".
    EXPECT_EQ(db.value("\"RIGHT\"(strrepeat('ab', 20000), 3)"), V("aba"));
    // The fill is given in UTF-8 but becomes a single byte, so the number of characters equals the
    // number of bytes at the limit.
    EXPECT_EQ(db.value("CHAR_LENGTH(padleft('x', 'é', 2147483647))"), V(longest.c_str()));
    EXPECT_EQ(db.value("stringcount(\"SPACE\"(32767), ' ')"), V(longest.c_str()));
    EXPECT_EQ(db.value("CHAR_LENGTH(\"REPLACE\"(strofchar('a', 32767), 'a', 'éé'))"), V(longest.c_str()));
    if (!vxtest::udr_front_end()) {  // through UDR the argument is already shorter
        EXPECT_EQ(db.value("CHAR_LENGTH(excelstring(strofchar('\"', 32767)))"), V("31999"));
    }
    EXPECT_EQ(db.value("CHAR_LENGTH(floattostr(1, '%32767d'))"), V(longest.c_str()));
}

TEST(StringsSql, NullMeaningsAndFormats) {
    auto& db = Database::shared();
    // The NULL has to arrive in the function as a null pointer for this answer; an engine that
    // answered NULL for any NULL argument would give NULL here.
    EXPECT_EQ(db.value("repeattrim('a--b', NULL)"), V("a--b"));
    EXPECT_EQ(db.value("repeattrim(NULL, '-')"), std::nullopt);
    EXPECT_EQ(db.value("findword('abc def', 7)"), std::nullopt);
    EXPECT_EQ(db.value("domainfromemail('nobody')"), V(""));
    EXPECT_EQ(db.value("floattostr(1, '%s')"), std::nullopt);
    EXPECT_EQ(db.value("floattostr(1, '%n')"), std::nullopt);
    EXPECT_EQ(db.value("inttostr(1, '%d%d')"), std::nullopt);
    // Exact doubles written as integers times powers of two.
    EXPECT_EQ(db.value("floattostr(CAST(5 AS DOUBLE PRECISION) * POWER(2e0, -1), '%d')"), V("2"));
    EXPECT_EQ(db.value("floattostr(CAST(-5 AS DOUBLE PRECISION) * POWER(2e0, -1), '%+d')"), V("-2"));
    EXPECT_EQ(db.value("floattostr(1e300, '%d')"), V("2147483647"));
    EXPECT_EQ(db.value("floattostr(3.14159, '%08.3f')"), V("0003.142"));
}

// ---------------------------------------------------------------- sweeps

// Deterministic texts over an alphabet with spaces, repeats and Latin-1
// letters (written in UTF-8; the declarations make them single bytes).
struct Input {
    // The pattern is never empty, while the text and the replacement may be. The number runs from
    // 0 to 19, so it falls both below and above the length of typical texts.
    std::string text, pattern, replacement;
    int n;
};

std::vector<Input> inputs(int count) {
    // The letter a and the blank stand twice to make repeats, matches and blanks at the ends
    // likely.
    const char* alphabet[] = {"a", "b", "a", " ", " ", "é", "Z", "ab", "ß", "x"};
    std::uint32_t s = 12345;
    // The comma is an operator here: the state advances first, then its higher bits are returned.
    // Seed and arithmetic are fixed and unsigned overflow wraps, so each run gets the same rows
    // and a failure can be repeated.
    auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 16) & 0x7FFF; };
    auto word = [&](unsigned max) {
        std::string w;
        for (unsigned k = next() % (max + 1); k > 0; --k) w += alphabet[next() % 10];
        return w;
    };
    std::vector<Input> v;
    for (int i = 0; i < count; ++i) {
        // Braces evaluate their parts from left to right, so the four draws come in a fixed order;
        // as arguments of a function call they could come in another.
        Input in{word(12), word(2), word(3), static_cast<int>(next() % 20)};
        // An empty pattern is replaced, so searching for nothing is not part of the comparison
        // with the built-ins.
        if (in.pattern.empty()) in.pattern = "a";
        v.push_back(in);
    }
    return v;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    // Inside an SQL literal a quote is written twice. Both branches must be strings for the
    // conditional to have one type.
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// Creates the table anew, so it must not exist yet: whoever loads it into the shared database has
// to drop it afterwards.
void load(Database& db, const std::vector<Input>& in) {
    db.execute(
        "CREATE TABLE sweep (id INTEGER, t VARCHAR(100) CHARACTER SET ISO8859_1, "
        "p VARCHAR(20) CHARACTER SET ISO8859_1, r VARCHAR(20) CHARACTER SET ISO8859_1, n INTEGER)");
    // Fifty rows go into one INSERT, which keeps the statement short and still needs only eight of
    // them for 400 rows.
    for (std::size_t b = 0; b < in.size(); b += 50) {
        std::string sql = "INSERT INTO sweep ";
        for (std::size_t i = b; i < std::min(in.size(), b + 50); ++i) {
            if (i > b) sql += " UNION ALL ";
            // The index becomes the id, which lets a caller match a result row with the input it
            // came from.
            sql += "SELECT " + std::to_string(i) + ", " + quote(in[i].text) + ", " + quote(in[i].pattern) + ", " +
                   quote(in[i].replacement) + ", " + std::to_string(in[i].n) + " FROM rdb$database";
        }
        db.execute(sql);
    }
}

TEST(StringsSql, AgreeWithTheBuiltInsOfTheSameMeaning) {
    auto& db = Database::shared();
    auto in = inputs(400);
    load(db, in);
    // Each pair must agree on all rows. A CASE covers the places where the built-in means
    // something else: LPAD and RPAD shorten a text longer than n, which padleft and r_padright
    // never do, and = ignores trailing blanks, so the lengths are compared as well.
    const char* pairs[][2] = {
        {"padleft(t, '*', n)", "CASE WHEN n > CHAR_LENGTH(t) THEN LPAD(t, n, '*') ELSE t END"},
        {"r_padright(t, n, '*')", "CASE WHEN n > CHAR_LENGTH(t) THEN RPAD(t, n, '*') ELSE t END"},
        {"\"LTRIM\"(t)", "TRIM(LEADING FROM t)"},
        {"\"RTRIM\"(t)", "TRIM(TRAILING FROM t)"},
        {"lrtrim(t)", "TRIM(BOTH FROM t)"},
        {"strpos(p, t)", "POSITION(p IN t)"},
        {"substr(t, p)", "POSITION(p IN t) - 1"},
        {"\"LEFT\"(t, n)", "LEFT(t, n)"},
        {"\"RIGHT\"(t, n)", "RIGHT(t, n)"},
        {"mid1(t, n, 3)", "CASE WHEN n < 1 THEN '' ELSE SUBSTRING(t FROM n FOR 3) END"},
        {"stringlength(t)", "CHAR_LENGTH(t)"},
        {"ord(t)", "CASE WHEN CHAR_LENGTH(t) = 0 THEN 0 ELSE ASCII_VAL(t) END"},
        {"equalstring(t, p)", "CASE WHEN t = p AND CHAR_LENGTH(t) = CHAR_LENGTH(p) THEN 1 ELSE 0 END"},
        {"\"SPACE\"(n)", "LPAD('', n)"},
    };
    for (auto& pr : pairs) {
        // IS DISTINCT FROM also finds rows where just one side is NULL; with <> the condition
        // would be unknown and such a row would go unnoticed.
        std::string where = std::string(pr[0]) + " IS DISTINCT FROM " + pr[1];
        auto bad = db.rows("SELECT FIRST 3 t, n, " + std::string(pr[0]) + ", " + pr[1] + " FROM sweep WHERE " + where);
        // The message is built only when the check fails, so bad[0] is read only if there is a
        // row.
        EXPECT_TRUE(bad.empty()) << pr[0] << " differs for '" << bad[0][0].value_or("NULL") << "', n = "
                                 << bad[0][1].value_or("NULL") << ": " << bad[0][2].value_or("NULL") << " against "
                                 << bad[0][3].value_or("NULL");
    }
    db.execute("DROP TABLE sweep");
}

// REVERSE and REPLACE are shadowed by the declared functions, so the
// built-ins answer from a database without the library's declarations.
TEST(StringsSql, ReverseAndReplaceAgreeWithTheEngine) {
    auto in = inputs(300);
    vxtest::Options plain;
    // Without the declarations the bare names REVERSE and REPLACE mean the engine's own functions
    // in this database.
    plain.declare = false;
    Database engine(plain);
    load(engine, in);
    auto& db = Database::shared();
    load(db, in);
    // One statement serves both databases, and the order by id makes row i of each answer belong
    // to input i.
    const char* q = "SELECT id, REVERSE(t), REPLACE(t, p, r) FROM sweep ORDER BY id";
    auto want = engine.rows(q);
    auto got = db.rows(q);
    // Both sizes must be right before the loop indexes the rows, so a mismatch ends the test here.
    ASSERT_EQ(want.size(), in.size());
    ASSERT_EQ(got.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "'" << in[i].text << "' / '" << in[i].pattern << "' / '" << in[i].replacement
                                   << "'";
    db.execute("DROP TABLE sweep");
}

}  // namespace
