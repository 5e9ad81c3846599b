// Every text function against its declaration: the declared result length
// (the registry row's CSTRING(n), the one place a function's bound is stated)
// must hold the longest result the function can make, or the engine refuses
// the value with "string right truncation" where a result is due.
//
// A result's length depends on its arguments: on the texts' lengths (which
// their declarations bound), on integers used as widths, counts and
// positions, on the magnitude of numbers, and on dates and languages for the
// names. So each function is driven towards its longest result: from its
// example, each argument in turn takes every candidate of its kind and keeps
// the one that gives the longest result, until a whole round gains nothing.
// A function whose result can fill the result buffer must be declared with
// the longest text, CSTRING(32767).
#include "dispatch.h"

#include "timestamps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vxrel::Fn;
using vxrel::Value;

constexpr std::size_t kLongestText = 32767;  // the result buffer less its terminator

// The language codes the name and spelling functions take, and a few that
// none takes.
const char* const kLanguages[] = {"de", "uk", "us", "fr", "it", "es", "pt", "nl", "no", "se", "dk", "fi",
                                  "hu", "pl", "cz", "sk", "si", "hr", "ro", "ru", "bg", "gr", "tr", "ee",
                                  "lv", "lt", "is", "ie", "mt", "xx", "", "DE"};

Value with(const Value& base, const std::string& label) {
    Value v = base;
    v.null = false;
    v.label = label;
    return v;
}

// The candidates for one argument: the hostile values (extremes, the empty
// and the longest texts, bytes that grow when cased or escaped) and the
// values that make results long.
std::vector<Value> candidates(const vxrel::Param& p, const Value& typical) {
    std::vector<Value> out;
    for (Value& v : vxrel::hostile_values(p, false))
        if (!v.null) out.push_back(std::move(v));
    switch (p.kind) {
        case 'i':
            // Widths, counts and positions around the lengths that matter.
            for (int x : {-32768, -32767, -4096, -256, -255, -1, 1, 2, 3, 7, 8, 9, 31, 32, 33, 63, 64, 255, 256, 1000,
                          4096, 16384, 32000, 32766, 32767, 32768, 65535, 65536, 200000, 1000000, 1999999999}) {
                Value v = with(typical, std::to_string(x));
                v.i = x;
                out.push_back(v);
            }
            break;
        case 'h':
            for (short x : {short(1), short(255), short(256), short(32767)}) {
                Value v = with(typical, std::to_string(x));
                v.h = x;
                out.push_back(v);
            }
            break;
        case 'd':
            // Every decimal magnitude, both signs, with many significant digits.
            for (int e = -320; e <= 308; e += 4) {
                for (double m : {-1.2345678901234567, 9.8765432109876543}) {
                    Value v = with(typical, "magnitude 1e" + std::to_string(e));
                    v.d = m * std::pow(10.0, e);
                    out.push_back(v);
                }
            }
            for (double x : {-1999999999.99, 123456789012.345, 1e15 + 0.5, -0.000001}) {
                Value v = with(typical, "double");
                v.d = x;
                out.push_back(v);
            }
            break;
        case 't':
        case 'D':
        case 'T':
            // Every month and weekday, for the names.
            for (int m = 1; m <= 12; ++m) {
                Value v = with(typical, "month " + std::to_string(m));
                v.t = vxtest::ts(2024, m, m + 8, 23, 59, 59, 9999);
                out.push_back(v);
            }
            break;
        case 's': {
            for (const char* code : kLanguages) {
                Value v = with(typical, std::string("'") + code + "'");
                v.s = code;
                out.push_back(v);
            }
            // One character repeated to the declared length, for every class
            // a function may expand: blanks, digits, letters, signs,
            // separators, quotes, format directives.
            const unsigned n = std::min<unsigned>(p.length, kLongestText);
            for (char c : std::string(" 9aZ-+.,;:@%'\"\\/#&<>\t\n\x7f\xdf\xe4\xff")) {
                Value v = with(typical, std::string("longest of '") + c + "'");
                v.s.assign(n, c);
                out.push_back(v);
            }
            // Shorter runs, for the functions that give up on a text too long
            // (a barcode of at most 255 digits) or count fixed fields.
            for (unsigned len : {1u, 2u, 7u, 8u, 12u, 13u, 14u, 16u, 18u, 31u, 32u, 36u, 254u, 255u, 256u}) {
                if (len >= n) break;
                for (char c : {'9', 'a', ' '}) {
                    Value v = with(typical, std::to_string(len) + " of '" + c + "'");
                    v.s.assign(len, c);
                    out.push_back(v);
                }
            }
            // Repeated units: format directives between separators, words.
            for (const char* unit : {"%s", "%ld", "dddd.", "mmmm-", "%A%B", "yyyy ", "ab", "a b "}) {
                Value v = with(typical, std::string("longest of \"") + unit + "\"");
                v.s.clear();
                for (std::size_t u = std::strlen(unit); v.s.size() + u <= n;) v.s += unit;
                out.push_back(v);
            }
            break;
        }
        default:
            break;
    }
    return out;
}

std::size_t result_length(const Fn& fn, const std::vector<Value>& args) {
    vxrel::Outcome o = vxrel::call(fn, args);
    return o.null ? 0 : o.text.size();
}

TEST(Registry, DeclaredResultLengthHoldsLongestResult) {
    for (const Fn& fn : vxrel::functions()) {
        if (fn.row->result != 's') continue;
        const std::size_t declared = fn.result.length;
        std::vector<Value> args = vxrel::example_values(fn);
        std::vector<std::vector<Value>> lists;
        for (std::size_t j = 0; j < fn.params.size(); ++j) lists.push_back(candidates(fn.params[j], args[j]));

        std::size_t longest = result_length(fn, args);
        std::vector<Value> at_longest = args;
        for (bool gained = true; gained && longest <= declared;) {
            gained = false;
            for (std::size_t j = 0; j < fn.params.size() && longest <= declared; ++j) {
                if (fn.is_result_blob(j)) continue;
                for (const Value& v : lists[j]) {
                    auto trial = args;
                    trial[j] = v;
                    std::size_t n = result_length(fn, trial);
                    if (n > longest) {
                        longest = n, at_longest = trial, args = trial, gained = true;
                        if (longest > declared) break;
                    }
                }
            }
        }
        EXPECT_LE(longest, declared) << fn.name() << " is declared " << fn.f->result << " but "
                                     << vxrel::describe(fn, at_longest) << " gives " << longest << " characters";
        if (longest == kLongestText) {
            EXPECT_EQ(declared, kLongestText) << fn.name() << " can fill the result buffer";
        }
    }
}

}  // namespace
