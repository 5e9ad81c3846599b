// Phonetic keys for duplicate search: a four-digit Soundex variant, a German
// key built from substitution tables (Müller and Mueller, Meyer and Maier,
// Schmidt and Schmitt agree), and an upper-case ASCII key with the Latin-1
// letters folded to their base letters.
//
// Every key is computed in place in its result buffer; none is longer than
// its (cut) input, except keyup, which is bounded by its maximum and the
// buffer.
#include "text.h"
#include "vexal/string_functions.h"

#include <cctype>

namespace {

// Soundex codes of the letters a to z (either case); '\0' for no code.
constexpr char kSoundexCode[] = "01230120022455012623010202";

char soundex_code(unsigned char b) {
    int c = b | 0x20;
    if (c < 'a' || c > 'z') return '\0';
    char d = kSoundexCode[c - 'a'];
    return d == '0' ? '\0' : d;
}

}  // namespace

// The first byte as it is (upper-cased), then the first four codes that
// differ from the byte written before them. Vowels never separate equal
// codes, and the first letter's own code does not suppress the first digit.
VX_EXPORT char* soundex(const char* name) {
    if (name == nullptr) return nullptr;
    char key[6] = " 0000";
    if (name[0] != '\0') {
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        int written = 0;
        for (const char* p = name + 1; *p && written < 4; ++p) {
            char code = soundex_code(static_cast<unsigned char>(*p));
            if (code != '\0' && code != key[written]) key[++written] = code;
        }
    }
    return vx::text_result(key, 5);
}

// ------------------------------------------------------------- gsoundex
// The six constant texts of the German key, in ISO 8859-1.

const char* const GueltigeZeichen2 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC4\xD6\xDC";
const char* const TabGruppenVon = "SCSZCZTZTSDSKSQUPFPHUEAEOEEIEYEUAUOU";
const char* const TabGruppenNach = "C C C C C C X KVV V Y E \xD6 AYAYOYA@@ ";
const char* const TabErsVon = "ZKGQ\xC4\xDCIJ\xDF" "FWPT@\xC1\xC0\xC8\xC9\xDA\xD9\xD2\xD3\xCD\xCC";
const char* const TabErsNach = "CCCCEYYYSVVBDUAAEEUUOOYY";
const char* const GueltigeZeichen1 = "ABCDLMNORSUVWXY\xD6";

namespace {

// Keeps the bytes of s[0..n) contained in `set`; returns the new length.
std::size_t keep_only(char* s, std::size_t n, const char* set) {
    vx::str::ByteSet in(set);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (in(s[i])) s[k++] = s[i];
    return k;
}

// The replacement pair of (a, b) among the 18 pairs, or nullptr. The
// pairs sit at even offsets only: "CZ" must not match the "SC"+"SZ" seam.
const char* group_of(char a, char b) {
    for (std::size_t k = 0; TabGruppenVon[k] != '\0'; k += 2)
        if (TabGruppenVon[k] == a && TabGruppenVon[k + 1] == b) return TabGruppenNach + k;
    return nullptr;
}

}  // namespace

VX_EXPORT char* gsoundex(const char* name) {
    if (name == nullptr) return nullptr;
    char* key = intern_upper(name, 1);
    if (key == nullptr) return nullptr;
    std::size_t n = keep_only(key, std::strlen(key), GueltigeZeichen2);
    // Pairs: a replaced pair's second byte may start the next pair only as
    // its replacement (a placeholder space or @ never matches).
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (const char* to = group_of(key[i], key[i + 1])) {
            key[i] = to[0];
            key[i + 1] = to[1];
        }
    }
    // Single bytes.
    unsigned char single[256];
    for (int c = 0; c < 256; ++c) single[c] = static_cast<unsigned char>(c);
    for (std::size_t k = 0; TabErsVon[k] != '\0'; ++k)
        single[static_cast<unsigned char>(TabErsVon[k])] = static_cast<unsigned char>(TabErsNach[k]);
    for (std::size_t i = 0; i < n; ++i) key[i] = static_cast<char>(single[static_cast<unsigned char>(key[i])]);
    n = keep_only(key, n, GueltigeZeichen1);
    // Runs of one byte collapse.
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (k == 0 || key[k - 1] != key[i]) key[k++] = key[i];
    key[k] = '\0';
    return key;
}

// --------------------------------------------------------------- keyup

namespace {

// The folding of the Latin-1 capitals 0xC0 to 0xDF (after StringUpTab):
// one or two ASCII letters, or nothing for × and Þ.
constexpr const char* kFold[32] = {
    "A", "A", "A", "A", "A", "A", "AE", "C",  // À Á Â Ã Ä Å Æ Ç
    "E", "E", "E", "E", "I", "I", "I",  "I",  // È É Ê Ë Ì Í Î Ï
    "D", "N", "O", "O", "O", "O", "O",  "",   // Ð Ñ Ò Ó Ô Õ Ö ×
    "OE", "U", "U", "U", "U", "Y", "",  "SS", // Ø Ù Ú Û Ü Ý Þ ß
};

}  // namespace

VX_EXPORT char* keyup(const char* text, const int* maximum) {
    if (vx::any_null(text, maximum)) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    std::size_t limit = vx::str::clamp_to(*maximum, 0, out.capacity());
    for (const char* p = text; *p && out.size() < limit; ++p) {
        unsigned char b = StringUpTab[static_cast<unsigned char>(*p)];
        if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
            out.push(static_cast<char>(b));
        } else if (b >= 0xC0 && b <= 0xDF) {
            const char* f = kFold[b - 0xC0];
            // The second byte of a two-byte folding only where it still fits.
            out.append(f, std::min(std::strlen(f), limit - out.size()));
        }
    }
    return out.data();
}
