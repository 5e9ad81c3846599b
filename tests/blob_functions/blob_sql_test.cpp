// Blob functions through the engine, on real BLOB SUB_TYPE TEXT values:
// several segments, blobs beyond 64 KiB and 1 MiB, NULL blobs, UTF-8 bytes,
// results read back with the engine's own OCTET_LENGTH, POSITION, SUBSTRING.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vxtest::Database;
using vxtest::Value;

Value v(const std::string& s) { return Value(s); }

const std::string kCrLf = "ASCII_CHAR(13) || ASCII_CHAR(10)";

// A table holding one blob of 8 · 2^doublings bytes ("abcdefgh" repeated),
// built by the engine's own concatenation.
// A table with one blob of 8 * 2^doublings bytes, "abcdefgh" repeated; the
// column r holds the same blob built from `replaced` instead, for comparing
// a replacement with an independently built expectation.
void make_big(Database& db, const std::string& table, int doublings, const std::string& replaced = "abcdefgh") {
    db.execute("CREATE TABLE " + table + " (id INTEGER, b BLOB SUB_TYPE TEXT, r BLOB SUB_TYPE TEXT)");
    db.execute("INSERT INTO " + table + " VALUES (1, 'abcdefgh', '" + replaced + "')");
    for (int i = 0; i < doublings; ++i) db.execute("UPDATE " + table + " SET b = b || b, r = r || r");
}

// A text blob written with ASCII_CHAR for the control bytes: CR, LF, TAB, NUL.
std::string blob(const std::string& sql_text) { return "CAST(" + sql_text + " AS BLOB SUB_TYPE TEXT)"; }

TEST(BlobSql, EdgeCasesToTheByte) {
    auto& db = Database::shared();
    const std::string cr = "ASCII_CHAR(13)", lf = "ASCII_CHAR(10)", tab = "ASCII_CHAR(9)";
    const std::string hello = blob("'Hello World'");
    const std::string padded = blob("'abc  ' || " + lf);                     // 6 stored bytes
    const std::string lines = blob("'one' || " + cr + " || " + lf + " || 'two' || " + lf + " || 'three'");
    const std::string nul = blob("'ab' || ASCII_CHAR(0) || 'cd ef'");        // text ends at the NUL
    struct Case { std::string expr; Value out; } cases[] = {
        {"blobaspchar(" + blob("''") + ")", v("")},
        {"blobaspchar(" + blob("'abc ' || " + cr + " || " + lf) + ")", v("abc")},
        {"blobmid(" + hello + ", -3, 5)", v("Hello")},
        {"blobmid(" + hello + ", 2, -1)", v("")},
        {"r_blobmid(" + hello + ", 1, 11)", v("Hello World")},
        {"r_blobmid(" + hello + ", 12, 5)", v("")},
        // Positions count the stored bytes, behind the trimmed end too.
        {"blobright(" + padded + ", 2)", v(" \n")},
        {"blobright(" + padded + ", 3)", v("")},
        {"blobleft(" + padded + ", 6)", v("abc")},
        {"blobline(" + lines + ", 0)", v("one")},
        {"blobline(" + lines + ", -5)", v("one")},
        {"blobline(" + lines + ", 2)", v("two")},
        {"blobline(" + lines + ", 3)", v("three")},
        {"blobline(" + lines + ", 4)", v("")},
        {"bloblinecount(" + lines + ")", v("3")},
        {"bloblinecount(" + blob("'a' || " + lf) + ")", v("1")},
        {"bloblinecount(" + blob("''") + ")", v("0")},
        {"blobwordcount(" + blob("'a' || " + cr + " || " + lf + " || 'b'") + ")", v("2")},
        {"blobwordcount(" + blob("' a  b' || " + tab + " || 'c '") + ")", v("3")},
        {"b_strpos('x', " + blob("'abcabc'") + ")", v("0")},
        {"blobsubstr(" + blob("'abcabc'") + ", '')", v("0")},
        {"b_strcmp(" + blob("'b'") + ", " + blob("'a'") + ") < 0", v("TRUE")},
        {"blobcompare(" + blob("'abc'") + ", " + blob("'abd'") + ")", v("0")},
        // Every text function stops at a NUL byte; only the pieces pass it.
        {"blobsize(" + nul + ")", v("8")},
        {"blobaspchar(" + nul + ")", v("ab")},
        {"blobmid(" + nul + ", 3, 2)", v("cd")},
        {"b_strpos('cd', " + nul + ")", v("0")},
        {"blobwordcount(" + nul + ")", v("1")},
        {"bloblinecount(" + nul + ")", v("1")},
        {"blobcompare(" + nul + ", " + blob("'ab'") + ")", v("1")},
        {"excelblob(" + nul + ")", v("\"ab\"")},
    };
    for (const auto& c : cases) EXPECT_EQ(db.value(c.expr), c.out) << c.expr;
}

TEST(BlobSql, NullBlobs) {
    auto& db = Database::shared();
    const std::string nb = "CAST(NULL AS BLOB SUB_TYPE TEXT)";
    for (const char* fn : {"blobaspchar", "blobsize", "blobsegmentcount", "bloblinecount", "excelblob"})
        EXPECT_EQ(db.value(std::string(fn) + "(" + nb + ")"), std::nullopt) << fn;
    // The blob-result functions give a blob whatever is NULL.
    EXPECT_EQ(db.value("OCTET_LENGTH(strblob(NULL))"), v("0"));
    EXPECT_EQ(db.value("blobcat(" + nb + ", " + nb + ") = " + kCrLf), v("TRUE"));
    EXPECT_EQ(db.value("blobcatstr(" + nb + ", NULL) = " + kCrLf), v("TRUE"));
    EXPECT_EQ(db.value("blobreplacestring(CAST('abc' AS BLOB SUB_TYPE TEXT), NULL, 'x', 1, 0)"), v("abc"));
    EXPECT_EQ(db.value("blobreplacestring(CAST('abc' AS BLOB SUB_TYPE TEXT), 'b', 'x', NULL, 0)"), v("abc"));
    EXPECT_EQ(db.value("OCTET_LENGTH(blobreplacestring(" + nb + ", 'b', 'x', 1, 0))"), v("0"));
}

TEST(BlobSql, SegmentsOfStoredBlobs) {
    auto& db = Database::shared();
    db.execute("CREATE TABLE blob_seg (b BLOB SUB_TYPE TEXT)");
    // blobcat writes each segment it reads as one segment, then CR LF.
    db.execute("INSERT INTO blob_seg SELECT blobcat(CAST('one' AS BLOB SUB_TYPE TEXT), "
               "CAST('two  ' AS BLOB SUB_TYPE TEXT)) FROM rdb$database");
    auto r = db.row("SELECT blobsegmentcount(b), blobmaxsegmentlength(b), blobsize(b), blobaspchar(b), "
                    "bloblinecount(b), blobline(b, 2), blobright(b, 2), blobright(b, 1), blobwordcount(b) FROM blob_seg");
    // blobright counts stored bytes: the last one is a space behind the
    // trimmed end, the last two start at that end.
    EXPECT_EQ(r, (vxtest::Row{v("3"), v("5"), v("10"), v("one\r\ntwo"), v("2"), v("two"), v(""), v(" "), v("2")}));
    // And reading it again through blobcat goes segment by segment.
    EXPECT_EQ(db.value("(SELECT blobsegmentcount(blobcat(b, b)) FROM blob_seg)"), v("7"));
    // A NULL text appends an empty segment, which the next copy passes over.
    db.execute("CREATE TABLE blob_empty_seg (b BLOB SUB_TYPE TEXT)");
    db.execute("INSERT INTO blob_empty_seg SELECT blobcatstr(CAST('a' AS BLOB SUB_TYPE TEXT), NULL) "
               "FROM rdb$database");
    r = db.row("SELECT blobsize(b), blobcat(b, CAST('b' AS BLOB SUB_TYPE TEXT)) = 'a' || " + kCrLf + " || " + kCrLf +
               " || 'b' FROM blob_empty_seg");
    EXPECT_EQ(r, (vxtest::Row{v("3"), v("TRUE")}));
}

TEST(BlobSql, BlobsBeyond64KiB) {
    auto& db = Database::shared();
    make_big(db, "blob_big", 14);  // 131072 bytes
    auto r = db.row("SELECT blobsize(b), OCTET_LENGTH(b), CHAR_LENGTH(blobaspchar(b)), "
                    "blobmid(b, 100000, 8), SUBSTRING(b FROM 100001 FOR 8), blobright(b, 3), "
                    "CHAR_LENGTH(blobmid(b, 1, 200000)), blobsubstr(b, 'ha'), b_strpos('gha', b), "
                    "bloblinecount(b), blobwordcount(b) FROM blob_big");
    const std::string longest = vxtest::max_text_result();
    EXPECT_EQ(r, (vxtest::Row{v("131072"), v("131072"), v(longest), v("abcdefgh"), v("abcdefgh"), v("fgh"),
                              v(longest), v("7"), v("7"), v("1"), v("1")}));
    // blobcat of a blob with itself: both copies and the separator, exactly.
    r = db.row("SELECT OCTET_LENGTH(c), POSITION(" + kCrLf + " IN c), SUBSTRING(c FROM 131073 FOR 2) = " +
               kCrLf + ", SUBSTRING(c FROM 131075) = b FROM (SELECT b, blobcat(b, b) AS c FROM blob_big)");
    EXPECT_EQ(r, (vxtest::Row{v("262146"), v("131073"), v("TRUE"), v("TRUE")}));
    // The separator and the empty text are trailing white space of the text.
    EXPECT_EQ(db.value("(SELECT blobcompare(b, blobcatstr(b, '')) FROM blob_big)"), v("1"));
    EXPECT_EQ(db.value("(SELECT blobcompare(b, blobcatstr(b, 'x')) FROM blob_big)"), v("0"));
    EXPECT_EQ(db.value("(SELECT blobcompare(b, b) FROM blob_big)"), v("1"));
}

TEST(BlobSql, OneMebibyteThroughCatAndReplace) {
    auto& db = Database::shared();
    make_big(db, "blob_mib", 17, "abXYZefgh");  // 1048576 bytes
    auto r = db.row("SELECT OCTET_LENGTH(c), SUBSTRING(c FROM 1048577 FOR 2) = " + kCrLf +
                    ", SUBSTRING(c FROM 1 FOR 1048576) = b, SUBSTRING(c FROM 1048579) = b "
                    "FROM (SELECT b, blobcat(b, b) AS c FROM blob_mib)");
    EXPECT_EQ(r, (vxtest::Row{v("2097154"), v("TRUE"), v("TRUE"), v("TRUE")}));
    // Every "cd" becomes "XYZ": 1.25 MiB written in many segments, compared
    // byte for byte with the same blob built by the engine from the replaced
    // pattern (REPLACE itself is the library's string function here).
    r = db.row("SELECT OCTET_LENGTH(x), x = r, POSITION('cd' IN x), "
               "blobsegmentcount(x) > 1 FROM (SELECT r, blobreplacestring(b, 'cd', 'XYZ', 1, 0) AS x FROM blob_mib)");
    EXPECT_EQ(r, (vxtest::Row{v("1179648"), v("TRUE"), v("0"), v("TRUE")}));
    // Ignoring case, only the first occurrence.
    r = db.row("SELECT OCTET_LENGTH(x), SUBSTRING(x FROM 1 FOR 10) FROM "
               "(SELECT blobreplacestring(b, 'CD', '', 0, 1) AS x FROM blob_mib)");
    EXPECT_EQ(r, (vxtest::Row{v("1048574"), v("abefghabcd")}));
}

TEST(BlobSql, TextsPassAsBytes) {
    auto& db = Database::shared();
    // UTF-8 text: sizes and positions count bytes, results reach the client
    // unchanged.
    const std::string b = "CAST('Grüße aus Köln' AS BLOB SUB_TYPE TEXT)";
    auto r = db.row("SELECT blobsize(" + b + "), blobaspchar(" + b + "), b_strpos('Köln', " + b + "), blobleft(" + b +
                    ", 7), strblob('Grüße  ') = 'Grüße', excelblob(" + b + ") FROM rdb$database");
    EXPECT_EQ(r, (vxtest::Row{v("17"), v("Grüße aus Köln"), v("13"), v("Grüße"), v("TRUE"), v("\"Grüße aus Köln\"")}));
}

TEST(BlobSql, BlobsPassAsStored) {
    auto& db = Database::shared();
    // A text blob of character set NONE and a binary blob, both holding the
    // byte E9, which is no UTF-8, and a WIN1252 text blob: every front end
    // hands the function the bytes as stored, never transliterated.
    db.execute("CREATE TABLE blob_raw (n BLOB SUB_TYPE TEXT CHARACTER SET NONE, o BLOB SUB_TYPE BINARY, "
               "w BLOB SUB_TYPE TEXT CHARACTER SET WIN1252)");
    db.execute("INSERT INTO blob_raw VALUES (x'636166E9', x'636166E9', 'caf\u00e9')");
    EXPECT_EQ(db.row("SELECT blobsize(n), blobsize(o), b_strpos('f', o), OCTET_LENGTH(blobcat(n, o)), blobsize(w), "
                     "blobsize(w) = OCTET_LENGTH(w) FROM blob_raw"),
              (vxtest::Row{v("4"), v("4"), v("3"), v("10"), v("4"), v("TRUE")}));
}

}  // namespace
