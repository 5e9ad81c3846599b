// Searching, counting and replacing in single-byte text: words by position
// or number, counts of words, fields and occurrences, substring replacement,
// byte sets kept or removed, insertion, translation, key lists, e-mail
// domains, masked telephone numbers and spreadsheet quoting.
//
// Substrings are found with memmem, which is linear in the text, so that a
// long text with many near-matches costs no more than one pass; byte sets
// are looked up through a 256-entry table. Results are cut at 32767 bytes.
#include "text.h"
#include "vexal/string_functions.h"

#include <cctype>
#include <cstdlib>

namespace {

using vx::str::ByteSet;
using vx::str::is_space;

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::size_t length(const char* s) { return std::strlen(s); }

// Non-overlapping occurrences of a non-empty pattern.
int count_occurrences(const char* text, const char* pattern) {
    std::size_t n = length(text), m = length(pattern);
    int count = 0;
    for (const char* p = vx::str::find(text, n, 0, pattern, m); p != nullptr;
         p = vx::str::find(text, n, static_cast<std::size_t>(p - text) + m, pattern, m))
        if (count < INT32_MAX) ++count;
    return count;
}

// The replacement scan shared by replace and intern_replacestring: `hay` and
// `needle` are what is compared (the text itself, or both upper-cased for a
// case-insensitive search); the bytes copied come from `text`.
void replace_into(vx::TextBuilder& out, const char* text, const char* hay, const char* needle, std::size_t m,
                  const char* replacement, std::size_t r, bool all) {
    std::size_t n = length(text);
    std::size_t pos = 0;
    bool replaced = false;
    while (pos < n && out.size() < out.capacity()) {
        const char* hit = (replaced && !all) ? nullptr : vx::str::find(hay, n, pos, needle, m);
        if (hit == nullptr) {
            out.append(text + pos, n - pos);
            return;
        }
        std::size_t at = static_cast<std::size_t>(hit - hay);
        out.append(text + pos, at - pos);
        out.append(replacement, r);
        pos = at + m;
        replaced = true;
    }
}

// The matches replace_into replaces: non-overlapping, left to right, all or
// only the first.
std::size_t count_matches(const char* hay, std::size_t n, const char* needle, std::size_t m, bool all) {
    std::size_t count = 0;
    for (const char* hit = vx::str::find(hay, n, 0, needle, m); hit != nullptr;
         hit = all ? vx::str::find(hay, n, static_cast<std::size_t>(hit - hay) + m, needle, m) : nullptr)
        ++count;
    return count;
}

// The memory of a text worker: a result buffer, or a malloc block of `size`.
char* worker_area(int to_result_buffer, std::size_t size) {
    return static_cast<char*>(to_result_buffer ? vx::result_buffer() : std::malloc(size));
}

// Keeps (keep = true) or removes the bytes of text contained in set.
char* filter_bytes(const char* text, const char* set, bool keep) {
    if (vx::any_null(text, set)) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    ByteSet in_set(set);
    for (const char* p = text; *p && out.size() < out.capacity(); ++p)
        if (in_set(*p) == keep) out.push(*p);
    return out.data();
}

}  // namespace

// --------------------------------------------------------------- workers

VX_EXPORT int findchar(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr ? -1 : 0;
}

VX_EXPORT char* intern_replacestring(const char* text, const char* search, const char* replacement, const int* all,
                                     const int* ignore_case, int to_result_buffer) {
    if (vx::any_null(text, search, replacement, all, ignore_case)) return nullptr;
    std::size_t n = length(text), m = length(search), r = length(replacement);
    // Case-insensitive: the upper-cased text is searched for the upper-cased
    // search text (the same matches as strincomp at each position). The
    // copies are made first, so that a failure leaves no result buffer behind.
    char* hay = nullptr;
    char* needle = nullptr;
    if (m > 0 && *ignore_case != 0) {
        hay = intern_upper(text, 0);
        needle = intern_upper(search, 0);
    }
    const bool searchable = m == 0 || *ignore_case == 0 || (hay != nullptr && needle != nullptr);
    // The private block is sized to the replaced text, counted first: the
    // worst case (every length(search) bytes replaced) of a long blob's text
    // can be far more than memory holds although few matches are in it, and
    // a failed allocation would lose the whole text.
    std::size_t size = n + 1;
    if (searchable && !to_result_buffer && m > 0 && r > m) {
        std::size_t grow;
        if (__builtin_mul_overflow(count_matches(hay ? hay : text, n, needle ? needle : search, m, *all != 0),
                                   r - m, &grow) ||
            __builtin_add_overflow(size, grow, &size))
            size = 0;
    }
    char* area = nullptr;
    if (searchable && size > 0) area = worker_area(to_result_buffer, size);
    if (area != nullptr) {
        vx::TextBuilder out(area, to_result_buffer ? vx::UDF_RESULT_SIZE : size);
        // An empty search text gives the empty string.
        if (m > 0)
            replace_into(out, text, hay ? hay : text, needle ? needle : search, m, replacement, r, *all != 0);
    }
    std::free(hay);
    std::free(needle);
    return area;
}

// A closing quote always follows, so the cell stays inside 32000 bytes even
// when a doubled quote is cut after its first half.
VX_EXPORT char* intern_excelstring(const char* text, int to_result_buffer) {
    if (text == nullptr) return nullptr;
    constexpr std::size_t kLimit = 31997;
    std::size_t n = strnlen(text, kLimit);
    std::size_t size = std::min<std::size_t>(2 * n, kLimit) + 3;
    char* area = worker_area(to_result_buffer, size);
    if (area == nullptr) return nullptr;
    vx::TextBuilder out(area, size);
    out.push('"');
    std::size_t emitted = 0;
    for (const char* p = text; *p && emitted < kLimit; ++p) {
        if (*p == '\r') continue;
        out.push(*p);
        ++emitted;
        if (*p == '"' && emitted < kLimit) {
            out.push('"');
            ++emitted;
        }
    }
    out.push('"');
    return area;
}

// ----------------------------------------------------------------- words

VX_EXPORT char* findword(const char* text, const int* pos) {
    if (vx::any_null(text, pos)) return nullptr;
    std::size_t n = length(text);
    if (*pos < 0 || static_cast<std::size_t>(*pos) >= n) return nullptr;
    const char* p = text + *pos;
    while (*p == ' ') ++p;
    return vx::text_result(p, std::strcspn(p, " "));
}

VX_EXPORT char* findnthword(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    const char* p = text;
    if (*n < 0) {
        // The bytes before the first space, when the text starts with a word.
        if (*p == ' ' || *p == '\0') return nullptr;
        return vx::text_result(p, std::strcspn(p, " "));
    }
    p += std::strspn(p, " ");
    for (int k = 0; k < *n && *p; ++k) {
        p += std::strcspn(p, " ");
        p += std::strspn(p, " ");
    }
    if (*p == '\0') return nullptr;
    return vx::text_result(p, std::strcspn(p, " "));
}

namespace {

// The first word start at or after pos: an alphanumeric byte, or an
// apostrophe after pos that does not follow white space. A negative pos
// searches from the start of the text.
int word_index(const char* text, int pos) {
    std::size_t n = length(text);
    std::size_t from = pos < 0 ? 0 : static_cast<std::size_t>(pos);
    if (from >= n) return -1;
    for (std::size_t i = from; i < n; ++i) {
        if (is_alnum(text[i])) return static_cast<int>(i);
        if (i > from && text[i] == '\'' && !is_space(text[i - 1])) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

VX_EXPORT int* findwordindex(const char* text, const int* pos) {
    if (vx::any_null(text, pos)) return nullptr;
    return vx::int_result(word_index(text, *pos));
}

VX_EXPORT int* findwordindexnull(const char* text, const int* pos) {
    if (vx::any_null(text, pos)) return nullptr;
    return vx::int_result_unless_negative(word_index(text, *pos));
}

VX_EXPORT int* wordcount(const char* text) {
    if (text == nullptr) return nullptr;
    int words = 0;
    bool in_word = false;
    for (const char* p = text; *p; ++p) {
        bool space = is_space(*p);
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return vx::int_result(words);
}

VX_EXPORT int* r_wordcount(const char* text, const char* delimiters, const int* mode) {
    if (vx::any_null(text, delimiters, mode)) return nullptr;
    ByteSet delim(delimiters);
    int words = 0, fields = 1;
    bool in_word = false;
    for (const char* p = text; *p; ++p) {
        if (delim(*p)) {
            ++fields;
            in_word = false;
        } else if (!in_word) {
            ++words;
            in_word = true;
        }
    }
    return vx::int_result(*mode == 0 ? words : fields);
}

VX_EXPORT char* wordnum(const char* text, const int* n, const char* delimiters, const int* mode) {
    if (vx::any_null(text, n, delimiters, mode)) return nullptr;
    ByteSet delim(delimiters);
    auto item_end = [&](const char* p) {
        while (*p && !delim(*p)) ++p;
        return p;
    };
    const char* p = text;
    if (*n < 1) return vx::text_result("", 0);
    if (*mode == 0) {
        // Words: a run of delimiters is one separator, leading ones too.
        for (int k = 1;; ++k) {
            while (*p && delim(*p)) ++p;
            if (*p == '\0') return vx::text_result("", 0);
            if (k == *n) break;
            p = item_end(p);
        }
    } else {
        // Fields: every delimiter ends one, so empty fields count.
        for (int k = 1; k < *n; ++k) {
            p = item_end(p);
            if (*p == '\0') return vx::text_result("", 0);
            ++p;
        }
    }
    return vx::text_result(p, static_cast<std::size_t>(item_end(p) - p));
}

// ------------------------------------------------- counting and comparing

VX_EXPORT int* stringcount(const char* text, const char* pattern) {
    if (vx::any_null(text, pattern) || *text == '\0' || *pattern == '\0') return nullptr;
    return vx::int_result(count_occurrences(text, pattern));
}

VX_EXPORT int* r_stringcount(const char* pattern, const char* text) { return stringcount(text, pattern); }

// Only the sign is meaningful; it is given as -1, 0 or 1.
VX_EXPORT int* r_strcmp(const char* a, const char* b) {
    if (vx::any_null(a, b)) return nullptr;
    int c = std::strcmp(a, b);
    return vx::int_result((c > 0) - (c < 0));
}

VX_EXPORT int* equalstring(const char* a, const char* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(std::strcmp(a, b) == 0 ? 1 : 0);
}

// -------------------------------------------------------- changing a text

// Every occurrence, exactly; an empty `from` leaves the text as it is (where
// replacestring gives the empty string).
VX_EXPORT char* replace(const char* text, const char* from, const char* to) {
    if (vx::any_null(text, from, to)) return nullptr;
    if (*from == '\0') return vx::text_result(text);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    replace_into(out, text, text, from, length(from), to, length(to), true);
    return out.data();
}

VX_EXPORT char* replacestring(const char* text, const char* search, const char* replacement, const int* all,
                              const int* ignore_case) {
    if (vx::any_null(text, search, replacement, all, ignore_case)) return nullptr;
    return intern_replacestring(text, search, replacement, all, ignore_case, 1);
}

// Always one byte shorter: the byte at pos, or the last one when pos lies
// outside the text.
VX_EXPORT char* strrm(const char* text, const int* pos) {
    if (vx::any_null(text, pos) || *text == '\0') return nullptr;
    std::size_t n = length(text);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    std::size_t drop = *pos >= 0 && static_cast<std::size_t>(*pos) < n ? static_cast<std::size_t>(*pos) : n - 1;
    out.append(text, drop);
    out.append(text + drop + 1, n - drop - 1);
    return out.data();
}

VX_EXPORT char* stripstring(const char* text, const char* set) { return filter_bytes(text, set, false); }
VX_EXPORT char* stripstringhold(const char* text, const char* set) { return filter_bytes(text, set, true); }

// Positions count from 1. The text resumes at k + count; a negative count
// that would reach before the start of the text resumes at its start.
VX_EXPORT char* strstuff(const char* text, const int* start, const int* count, const char* insert) {
    if (vx::any_null(text, start, count, insert)) return nullptr;
    std::size_t n = length(text);
    std::size_t k = vx::str::clamp_to(std::int64_t{*start} - 1, 0, n);
    std::size_t resume = vx::str::clamp_to(static_cast<std::int64_t>(k) + *count, 0, n);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    out.append(text, k);
    out.append(insert);
    out.append(text + resume, n - resume);
    return out.data();
}

VX_EXPORT char* convertsymbols(const char* text, const char* from, const char* to) {
    if (vx::any_null(text, from, to)) return nullptr;
    std::size_t f = length(from);
    if (f > length(to)) return nullptr;
    // Each byte maps through its first place in `from`.
    unsigned char map[256];
    bool mapped[256] = {};
    for (std::size_t k = 0; k < f; ++k) {
        unsigned char c = static_cast<unsigned char>(from[k]);
        if (!mapped[c]) {
            mapped[c] = true;
            map[c] = static_cast<unsigned char>(to[k]);
        }
    }
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    std::size_t n = strnlen(text, vx::kMaxText);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out[i] = static_cast<char>(mapped[c] ? map[c] : c);
    }
    out[n] = '\0';
    return out;
}

// ------------------------------------------------- extracting and quoting

// The whole item "key=value" of a list of double-quoted items; a key matches
// only right after an opening quote.
VX_EXPORT char* stringlistitem(const char* list, const char* key) {
    if (vx::any_null(list, key)) return nullptr;
    std::size_t k = length(key);
    char* probe = static_cast<char*>(std::malloc(k + 3));
    if (probe == nullptr) return nullptr;
    probe[0] = '"';
    std::memcpy(probe + 1, key, k);
    probe[k + 1] = '=';
    probe[k + 2] = '\0';
    const char* hit = std::strstr(list, probe);
    std::free(probe);
    if (hit == nullptr) return nullptr;
    const char* item = hit + 1;
    return vx::text_result(item, std::strcspn(item, "\""));
}

VX_EXPORT char* domainfromemail(const char* address) {
    if (address == nullptr) return nullptr;
    const char* at = std::strchr(address, '@');
    if (at == nullptr) return vx::text_result("", 0);
    const char* b = at + 1;
    const char* e = b + length(b);
    while (e > b && is_space(e[-1])) --e;
    return vx::text_result(b, static_cast<std::size_t>(e - b));
}

// The digits and a leading plus sign, the last n of them masked. A negative
// n masks nothing.
VX_EXPORT char* telefonnr(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    std::size_t kept = 0;  // may pass what the buffer holds
    for (const char* p = text; *p; ++p) {
        if ((*p >= '0' && *p <= '9') || (*p == '+' && kept == 0)) {
            out.push(*p);
            ++kept;
        }
    }
    if (*n > 0) {
        std::size_t mask = static_cast<std::size_t>(*n);
        std::size_t total = std::max(kept, mask);
        std::size_t cap = std::min(total, out.capacity());
        char* d = out.data();
        for (std::size_t j = total - mask; j < cap; ++j) d[j] = '*';
        d[cap] = '\0';
    }
    return out.data();
}

VX_EXPORT char* excelstring(const char* text) { return intern_excelstring(text, 1); }
