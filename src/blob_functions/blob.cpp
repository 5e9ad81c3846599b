// Text blobs as strings: read, cut, measured, compared, searched, split into
// lines and words, and written, always through the engine's BLOBCALLBACK
// record (never as plain memory).
//
// A blob's text is its bytes up to the first NUL, with trailing white space
// (space, tab, LF, VT, FF, CR) cut off by the terminator. The pieces of
// blobmid and its relatives count positions in the stored bytes instead, so a
// piece may show the trailing white space that the text hides.
//
// Limits, chosen so that no input can overrun anything:
//  - a text result holds at most 32767 bytes: longer texts, pieces and lines
//    are cut there (the library-wide rule). blobmid and its relatives take
//    their positions in the whole blob, however long, and cut only the piece;
//  - every request handed to blob_get_segment is between 1 and 65535 bytes
//    and never larger than the free space of the destination;
//  - a text longer than 65535 bytes is written as several segments, never
//    cut;
//  - a reader that returns 0 ends the reading: what was read so far counts.
#include "vexal/blob_functions.h"
#include "vexal/string_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kMaxSegment = 65535;  // a segment length is a 16-bit count

bool is_null(BLOBCALLBACK b) noexcept { return b == nullptr || b->blob_handle == nullptr; }

// White space of the POSIX locale, independent of the server's locale.
bool is_white(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t total_length(BLOBCALLBACK b) noexcept {
    if (is_null(b) || b->blob_total_length <= 0) return 0;
    return static_cast<std::size_t>(b->blob_total_length);
}

struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
using Heap = std::unique_ptr<char, Free>;

// Reads a blob from its start. Reading ends at the blob's total length, when
// the callback returns 0, or when the callback keeps returning empty pieces
// beyond what the blob's empty segments can explain (each empty segment gives
// at most one empty piece), so that no reader can hold us in a loop.
class Reader {
public:
    explicit Reader(BLOBCALLBACK b) noexcept
        : b_(b), left_(total_length(b)),
          empty_budget_(is_null(b) ? 0 : std::max<ISC_LONG>(b->blob_number_segments, 0)) {
        done_ = left_ == 0 || b_->blob_get_segment == nullptr;
    }

    bool done() const noexcept { return done_; }

    // One call of blob_get_segment for at most `cap` bytes; returns the
    // length of the piece (0 for an empty piece or the end).
    std::size_t next(unsigned char* dest, std::size_t cap) noexcept {
        if (done_ || cap == 0) return 0;
        std::size_t want = std::min({cap, left_, kMaxSegment});
        ISC_USHORT got = 0;
        short rc = b_->blob_get_segment(b_->blob_handle, dest, static_cast<ISC_USHORT>(want), &got);
        if (rc == 0) {
            done_ = true;
            return 0;
        }
        std::size_t n = std::min<std::size_t>(got, want);
        if (n == 0 && empty_budget_-- <= 0) done_ = true;
        left_ -= n;
        if (left_ == 0) done_ = true;
        return n;
    }

    // Fills dest with up to cap bytes; returns how many were read.
    std::size_t fill(unsigned char* dest, std::size_t cap) noexcept {
        std::size_t n = 0;
        while (!done_ && n < cap) n += next(dest + n, cap - n);
        return n;
    }

private:
    BLOBCALLBACK b_;
    std::size_t left_;
    ISC_LONG empty_budget_;
    bool done_;
};

// The length of s without its trailing white space.
std::size_t trimmed(const char* s, std::size_t n) noexcept {
    while (n > 0 && is_white(static_cast<unsigned char>(s[n - 1]))) --n;
    return n;
}

// Appends n bytes to a result blob, in segments of at most 65535 bytes; an
// empty text writes one empty segment.
void put_text(BLOBCALLBACK out, const char* s, std::size_t n) noexcept {
    if (is_null(out) || out->blob_put_segment == nullptr) return;
    const auto* p = reinterpret_cast<const ISC_UCHAR*>(s);
    do {
        std::size_t k = std::min(n, kMaxSegment);
        out->blob_put_segment(out->blob_handle, p, static_cast<ISC_USHORT>(k));
        p += k;
        n -= k;
    } while (n > 0);
}

// A string as strblob writes it: without trailing white space.
void put_string(BLOBCALLBACK out, const char* s) noexcept {
    if (s == nullptr) s = "";
    put_text(out, s, trimmed(s, std::strlen(s)));
}

// Copies a blob piece by piece into a result blob, each piece read becoming
// one segment. The request size is the blob's longest segment, so segments
// normally pass whole.
void copy_blob(BLOBCALLBACK in, BLOBCALLBACK out) noexcept {
    Reader r(in);
    if (r.done()) return;
    std::size_t request = kMaxSegment;
    if (in->blob_max_segment > 0) request = std::min<std::size_t>(in->blob_max_segment, kMaxSegment);
    request = std::min(request, total_length(in));
    Heap buf(static_cast<char*>(std::malloc(request)));
    if (!buf) return;
    auto* p = reinterpret_cast<unsigned char*>(buf.get());
    while (!r.done()) {
        std::size_t n = r.next(p, request);
        if (n > 0 || !r.done()) put_text(out, buf.get(), n);
    }
}

// A blob's text in private memory (mode 0) that frees itself.
Heap blob_text(BLOBCALLBACK b) noexcept { return Heap(intern_blobaspchar(b, 0)); }

// The piece of `length` stored bytes from `start` (both already clamped to
// the blob), as blobmid returns it: ended by the text's terminator where the
// piece crosses the trimmed end, by a NUL byte, or by the end of what could be
// read, and cut at 32767 bytes. Only as much of the blob is read as decides
// the piece: up to its end and on to the next byte that is not white space.
char* piece(BLOBCALLBACK b, std::size_t start, std::size_t length) noexcept {
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    std::size_t end = start + std::min(length, vx::kMaxText);
    if (end == start) return out.data();

    std::size_t chunk = std::min(total_length(b), kMaxSegment);
    Heap scratch(static_cast<char*>(std::malloc(chunk)));
    if (!scratch) return out.data();
    auto* s = reinterpret_cast<unsigned char*>(scratch.get());
    char* dest = out.data();

    Reader r(b);
    std::size_t offset = 0;     // bytes read so far
    std::size_t text_end = 0;   // one past the last byte that is not white space
    while (!r.done() && !(offset >= end && text_end >= end)) {
        std::size_t n = r.fill(s, chunk);
        // The part of this chunk that falls into the piece.
        std::size_t lo = std::max(offset, start), hi = std::min(offset + n, end);
        if (lo < hi) std::memcpy(dest + (lo - start), s + (lo - offset), hi - lo);
        for (std::size_t i = n; i > 0; --i)
            if (!is_white(s[i - 1])) {
                text_end = offset + i;
                break;
            }
        offset += n;
    }
    std::size_t stop = std::min(end, offset);
    if (text_end >= start && text_end < stop) stop = text_end;
    std::size_t n = stop > start ? strnlen(dest, stop - start) : 0;
    dest[n] = '\0';
    return dest;
}

// blobmid's clamping of start and length to the blob's total length.
char* blob_mid(BLOBCALLBACK b, std::int64_t start, std::int64_t length) noexcept {
    auto t = static_cast<std::int64_t>(total_length(b));
    if (length < 0) length = 0;
    start = std::clamp<std::int64_t>(start, 0, t);
    if (start + length > t) length = t - start;
    return piece(b, static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

// Line feeds found with memchr, which scans many bytes at a time: a blob of
// 1 MiB is counted in a fraction of the time of a byte-by-byte loop.
std::size_t count_lines(const char* s) noexcept {
    std::size_t n = 0, len = std::strlen(s);
    for (const char *p = s, *end = s + len; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));) {
        ++n;
        ++p;
    }
    if (len > 0 && s[len - 1] != '\n') ++n;
    return n;
}

std::size_t count_words(const char* s) noexcept {
    std::size_t n = 0;
    bool in_word = false;
    for (; *s; ++s) {
        bool sep = *s == ' ' || *s == '\n' || *s == '\t';
        if (!sep && !in_word) ++n;
        in_word = !sep;
    }
    return n;
}

// Byte-wise comparison with unsigned bytes: the difference of the first pair
// that differs.
int compare_bytes(const char* a, const char* b) noexcept {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) ++x, ++y;
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int to_int(std::size_t n) noexcept { return static_cast<int>(std::min<std::size_t>(n, INT32_MAX)); }

// The 0-based offset of pattern in the blob's text, -1 when absent; -2 when
// the text cannot be had.
std::int64_t find_in_blob(BLOBCALLBACK b, const char* pattern, bool ignore_case) noexcept {
    Heap text = blob_text(b);
    if (!text) return -2;
    if (!ignore_case) {
        const char* hit = std::strstr(text.get(), pattern);
        return hit ? hit - text.get() : -1;
    }
    Heap up_text(intern_upper(text.get(), 0));
    text.reset();
    Heap up_pattern(intern_upper(pattern, 0));
    if (!up_text || !up_pattern) return -2;
    const char* hit = std::strstr(up_text.get(), up_pattern.get());
    return hit ? hit - up_text.get() : -1;
}

}  // namespace

// ------------------------------------------------------------- the worker

VX_EXPORT char* intern_blobaspchar(BLOBCALLBACK blob, int mode) {
    std::size_t cap = total_length(blob);
    if (mode == 1) cap = std::min(cap, vx::kMaxText);
    char* p = mode == 1 ? static_cast<char*>(vx::result_buffer()) : static_cast<char*>(std::malloc(cap + 1));
    if (p == nullptr) return nullptr;
    std::memset(p, 0, cap + 1);
    Reader r(blob);
    std::size_t n = r.fill(reinterpret_cast<unsigned char*>(p), cap);
    // The bytes behind the terminator stay as read.
    p[trimmed(p, n)] = '\0';
    return p;
}

// ------------------------------------------------------------ whole texts

VX_EXPORT char* blobaspchar(BLOBCALLBACK blob) {
    if (is_null(blob)) return nullptr;
    return intern_blobaspchar(blob, 1);
}

VX_EXPORT char* excelblob(BLOBCALLBACK blob) {
    if (is_null(blob)) return nullptr;
    Heap text = blob_text(blob);
    return text ? intern_excelstring(text.get(), 1) : nullptr;
}

// ------------------------------------------------------------------ pieces

VX_EXPORT char* blobmid(BLOBCALLBACK blob, const int* start, const int* length) {
    if (is_null(blob) || vx::any_null(start, length)) return nullptr;
    return blob_mid(blob, *start, *length);
}

VX_EXPORT char* r_blobmid(BLOBCALLBACK blob, const int* start, const int* length) {
    if (is_null(blob) || vx::any_null(start, length)) return nullptr;
    return blob_mid(blob, std::int64_t{*start} - 1, *length);
}

VX_EXPORT char* blobleft(BLOBCALLBACK blob, const int* n) {
    if (is_null(blob) || n == nullptr) return nullptr;
    return blob_mid(blob, 0, *n);
}

VX_EXPORT char* blobright(BLOBCALLBACK blob, const int* n) {
    if (is_null(blob) || n == nullptr) return nullptr;
    return blob_mid(blob, static_cast<std::int64_t>(total_length(blob)) - *n, *n);
}

// ------------------------------------------------------------ the record

VX_EXPORT int* blobsize(BLOBCALLBACK blob) {
    return is_null(blob) ? nullptr : vx::int_result(blob->blob_total_length);
}

VX_EXPORT int* blobmaxsegmentlength(BLOBCALLBACK blob) {
    return is_null(blob) ? nullptr : vx::int_result(blob->blob_max_segment);
}

VX_EXPORT int* blobsegmentcount(BLOBCALLBACK blob) {
    return is_null(blob) ? nullptr : vx::int_result(blob->blob_number_segments);
}

// ---------------------------------------------------------- blob results
// These always return their result blob; NULL inputs count as empty.

VX_EXPORT BLOBCALLBACK strblob(const char* text, BLOBCALLBACK result) {
    put_string(result, text);
    return result;
}

VX_EXPORT BLOBCALLBACK blobcat(BLOBCALLBACK first, BLOBCALLBACK second, BLOBCALLBACK result) {
    copy_blob(first, result);
    put_text(result, "\r\n", 2);
    copy_blob(second, result);
    return result;
}

VX_EXPORT BLOBCALLBACK blobcatstr(BLOBCALLBACK blob, const char* text, BLOBCALLBACK result) {
    copy_blob(blob, result);
    put_text(result, "\r\n", 2);
    put_string(result, text);
    return result;
}

// A NULL search text, replacement or switch leaves nothing to replace: the
// result holds the blob's text unchanged (rather than nothing), so that a
// missing parameter never loses the user's data.
VX_EXPORT BLOBCALLBACK blobreplacestring(BLOBCALLBACK blob, const char* search, const char* replacement,
                                         const int* all, const int* ignore_case, BLOBCALLBACK result) {
    Heap text = blob_text(blob);
    if (!text) return result;
    if (vx::any_null(search, replacement, all, ignore_case)) {
        put_string(result, text.get());
        return result;
    }
    Heap replaced(intern_replacestring(text.get(), search, replacement, all, ignore_case, 0));
    text.reset();
    if (replaced) put_string(result, replaced.get());
    return result;
}

// ------------------------------------------------------- lines and words

// The n-th line (n of 1 or less: the first), without its line feed and a
// carriage return before it; the empty string beyond the last line.
VX_EXPORT char* blobline(BLOBCALLBACK blob, const int* n) {
    if (is_null(blob) || n == nullptr) return nullptr;
    Heap text = blob_text(blob);
    if (!text) return nullptr;
    const char* s = text.get();
    for (int k = *n; k > 1 && s; --k) {
        s = std::strchr(s, '\n');
        if (s) ++s;
    }
    if (!s) return vx::text_result("", 0);
    const char* lf = std::strchr(s, '\n');
    std::size_t len = lf ? static_cast<std::size_t>(lf - s) : std::strlen(s);
    if (len > 0 && s[len - 1] == '\r') --len;
    return vx::text_result(s, len);
}

VX_EXPORT int* bloblinecount(BLOBCALLBACK blob) {
    if (is_null(blob)) return nullptr;
    Heap text = blob_text(blob);
    return text ? vx::int_result(to_int(count_lines(text.get()))) : nullptr;
}

VX_EXPORT int* blobwordcount(BLOBCALLBACK blob) {
    if (is_null(blob)) return nullptr;
    Heap text = blob_text(blob);
    return text ? vx::int_result(to_int(count_words(text.get()))) : nullptr;
}

// ------------------------------------------------------------ comparison

VX_EXPORT int* blobcompare(BLOBCALLBACK first, BLOBCALLBACK second) {
    if (is_null(first) || is_null(second)) return nullptr;
    Heap a = blob_text(first), b = blob_text(second);
    if (!a || !b) return nullptr;
    return vx::int_result(std::strcmp(a.get(), b.get()) == 0 ? 1 : 0);
}

// The second text ordered against the first.
VX_EXPORT int* b_strcmp(BLOBCALLBACK first, BLOBCALLBACK second) {
    if (is_null(first) || is_null(second)) return nullptr;
    Heap a = blob_text(first), b = blob_text(second);
    if (!a || !b) return nullptr;
    return vx::int_result(compare_bytes(b.get(), a.get()));
}

// ------------------------------------------------------------- searching

VX_EXPORT int* blobsubstr(BLOBCALLBACK blob, const char* pattern) {
    if (is_null(blob) || pattern == nullptr) return nullptr;
    std::int64_t at = find_in_blob(blob, pattern, false);
    return at < -1 ? nullptr : vx::int_result(static_cast<int>(at));
}

VX_EXPORT int* b_strpos(const char* pattern, BLOBCALLBACK blob) {
    if (is_null(blob) || pattern == nullptr) return nullptr;
    std::int64_t at = find_in_blob(blob, pattern, false);
    return at < -1 ? nullptr : vx::int_result(static_cast<int>(at + 1));
}

VX_EXPORT int* b_textpos(const char* pattern, BLOBCALLBACK blob) {
    if (is_null(blob) || pattern == nullptr) return nullptr;
    std::int64_t at = find_in_blob(blob, pattern, true);
    return at < -1 ? nullptr : vx::int_result(static_cast<int>(at + 1));
}
