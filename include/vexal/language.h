// Language codes and the name tables (weekdays, months, digit words).
#pragma once

#include "vexal/frame.h"

// "uk-de-fr-...-w2-": 29 two-letter codes, each followed by '-'; code k starts at 3k.
VX_EXPORT const char* const LANG_INDEX;

// Language code to language index 0..28 ("us" is 0), or -1. Reads at most
// the first two bytes.
VX_EXPORT int decode_language(const char* code);

// The default language code of the process, read once from LC_ALL, LC_TIME,
// LANG; at most two characters. Owned by the library.
VX_EXPORT const char* intern_getlang(void);

// The name tables, stored as ISO 8859-1 bytes (the Breton apostrophe is the
// Windows-1252 byte 0x92, so their texts are declared WIN1252 to SQL).
// DOW and DOWSHORT: entry 7*k + d, d = 0 (Sunday) .. 6. MONTH: 12*k + m.
// NUM: row 0 the characters "0".."9" and "."; row k+1 (entry 11*(k+1) + i)
// the words of language k for digit i (0..9) and the separator (10).
// Each name is a constant array of 203, 348 or 330 pointers (built from
// per-language rows at compile time, hence the references).
extern const char* const (&DOW)[203];
extern const char* const (&DOWSHORT)[203];
extern const char* const (&MONTH)[348];
extern const char* const (&NUM)[330];

namespace vx {
inline constexpr int kLanguages = 29;
inline constexpr const char* kUnknownLanguage = "???";
}  // namespace vx
