// Every string entry point on a table of hostile arguments: null pointers,
// empty texts, texts of 32767 bytes and longer, all byte values, format
// directives, and the extreme 32-bit integers. The assertions are light (a
// text result always fits its buffer); the point is that the sanitizer
// builds see every combination run clean.
#include "vexal/frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
char* lower(const char*);           char* upper(const char*);
char* rupper(const char*);          char* rlower(const char*);
char* rlatin(const char*);          char* propercase(const char*);
char* collatebr(const char*);       char* character(const int*);
ISC_SHORT* ord(const char*);        char* predecessor(const char*, const int*);
char* successor(const char*, const int*);
int* stringlength(const char*);     char* left(const char*, const int*);
char* right(const char*, const int*);
char* mid(const char*, const int*, const int*);
char* mid1(const char*, const int*, const int*);
char* linewrap(const char*, const int*, const int*);
char* ltrim(const char*);           char* lrtrim(const char*);
char* padleft(const char*, const char*, const int*);
char* r_padright(const char*, const int*, const char*);
char* padcenter(const char*, const char*, const int*);
char* space(const int*);            char* strofchar(const char*, const int*);
char* strrepeat(const char*, const int*);
char* repeattrim(const char*, const char*);
char* reverse(const char*);         char* digits(const char*);
int* substr(const char*, const char*);
int* strpos(const char*, const char*);
char* findword(const char*, const int*);
char* findnthword(const char*, const int*);
int* findwordindex(const char*, const int*);
int* wordcount(const char*);
int* r_wordcount(const char*, const char*, const int*);
char* wordnum(const char*, const int*, const char*, const int*);
int* stringcount(const char*, const char*);
int* r_strcmp(const char*, const char*);
char* replace(const char*, const char*, const char*);
char* replacestring(const char*, const char*, const char*, const int*, const int*);
char* strrm(const char*, const int*);
char* stripstring(const char*, const char*);
char* stripstringhold(const char*, const char*);
char* strstuff(const char*, const int*, const int*, const char*);
char* convertsymbols(const char*, const char*, const char*);
char* stringlistitem(const char*, const char*);
char* domainfromemail(const char*);
char* telefonnr(const char*, const int*);
char* excelstring(const char*);
char* soundex(const char*);         char* gsoundex(const char*);
char* keyup(const char*, const int*);
char* floattostr(const double*, const char*);
char* inttostr(const int*, const char*);
char* rot13(const char*);
}

namespace {

std::vector<const char*> texts() {
    static const std::string full(32767, 'a');
    static const std::string longer = [] {
        std::string s;
        while (s.size() < 40000) s += "ab \"\r\n\xDF\xFF=@+9";
        return s;
    }();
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
    for (const int& x : v) out.push_back(&x);
    return out;
}

std::vector<const double*> doubles() {
    static const double v[] = {0.0, -0.5, 2.5, 1e308, -1e308, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 2147483647.5};
    std::vector<const double*> out{nullptr};
    for (const double& x : v) out.push_back(&x);
    return out;
}

template <class T> std::vector<T> values();
template <> std::vector<const char*> values() { return texts(); }
template <> std::vector<const int*> values() { return ints(); }
template <> std::vector<const double*> values() { return doubles(); }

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
    for (auto fn : {lower, upper, rupper, rlower, rlatin, propercase, collatebr, ltrim, lrtrim, reverse, digits,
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
    for (auto fn : {mid, mid1, linewrap}) sweep(fn);
    for (auto fn : {padleft, padcenter}) sweep(fn);
    sweep(r_padright);
    for (auto fn : {repeattrim, stripstring, stripstringhold, stringlistitem}) sweep(fn);
    for (auto fn : {substr, strpos, stringcount, r_strcmp}) sweep(fn);
    sweep(r_wordcount);
    sweep(wordnum);
    sweep(replace);
    sweep(convertsymbols);
    sweep(replacestring);
    sweep(strstuff);
    sweep(floattostr);
    sweep(inttostr);
}

}  // namespace
