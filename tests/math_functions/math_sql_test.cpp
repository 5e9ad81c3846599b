// Number functions through the embedded engine: the engine converts the
// DOUBLE PRECISION arguments and results itself, refuses infinite and NaN
// results, and transliterates the text arguments of the money formats.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vxtest::Database& db() { return vxtest::Database::shared(); }

// An exact double in SQL: an integer times a power of two (decimal literals
// are not always converted to the nearest double).
std::string exact(long long m, int e) {
    return "(CAST(" + std::to_string(m) + " AS DOUBLE PRECISION) * POWER(2e0, " + std::to_string(e) + "))";
}

TEST(MathSql, DecimalLiteralsArriveAsTheNearestDouble) {
    // The tie cases below pass decimal literals; these must be the doubles
    // the in-process tests use (1.005 = 1131529406376837 * 2^-50, ...).
    EXPECT_EQ(db().value("CASE WHEN 1.005e0 = " + exact(1131529406376837LL, -50) + " THEN 1 ELSE 0 END"), "1");
    EXPECT_EQ(db().value("CASE WHEN 0.285e0 = " + exact(5134103575202365LL, -54) + " THEN 1 ELSE 0 END"), "1");
}

TEST(MathSql, TieCasesOfEachRoundingRule) {
    struct { const char* expr; const char* want; } cases[] = {
        {"zahlrunden(1.005e0, 2)", "1.01"},
        {"zahlrunden(0.285e0, 2)", "0.29"},
        {"zahlrunden(-2.5e0, 0)", "-3"},
        {"zahlrunden(1250e0, -2)", "1300"},
        {"roundtoeven(1.005e0, 2)", "1"},
        {"roundtoeven(0.125e0, 2)", "0.12"},
        {"roundtoeven(-2.5e0, 0)", "-2"},
        {"softround(0.006e0, 2)", "0.006"},
        {"softround(0.0123e0, 2)", "0.01"},
        {"roundfloat(-2.5e0, 1e0)", "-2"},
        {"rappenrundung(2.975e0)", "3"},
        {"rappenrundung(-1.025e0)", "-1.05"},
        {"f_round(-2.5e0)", "-3"},
        {"f_round(2.5e0)", "3"},
        {"f_truncate(3e9)", "-2147483648"},
        {"fixedpoint(2.5e0, 0)", "2"},
        {"fixedpoint(1e0, -1)", "1.000000"},
        {"dollarval(0.125e0)", "$0.12"},
        {"euroval(2.675e0)", "2.67 EUR"},
        {"inputval(0.375e0, 'l')", "0.38 l"},
    };
    for (auto& c : cases) EXPECT_EQ(db().value(c.expr), c.want) << c.expr;
    // 0.49999999999999994 (2^-1 - 2^-54) is below the half: f_round gives 0.
    EXPECT_EQ(db().value("f_round(" + exact(9007199254740991LL, -54) + ")"), "0");
}

TEST(MathSql, NegativeZeroAndSeparators) {
    EXPECT_EQ(db().value("fixedpointlang(-0.001e0, 2, ',', '.')"), "-0,00");
    EXPECT_EQ(db().value("fixedpointlang(-123456.789e0, 2, ',', '.')"), "-123.456,79");
    EXPECT_EQ(db().value("fixedpointlang(999.999e0, 2, ',', '.')"), "1.000,00");
    // Separators outside ASCII travel through the declared single-byte set.
    EXPECT_EQ(db().value("fixedpointlang(1234567.5e0, 1, ',', '\u2019')"), "1\u2019234\u2019567,5");
    EXPECT_EQ(db().value("fixedpointlang(1234567.5e0, 0, ',', '\u00a0')"), "1\u00a0234\u00a0568");
    EXPECT_EQ(db().value("inputval(12.5e0, '\u20ac')"), "12.50 \u20ac");
}

TEST(MathSql, LongTextsAreCut) {
    // A text this long cannot be fetched through a UTF8 connection (four
    // bytes a character), but the engine takes it from the function whole.
    EXPECT_EQ(db().value("CHAR_LENGTH(fixedpoint(0.1e0, 100000))"), vxtest::max_text_result());
    // The engine's RIGHT and SUBSTRING refuse a VARCHAR filled to the longest
    // length a UDR result can have ("expected length 32764, actual 32765").
    if (!vxtest::udr_front_end()) {
        EXPECT_EQ(db().value("RIGHT(fixedpoint(0.1e0, 100000), 3)"), "000");
    }
    auto u = db().value("inputval(1e0, '" + std::string(200, 'x') + "')");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->size(), 33u);
}

TEST(MathSql, PrecisionOutsideTheRangeOfADouble) {
    EXPECT_EQ(db().value("zahlrunden(1.25e0, 400)"), "1.25");
    EXPECT_EQ(db().value("zahlrunden(1.25e0, -400)"), "0");
    EXPECT_EQ(db().value("roundtoeven(1.25e0, 400)"), "1.25");
}

TEST(MathSql, InfiniteResultsAreRefusedByTheEngine) {
    std::string message;
    EXPECT_TRUE(db().fails("SELECT prozente(1e0, 0e0) FROM rdb$database", &message));
    EXPECT_NE(message.find("Floating point overflow"), std::string::npos) << message;
    EXPECT_TRUE(db().fails("SELECT prozente(0e0, 0e0) FROM rdb$database", &message));
    EXPECT_NE(message.find("Invalid floating point value"), std::string::npos) << message;
}

TEST(MathSql, PolesAndDomainErrorsAreEngineErrorsOrNull) {
    // Infinities and NaN are refused by the engine itself, with an error...
    std::string message;
    for (const char* expr : {"f_ln(0e0)", "f_exp(1000e0)", "cot_rad(0e0)", "f_log(8e0, 1e0)"}) {
        EXPECT_TRUE(db().fails(std::string("SELECT ") + expr + " FROM rdb$database", &message)) << expr;
        EXPECT_NE(message.find("Floating point overflow"), std::string::npos) << expr << ": " << message;
    }
    for (const char* expr : {"f_sqrt(-1e0)", "f_ln(-1e0)"}) {
        EXPECT_TRUE(db().fails(std::string("SELECT ") + expr + " FROM rdb$database", &message)) << expr;
        EXPECT_NE(message.find("Invalid floating point value"), std::string::npos) << expr << ": " << message;
    }
    // ...while the domains of the inverse functions answer SQL NULL.
    for (const char* expr : {"arcsin_rad(1.0000001e0)", "arccos_deg(-2e0)", "cothyp(0e0)", "arcosh(0.5e0)",
                             "artanh(1e0)", "artanh(-1e0)", "arcoth(0e0)", "arcoth(-1e0)"})
        EXPECT_EQ(db().value(expr), std::nullopt) << expr;
}

TEST(MathSql, DoubleResultsKeepTheirLastBit) {
    EXPECT_EQ(db().value("sin_deg(30e0)"), "0.49999999999999994");
    EXPECT_EQ(db().value("arccos_deg(-1e0)"), "180");
    EXPECT_EQ(db().value("arctan2_rad(0e0, -1e0)"), "3.141592653589793");
    EXPECT_EQ(db().value("arccot_deg(1e0)"), "45");
    EXPECT_EQ(db().value("fact(20)"), "2432902008176640000");
    EXPECT_EQ(db().value("equalfloat(1e0, 1e0 + POWER(2e0, -52))"), "0");
    EXPECT_EQ(db().value("f_frac(-3.25e0)"), "-0.25");
    EXPECT_EQ(db().value("f_floor(-1e15 - 0.5e0)"), "-1000000000000001");
}

TEST(MathSql, IntegerEdges) {
    EXPECT_EQ(db().value("r_div(-2147483648, -1)"), "-2147483648");
    EXPECT_EQ(db().value("modulo(-2147483648, -1)"), "0");
    EXPECT_EQ(db().value("integerabs(-2147483648)"), "-2147483648");
    EXPECT_EQ(db().value("f_bin_shl(1, 32)"), "1");
    EXPECT_EQ(db().value("f_bin_shr(-1, 5)"), "-1");
    EXPECT_EQ(db().value("r_getbit(5, -1)"), "-1");
    EXPECT_EQ(db().value("r_setbit(7, 40, 1)"), "7");
}

TEST(MathSql, RandomNumbersPerRow) {
    // One call per row, each in its range, and not all the same.
    auto rows = db().rows(
        "SELECT intrandom(10, 5), getrandom(3), doublerandom(0, 0), f_rand() FROM rdb$types");
    ASSERT_GT(rows.size(), 100u);
    std::string first = *rows[0][3];
    bool varied = false;
    for (auto& r : rows) {
        int i = std::stoi(*r[0]), g = std::stoi(*r[1]);
        double d = std::stod(*r[2]), f = std::stod(*r[3]);
        EXPECT_TRUE(i >= 7 && i <= 10) << i;
        EXPECT_TRUE(g >= 0 && g <= 3) << g;
        EXPECT_TRUE(d >= 0 && d < 1) << d;
        EXPECT_TRUE(f >= 0 && f <= 1) << f;
        varied = varied || *r[3] != first;
    }
    EXPECT_TRUE(varied);
}

}  // namespace
