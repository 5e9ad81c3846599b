// Every string entry point on a table of hostile arguments: null pointers,
// empty texts, texts of 32767 bytes and longer, all byte values, format
// directives, and the extreme 32-bit integers. The assertions are light (a
// text result always fits its buffer); the point is that the sanitizer
// builds see every combination run clean.
#include "vexal/frame.h"

#include <gtest/gtest.h>

#include "entry_points.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>


namespace {

// The test hands each function to sweep, which reads the parameter types from its signature and
// builds a tuple of that shape. The recursion in each fills the tuple position by position from
// values for the type in question, calls the function once the tuple is full and passes the result
// to check, which frees it. The value lists hold pointers into static storage, so they stay valid
// through all the nested loops. The number of calls is the product of the list sizes.
std::vector<const char*> texts() {
    // Static, because the returned vector holds only c_str() pointers; local strings would be gone
    // before the first call.
    static const std::string full(32767, 'a');
    static const std::string longer = [] {
        std::string s;
        while (s.size() < 40000) s += "ab \"\r\n\xDF\xFF=@+9";
        return s;
    }();
    // Starts at 1 since these are terminated texts, in which a 0 would end the text at once.
    static const std::string bytes = [] {
        std::string s;
        for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
        return s;
    }();
    return {nullptr, "", "a", "\x80\xFF\xDF \xC6", "%s%n%*d%", full.c_str(), longer.c_str(), bytes.c_str()};
}

std::vector<const int*> ints() {
    static const int v[] = {0, 1, -1, INT_MIN, INT_MAX, 32767, 32768, 3};
    std::vector<const int*> out{nullptr};
    // The loop variable must be a reference: the address taken is that of the static array
    // element, while a copy's address would dangle.
    for (const int& x : v) out.push_back(&x);
    return out;
}

std::vector<const double*> doubles() {
    // 2147483647.5 lies just above INT_MAX, where an integer conversion has to limit the value
    // after rounding as well as before it.
    static const double v[] = {0.0, -0.5, 2.5, 1e308, -1e308, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 2147483647.5};
    std::vector<const double*> out{nullptr};
    for (const double& x : v) out.push_back(&x);
    return out;
}

// Declared without a body, so a function with a parameter type that has no list of its own fails
// to link instead of going untested.
template <class T> std::vector<T> values();
template <> std::vector<const char*> values() { return texts(); }
template <> std::vector<const int*> values() { return ints(); }
template <> std::vector<const double*> values() { return doubles(); }

// Preferred over the template below for char* results. strnlen stops at the buffer size, so a
// missing terminator shows up as a failed assertion, not as an unlimited read. Null is an allowed
// result, and free accepts it.
void check(char* r) {
    if (r) {
        EXPECT_LT(strnlen(r, vx::UDF_RESULT_SIZE), vx::UDF_RESULT_SIZE);
    }
    std::free(r);
}
template <class T>
void check(T* r) { std::free(r); }

// Calls fn with every combination of the hostile values of its parameters.
template <class F, class Tuple, std::size_t I = 0>
void each(F fn, Tuple& args) {
    if constexpr (I == std::tuple_size_v<Tuple>) {
        check(std::apply(fn, args));
    } else {
        for (auto v : values<std::tuple_element_t<I, Tuple>>()) {
            // All levels share one tuple. Each writes only its own position and rewrites it before
            // going deeper, so nothing has to be reset on the way back.
            std::get<I>(args) = v;
            each<F, Tuple, I + 1>(fn, args);
        }
    }
}

template <class R, class... A>
void sweep(R* (*fn)(A...)) {
    std::tuple<A...> args;
    each(fn, args);
}

TEST(Hostile, EveryEntryPointOnEveryCombination) {
    for (auto fn : {crlf, lf, tab, nbsp, dqm, sqm, dsqm}) check(fn());
    // Functions can share a braced list only if their signatures match, which is why the calls are
    // grouped by parameter types.
    for (auto fn : {lower, upper, rupper, rlower, rlatin, propercase, collatebr, ltrim, rtrim, lrtrim, reverse, digits,
                    domainfromemail, excelstring, soundex, gsoundex, rot13})
        sweep(fn);
    sweep(character);
    sweep(space);
    sweep(ord);
    sweep(stringlength);
    sweep(wordcount);
    for (auto fn : {predecessor, successor, left, right, strofchar, strrepeat, findword, findnthword, strrm,
                    telefonnr, keyup})
        sweep(fn);
    sweep(findwordindex);
    sweep(findwordindexnull);
    for (auto fn : {mid, strcopy, mid1, linewrap}) sweep(fn);
    for (auto fn : {padleft, padright, padcenter}) sweep(fn);
    for (auto fn : {r_padleft, r_padright}) sweep(fn);
    for (auto fn : {repeattrim, stripstring, stripstringhold, stringlistitem}) sweep(fn);
    for (auto fn : {substr, substrnull, strsub, strsubnull, strpos, stringcount, r_stringcount, r_strcmp, equalstring})
        sweep(fn);
    sweep(r_wordcount);
    sweep(wordnum);
    sweep(replace);
    sweep(convertsymbols);
    // The largest product here is of this kind: three texts of 8 values and two integers of 9 make
    // 8 * 8 * 8 * 9 * 9 = 41472 calls. A value added to a list multiplies that.
    sweep(replacestring);
    sweep(strstuff);
    sweep(floattostr);
    sweep(inttostr);
}

}  // namespace
