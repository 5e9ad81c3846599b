// The answers the library gives through the engine, written down for the
// comparison of processors: every function's documented example (those whose
// result the reference predicts) and a table of cases that extended
// precision decides (decimal halves, ties, the limits of the double range,
// subnormals, dates and times next to a rounding boundary). Each line is the
// call and its result exactly as the client receives it (a double in the
// shortest form that reads back to the same bits). The file is
// BUILD/answers-legacy.txt or BUILD/answers-udr.txt, by front end;
// tests/extended/compare_answers.sh compares two builds' files byte for byte
// (.ci/run: the x86_64 build's with the arm64 build's under qemu).
#include "engine.h"
#include "registry_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace vx::registry;

namespace {

// Bytes outside printable ASCII, and the separators, as escapes.
std::string escaped(const vxtest::Value& v) {
    if (!v) return "NULL";
    std::string out;
    for (unsigned char c : *v) {
        if (c == '\\' || c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return "'" + out + "'";
}

struct Case {
    const char* name;
    const char* args;
};
const Case kCases[] = {
    {"zahlrunden", "1.005e0, 2"},
    {"zahlrunden", "2.675e0, 2"},
    {"zahlrunden", "1.0049999999999999e0, 2"},
    {"zahlrunden", "-2.5e0, 0"},
    {"zahlrunden", "0.285e0, 2"},
    {"zahlrunden", "123456.785e0, 2"},
    {"zahlrunden", "1e300, -300"},
    {"zahlrunden", "1e-300 * 1e-20, 0"},
    {"f_sqrt", "1e-300 * 1e-20"},
    {"zahlrunden", "1.7976931348623157e308, 2"},
    // 2^52 - 1/2, formed by the engine's double arithmetic: Firebird 3 reads
    // the literal 4503599627370495.5e0 as 4503599627370496 on x86_64 and as
    // 4503599627370495 on arm64 (its own conversion, not the library's).
    {"zahlrunden", "4503599627370495e0 + 0.5e0, 0"},
    {"roundtoeven", "4503599627370495e0 + 0.5e0, 0"},
    {"roundtoeven", "2.5e0, 0"},
    {"roundtoeven", "0.125e0, 2"},
    {"roundtoeven", "2.675e0, 2"},
    {"roundtoeven", "1e22, 0"},
    {"softround", "0.285e0, 2"},
    {"roundfloat", "10.25e0, 0.5e0"},
    {"roundfloat", "1.7976931348623157e308, 0.1e0"},
    {"rappenrundung", "1.025e0"},
    {"rappenrundung", "2.675e0"},
    {"f_round", "2.5e0"},
    {"f_round", "-2.5e0"},
    {"f_round", "2147483646.5e0"},
    {"f_truncate", "-2.9e0"},
    {"prozente", "118e0, 100e0"},
    {"prozente", "0.1e0, 0.3e0"},
    {"f_sqrt", "2e0"},
    {"f_sqrt", "1e-300 * 1e-10"},
    {"f_sqrt", "1.7976931348623157e308"},
    {"f_log", "8e0, 2e0"},
    {"r_dividezero", "1e0, 3e0, 0e0"},
    {"fact", "25"},
    {"fact", "100"},
    {"sin_deg", "30e0"},
    {"cos_deg", "60e0"},
    {"tan_deg", "90e0"},
    {"cot_deg", "45e0"},
    {"arccot_deg", "1e0"},
    {"arccot_rad", "-1e0"},
    {"arsinh", "0.5e0"},
    {"arsinh", "-1e10"},
    {"arcosh", "1.0000000000000002e0"},
    {"artanh", "0.5e0"},
    {"arcoth", "1.5e0"},
    {"cothyp", "1e-5"},
    {"in2m", "100e0"},
    {"m2in", "2.54e0"},
    {"ft2m", "1.5e0"},
    {"c2f", "36.6e0"},
    {"f2c", "98.6e0"},
    {"degtorad", "180e0"},
    {"radtodeg", "3.141592653589793e0"},
    {"mpl2lp100km", "0.3e0"},
    {"doubletodate", "36525.49999999e0"},
    {"doubletodate", "0.999999999999e0"},
    {"doubletotime", "0.99999999e0"},
    {"dectime2time", "7.9999e0"},
    {"indtime2time", "7.999e0"},
    {"time2dectime", "TIMESTAMP '2000-01-01 07:59:30'"},
    {"time2indtime", "TIMESTAMP '2000-01-01 07:59:29.9999'"},
    {"indminutesbetween", "TIMESTAMP '2000-01-01 08:00:00', TIMESTAMP '2000-01-01 08:45:30'"},
    {"zeitdifferenz", "TIMESTAMP '2000-01-01 01:00:00', TIMESTAMP '2000-01-01 00:00:00', 't'"},
    {"zeitdifferenz", "TIMESTAMP '1900-01-01 06:00:00', TIMESTAMP '1899-12-31 18:00:00', 'h'"},
    {"fixedpoint", "2.675e0, 2"},
    {"dollarval", "1234.565e0"},
    {"euroval", "0.125e0"},
};

TEST(Answers, ExamplesAndExtendedCasesAreWrittenDown) {
    auto& db = vxtest::Database::shared();
    const std::string path = vxtest::build_dir() + "/answers-" + (vxtest::udr_front_end() ? "udr" : "legacy") + ".txt";
    std::ofstream out(path, std::ios::trunc);
    ASSERT_TRUE(out) << path;
    int lines = 0;
    for (const Function& f : functions()) {
        // A result the reference cannot predict (a clock, a random draw)
        // differs from run to run, not from processor to processor.
        if (*f.expected == '\0' || (f.flags & VX_VOLATILE)) continue;
        const std::string call = sql_name(f) + "(" + f.example + ")";
        vxtest::Value v;
        ASSERT_NO_THROW(v = db.value(call)) << call;
        out << call << '\t' << escaped(v) << '\n';
        ++lines;
    }
    for (const Case& c : kCases) {
        const Function* f = nullptr;
        for (const Function& g : functions())
            if (std::string(g.name) == c.name) f = &g;
        ASSERT_NE(f, nullptr) << c.name;
        const std::string call = sql_name(*f) + "(" + c.args + ")";
        vxtest::Value v;
        EXPECT_NO_THROW(v = db.value(call)) << call;
        out << call << '\t' << escaped(v) << '\n';
        ++lines;
    }
    out.close();
    ASSERT_TRUE(out) << path;
    EXPECT_GT(lines, 400);
}

}  // namespace
