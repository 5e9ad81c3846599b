// UDR declarations that do not match the entry point they name. A user who
// may create functions can declare any types for any entry point; the
// module then takes its own types from the engine, which converts the
// declared values or refuses with its own error, and a declaration with
// another number of parameters is refused at its call. Never a value read
// or written outside a field: in the address-sanitizer build the engine
// loads the instrumented module into this (instrumented) process, so a
// stray access is a report there, and a wrong value a failure everywhere.
#include "engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The engine and the libraries it loads (ICU, iconv) keep blocks until the
// process exits, which LeakSanitizer would report at exit; the module's own
// memory is checked for leaks by the in-process reliability tests.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif
#if defined(__SANITIZE_THREAD__)
// The engine is not instrumented: it synchronizes in ways the sanitizer does
// not see, and holds more locks at once than its deadlock detector follows.
// So the calls of uninstrumented code into the C library are left out;
// every access of the instrumented module is still checked.
extern "C" const char* __tsan_default_options() {
    return "detect_deadlocks=0 ignore_noninstrumented_modules=1";
}
#endif

namespace {

using vxtest::Database;
using vxtest::Value;

struct Case {
    const char* signature;  // the declaration: "(a ..., b ...) RETURNS ..."
    const char* entry;      // the library's entry point
    const char* call;       // the arguments: "(6, 3)"
    const char* value;      // the result; nullptr for SQL NULL
    const char* error;      // or a part of the engine's error message
};

constexpr const char* kNull = nullptr;
constexpr const char* kAny = "";  // an error, whatever its message

// What the engine says when a value does not convert.
constexpr const char* kConversion = "conversion error";
// A declaration with another number of parameters.
constexpr const char* kOthers = "is declared with other parameters than it takes";

const Case kCases[] = {
    // Numbers.
    {"(a DOUBLE PRECISION, b DOUBLE PRECISION) RETURNS DOUBLE PRECISION", "f_bin_and", "(6, 3)", "2", nullptr},
    {"(a VARCHAR(5), b CHAR(3)) RETURNS VARCHAR(4)", "f_bin_and", "('6', '3')", "2", nullptr},
    {"(a SMALLINT, b BIGINT) RETURNS SMALLINT", "f_bin_and", "(6, 3)", "2", nullptr},
    {"(a NUMERIC(9, 2), b INTEGER) RETURNS NUMERIC(9, 2)", "f_bin_and", "(6.4, 3)", "2.00", nullptr},
    {"(a BLOB SUB_TYPE TEXT, b INTEGER) RETURNS INTEGER", "f_bin_and", "('6', 3)", "2", nullptr},
    {"(a INTEGER, b INTEGER) RETURNS BLOB SUB_TYPE TEXT", "f_bin_and", "(6, 3)", "2", nullptr},
    {"(a VARCHAR(5), b INTEGER) RETURNS INTEGER", "f_bin_and", "('x', 3)", nullptr, kConversion},
    {"(a TIMESTAMP, b INTEGER) RETURNS INTEGER", "f_bin_and", "(TIMESTAMP '2020-01-01', 3)", nullptr, kAny},
    {"(a INTEGER, b INTEGER) RETURNS TIMESTAMP", "f_bin_and", "(6, 3)", nullptr, kAny},
    {"(a INTEGER) RETURNS INTEGER", "f_bin_and", "(6)", nullptr, kOthers},
    {"(a INTEGER, b INTEGER, c INTEGER) RETURNS INTEGER", "f_bin_and", "(6, 3, 1)", nullptr, kOthers},
    {"(a DOUBLE PRECISION, b DOUBLE PRECISION) RETURNS DOUBLE PRECISION", "f_bin_and", "(NULL, 3)", kNull, nullptr},
    {"(a VARCHAR(10)) RETURNS VARCHAR(10)", "ord", "('A')", "65", nullptr},  // a SMALLINT result
    {"(a INTEGER) RETURNS DOUBLE PRECISION", "ord", "(7)", "55", nullptr},   // '7'
    // Dates and times.
    {"(a TIMESTAMP, b INTEGER) RETURNS VARCHAR(30)", "addday", "(TIMESTAMP '2020-01-01 00:00:00', 1)",
     "2020-01-02 00:00:00.0000", nullptr},
    {"(a DATE, b SMALLINT) RETURNS DATE", "addday", "(DATE '2020-01-01', 1)", "2020-01-02", nullptr},
    {"(a VARCHAR(30), b VARCHAR(3)) RETURNS TIMESTAMP", "addday", "('2020-01-01 10:00', '1')", "2020-01-02 10:00:00",
     nullptr},
    {"(a TIMESTAMP, b INTEGER) RETURNS VARCHAR(5)", "addday", "(TIMESTAMP '2020-01-01 00:00:00', 1)", nullptr, kAny},
    {"(a INTEGER, b INTEGER) RETURNS TIMESTAMP", "addday", "(1, 1)", nullptr, kAny},
    {"(a TIMESTAMP, b INTEGER) RETURNS VARCHAR(30)", "addday", "(NULL, 1)", kNull, nullptr},
    {"(a TIMESTAMP) RETURNS TIMESTAMP", "addday", "(TIMESTAMP '2020-01-01 00:00:00')", nullptr, kOthers},
    {"(a DOUBLE PRECISION, b VARCHAR(3), c SMALLINT) RETURNS VARCHAR(20)", "encodetime", "(10, '20', 30)",
     "10:20:30.0000", nullptr},
    {"(a VARCHAR(4), b INTEGER, c INTEGER) RETURNS TIMESTAMP", "encodedate", "('2020', 2, 29)", "2020-02-29 00:00:00",
     nullptr},
    {"(a DOUBLE PRECISION) RETURNS INTEGER", "dectime2time", "(10.5)", nullptr, kAny},
    // Texts (the entry point's own: ISO8859_1, 32765 characters).
    {"(a INTEGER) RETURNS INTEGER", "lower", "(12)", "12", nullptr},
    {"(a INTEGER) RETURNS INTEGER", "lower", "(NULL)", kNull, nullptr},
    {"(a BLOB SUB_TYPE TEXT) RETURNS VARCHAR(5)", "lower", "('ABCDEFGH')", "abcde", nullptr},
    {"(a VARCHAR(3) CHARACTER SET UTF8) RETURNS VARCHAR(2) CHARACTER SET UTF8", "lower", "('ÀÉÎ')", "àé", nullptr},
    {"(a VARCHAR(3) CHARACTER SET OCTETS) RETURNS VARCHAR(8) CHARACTER SET NONE", "lower", "('ABC')", "abc", nullptr},
    {"(a VARCHAR(3)) RETURNS VARCHAR(10)", "lower", "('ABCD')", nullptr, kAny},  // longer than declared
    {"(a VARCHAR(10)) RETURNS DOUBLE PRECISION", "lower", "('1.5E0')", "1.5", nullptr},
    {"(a VARCHAR(10)) RETURNS DOUBLE PRECISION", "lower", "('ABC')", nullptr, kConversion},
    {"(a TIMESTAMP) RETURNS TIMESTAMP", "lower", "(TIMESTAMP '2020-01-01 10:00:00')", "2020-01-01 10:00:00", nullptr},
    {"(a VARCHAR(10), b VARCHAR(10)) RETURNS VARCHAR(10)", "lower", "('A', 'B')", nullptr, kOthers},
    {"() RETURNS VARCHAR(10)", "lower", "()", nullptr, kOthers},
    // Blob arguments and results.
    {"(a VARCHAR(100)) RETURNS DOUBLE PRECISION", "blobsize", "('ABC')", "3", nullptr},
    {"(a INTEGER) RETURNS VARCHAR(10)", "blobsize", "(12345)", "5", nullptr},
    {"(a VARCHAR(100)) RETURNS INTEGER", "blobsize", "(NULL)", kNull, nullptr},
    {"(a VARCHAR(10)) RETURNS VARCHAR(20)", "strblob", "('hello')", "hello", nullptr},
    {"(a INTEGER) RETURNS INTEGER", "strblob", "(42)", "42", nullptr},
    {"(a VARCHAR(10)) RETURNS TIMESTAMP", "strblob", "('hello')", nullptr, kConversion},
    {"(a VARCHAR(10), b BLOB) RETURNS BLOB", "strblob", "('a', NULL)", nullptr, kOthers},
    {"(a VARCHAR(10), b VARCHAR(10)) RETURNS VARCHAR(30)", "blobcatstr", "('ab', 'cd')", "ab\r\ncd", nullptr},
};

TEST(UdrDeclarations, WrongTypesAreConvertedOrRefused) {
    vxtest::Options options;
    options.declare = false;
    Database db(options);
    int n = 0;
    for (const Case& c : kCases) {
        const std::string name = "W" + std::to_string(++n);
        db.execute("CREATE FUNCTION " + name + " " + c.signature + " EXTERNAL NAME 'vexal_udr!" + c.entry +
                   "' ENGINE UDR");
    }
    n = 0;
    for (const Case& c : kCases) {
        const std::string name = "W" + std::to_string(++n);
        const std::string what = std::string(c.entry) + " as " + c.signature + ", called " + c.call;
        // Twice: the second call goes through the function the first one
        // set up.
        for (int k = 0; k < 2; ++k) {
            if (c.error) {
                std::string message;
                EXPECT_TRUE(db.fails("SELECT " + name + c.call + " FROM rdb$database", &message)) << what;
                EXPECT_NE(message.find(c.error), std::string::npos) << what << ": " << message;
                if (std::string(c.error) == kOthers) {
                    EXPECT_NE(message.find(std::string("vexal_udr!") + c.entry), std::string::npos) << message;
                }
            } else {
                try {
                    EXPECT_EQ(db.value(name + c.call), c.value ? Value(c.value) : Value()) << what;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << what << ": " << e.what();
                }
            }
        }
    }
}

// A declaration shortened as vexal-db --text-length shortens it: the texts
// move at the declared length, a longer result is cut to it.
TEST(UdrDeclarations, ShortenedTextsKeepTheirLength) {
    vxtest::Options options;
    options.declare = false;
    Database db(options);
    db.execute(
        "CREATE FUNCTION s255 (p1 VARCHAR(255) CHARACTER SET ISO8859_1) RETURNS VARCHAR(255) CHARACTER SET ISO8859_1 "
        "EXTERNAL NAME 'vexal_udr!lower' ENGINE UDR");
    db.execute(
        "CREATE FUNCTION pad255 (p1 VARCHAR(255) CHARACTER SET ISO8859_1, p2 VARCHAR(255) CHARACTER SET ISO8859_1, "
        "p3 INTEGER) RETURNS VARCHAR(255) CHARACTER SET ISO8859_1 EXTERNAL NAME 'vexal_udr!padleft' ENGINE UDR");
    std::string lowered;
    for (int k = 0; k < 127; ++k) lowered += "aé";
    EXPECT_EQ(db.value("s255(rpad('', 255, 'AÉ'))"), Value(lowered + "a"));
    std::string message;
    EXPECT_TRUE(db.fails("SELECT s255(rpad('', 256, 'A')) FROM rdb$database", &message));  // the engine's truncation
    EXPECT_EQ(db.value("char_length(pad255('x', '*', 300))"), Value("255"));
    EXPECT_EQ(db.value("pad255('x', '*', 3)"), Value("**x"));
}

// The module's result blocks (one per thread, from its result pool) under
// calls from threads that come and go, each with its own attachment: the
// thread sanitizer watches the pool, the address sanitizer every block, and
// every result must be the one computed alone.
TEST(UdrDeclarations, ThreadsThatComeAndGoGetTheirOwnResults) {
    vxtest::Options options;
    options.declare = false;
    Database db(options);
    db.execute("CREATE FUNCTION c_addday (p1 TIMESTAMP, p2 INTEGER) RETURNS TIMESTAMP "
               "EXTERNAL NAME 'vexal_udr!addday' ENGINE UDR");
    db.execute("CREATE FUNCTION c_lower (p1 VARCHAR(255) CHARACTER SET ISO8859_1) RETURNS VARCHAR(255) "
               "CHARACTER SET ISO8859_1 EXTERNAL NAME 'vexal_udr!lower' ENGINE UDR");
    db.execute("CREATE FUNCTION c_blobsize (p1 BLOB SUB_TYPE TEXT CHARACTER SET NONE) RETURNS INTEGER "
               "EXTERNAL NAME 'vexal_udr!blobsize' ENGINE UDR");
    // For each n from 1 to 300: a date, a text and a blob that depend on n.
    const std::string query =
        "WITH RECURSIVE r (n) AS (SELECT 1 FROM rdb$database UNION ALL SELECT n + 1 FROM r WHERE n < 300) "
        "SELECT SUM(EXTRACT(DAY FROM c_addday(TIMESTAMP '2020-01-01 00:00:00', MOD(n, 28)))), "
        "SUM(CHAR_LENGTH(c_lower(LPAD('', MOD(n, 255), 'X')))), "
        "MIN(c_lower('T' || n) = 't' || n), "
        "SUM(c_blobsize(CAST(LPAD('', n, 'b') AS BLOB SUB_TYPE TEXT))) FROM r";
    const vxtest::Row expected = db.row(query);
    std::atomic<int> wrong{0};
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                vxtest::Options mine;
                mine.attach = db.path();
                Database own(mine);
                for (int k = 0; k < 3; ++k)
                    if (own.row(query) != expected) ++wrong;
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
