// String workers other families use (case tables, replacement, quoting).
#pragma once

#include "vexal/frame.h"

// ISO 8859-1 case tables.
extern const unsigned char StringUpTab[256];
extern const unsigned char StringLoTab[256];

// A copy of `text` mapped through StringUpTab: a result buffer when
// to_result_buffer is non-zero, else a malloc block of exactly strlen+1 bytes
// that the caller frees.
VX_EXPORT char* intern_upper(const char* text, int to_result_buffer);

// Case-insensitive (StringUpTab) comparison of at most n leading bytes.
int strincomp(const char* a, const char* b, int n) noexcept;

// -1 when c is one of the bytes of set, else 0.
VX_EXPORT int findchar(char c, const char* set);

// `text` with the first (all != 0: every) occurrence of `search` replaced,
// compared exactly or (ignore_case != 0) through StringUpTab; an empty search
// text gives the empty text. Memory as for intern_upper; a result buffer is
// cut at 32767 bytes, a malloc block covers the largest possible result
// (strlen(text) + 1 + strlen(text) / strlen(search) * the growth of one
// replacement). Null when that size cannot be had.
VX_EXPORT char* intern_replacestring(const char* text, const char* search, const char* replacement, const int* all,
                                     const int* ignore_case, int to_result_buffer);

// `text` as a double-quoted spreadsheet cell (at most 31997 bytes between the
// quotes); null for a null text. Memory as for intern_upper; a malloc block
// is large enough for the result (at most 32000 bytes).
VX_EXPORT char* intern_excelstring(const char* text, int to_result_buffer);
