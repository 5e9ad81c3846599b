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
//  - a reader that returns 0 ends the reading: what was read so far counts;
//  - no function holds a blob's whole text: the text functions read through
//    a working area of at most 64 KiB (see "texts read in pieces"), the
//    white space that blobreplacestring holds back (of the text read and of
//    the result) takes another 64 KiB for each, the rest going to a
//    temporary file (see WhiteRuns), and intern_blobaspchar alone, whose
//    contract is the whole text, allocates by the blob's length.
#include "vexal/blob_functions.h"
#include "vexal/string_functions.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// The piece size copy_blob reads `in` with: the blob's longest segment, so
// segments normally pass whole; 0 for a blob with nothing to read.
std::size_t copy_request(BLOBCALLBACK in) noexcept {
    if (Reader(in).done()) return 0;
    std::size_t request = kMaxSegment;
    if (in->blob_max_segment > 0) request = std::min<std::size_t>(in->blob_max_segment, kMaxSegment);
    return std::min(request, total_length(in));
}

// A buffer for copy_blob of each of the blobs, taken before anything is
// written: a result blob is written as it goes and cannot be taken back,
// so without memory nothing of it is written at all. False when none could
// be had.
bool copy_buffer(Heap& buf, std::initializer_list<BLOBCALLBACK> blobs) noexcept {
    std::size_t need = 0;
    for (BLOBCALLBACK b : blobs) need = std::max(need, copy_request(b));
    if (need == 0) return true;
    buf.reset(static_cast<char*>(std::malloc(need)));
    return buf != nullptr;
}

// Copies a blob piece by piece into a result blob, each piece read becoming
// one segment, through `buf` (copy_buffer's).
void copy_blob(BLOBCALLBACK in, BLOBCALLBACK out, const Heap& buf) noexcept {
    Reader r(in);
    if (r.done()) return;
    const std::size_t request = copy_request(in);
    auto* p = reinterpret_cast<unsigned char*>(buf.get());
    while (!r.done()) {
        std::size_t n = r.next(p, request);
        if (n > 0 || !r.done()) put_text(out, buf.get(), n);
    }
}

// The piece of `length` stored bytes from `start` (both already clamped to
// the blob), as blobmid returns it: ended by the text's terminator where the
// piece crosses the trimmed end, by a NUL byte, or by the end of what could be
// read, and cut at 32767 bytes. Only as much of the blob is read as decides
// the piece: up to its end and on to the next byte that is not white space.
// Without memory for the reading (taken first: a result buffer, once had,
// can only be returned) the piece is SQL NULL, not an empty text.
char* piece(BLOBCALLBACK b, std::size_t start, std::size_t length) noexcept {
    std::size_t end = start + std::min(length, vx::kMaxText);
    std::size_t chunk = std::min(total_length(b), kMaxSegment);
    Heap scratch;
    if (end > start) {
        scratch.reset(static_cast<char*>(std::malloc(chunk)));
        if (!scratch) return nullptr;
    }
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    if (end == start) return out.data();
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

// ------------------------------------------------------ texts read in pieces
// The text functions never hold a blob's whole text: they read it through a
// working area of at most 64 KiB and see it piece by piece. A text ends at
// its first NUL byte or at its last byte that is not white space, and the
// latter is only known once the blob has been read on: so a run of white
// space is handed over as `white` (it belongs to the text only if something
// else follows), everything up to a byte that is not white space, or up to a
// NUL, as `text` (these bytes, and every `white` run before them, are text).
// A consumer answers false from either call once its answer is known, and
// reading stops there.

constexpr std::size_t kArea = 65535;  // the working area: one request's worth

int to_int(std::size_t n) noexcept { return static_cast<int>(std::min<std::size_t>(n, INT32_MAX)); }

std::size_t area_size(BLOBCALLBACK b) noexcept { return std::max<std::size_t>(1, std::min(total_length(b), kArea)); }

unsigned char* area(Heap& h, std::size_t n) noexcept {
    h.reset(static_cast<char*>(std::malloc(n)));
    return reinterpret_cast<unsigned char*>(h.get());
}

// The length of p[0..n) up to and including its last byte that is not white
// space.
std::size_t last_text(const unsigned char* p, std::size_t n) noexcept {
    return trimmed(reinterpret_cast<const char*>(p), n);
}

// Reads the blob's text into `c`; false when no working area could be had.
template <class Consumer>
bool scan_text(BLOBCALLBACK b, Consumer& c) noexcept {
    Reader r(b);
    if (r.done()) return true;
    std::size_t cap = area_size(b);
    Heap h;
    unsigned char* buf = area(h, cap);
    if (buf == nullptr) return false;
    while (!r.done()) {
        std::size_t n = r.fill(buf, cap);
        if (const void* nul = std::memchr(buf, 0, n)) {
            c.text(buf, static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buf));
            return true;
        }
        std::size_t k = last_text(buf, n);
        if (k > 0 && !c.text(buf, k)) return true;
        if (k < n && !c.white(buf + k, n - k)) return true;
    }
    return true;
}

// Lines: line feeds, plus one for a text that does not end in one.
struct LineState {
    std::size_t feeds = 0, length = 0;
    unsigned char last = 0;
    void add(const unsigned char* p, std::size_t n) noexcept {
        for (const unsigned char *q = p, *end = p + n;
             (q = static_cast<const unsigned char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q))));
             ++q)
            ++feeds;
        if (n > 0) last = p[n - 1], length += n;
    }
    std::size_t count() const noexcept { return feeds + (length > 0 && last != '\n' ? 1 : 0); }
};

// Words: runs of bytes other than space, line feed and tab (a carriage return
// belongs to a word).
struct WordState {
    std::size_t words = 0;
    bool in_word = false;
    void add(const unsigned char* p, std::size_t n) noexcept {
        for (std::size_t i = 0; i < n; ++i) {
            bool sep = p[i] == ' ' || p[i] == '\n' || p[i] == '\t';
            if (!sep && !in_word) ++words;
            in_word = !sep;
        }
    }
    std::size_t count() const noexcept { return words; }
};

// A count whose answer is the count as of the end of the last text call:
// white space at the end belongs to no text.
template <class State>
struct Counter {
    State now, in_text;
    bool white(const unsigned char* p, std::size_t n) noexcept {
        now.add(p, n);
        return true;
    }
    bool text(const unsigned char* p, std::size_t n) noexcept {
        now.add(p, n);
        in_text = now;
        return true;
    }
};

template <class State>
int* count_in_blob(BLOBCALLBACK b) noexcept {
    Counter<State> c;
    if (!scan_text(b, c)) return nullptr;
    return vx::int_result(to_int(c.in_text.count()));
}

// The n-th line (n of 1 or less: the first): n - 1 line feeds are passed,
// then the line is kept up to its line feed (the first 32767 bytes of it).
// The answer is known at the first text after that line feed, or when a
// text ends inside the line.
class LineFinder {
public:
    explicit LineFinder(int n) noexcept : skip_(n > 1 ? static_cast<std::size_t>(n) - 1 : 0) {}
    bool ok() const noexcept { return line_.ok(); }
    bool white(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        return true;
    }
    bool text(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        if (skip_ == 0) in_text_ = length_;
        return !ended_;
    }
    // The line without a carriage return before its end.
    char* result() noexcept {
        std::size_t n = in_text_;
        if (n > vx::kMaxText)
            n = vx::kMaxText;
        else if (n > 0 && line_.data()[n - 1] == '\r')
            --n;
        line_.data()[n] = '\0';
        return line_.data();
    }

private:
    void add(const unsigned char* p, std::size_t n) noexcept {
        const unsigned char* end = p + n;
        while (skip_ > 0 && p < end) {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', end - p));
            if (lf == nullptr) return;
            p = lf + 1;
            --skip_;
        }
        if (skip_ > 0 || ended_ || p == end) return;
        const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', end - p));
        std::size_t k = lf ? static_cast<std::size_t>(lf - p) : static_cast<std::size_t>(end - p);
        line_.append(reinterpret_cast<const char*>(p), k);
        length_ += k;
        ended_ = lf != nullptr;
    }

    std::size_t skip_;
    vx::TextResult line_;
    std::size_t length_ = 0;   // the line's length so far (beyond what is kept)
    std::size_t in_text_ = 0;  // how much of it is known to be text
    bool ended_ = false;       // its line feed has been read
};

// The first occurrence of a pattern: found in a window of the bytes read so
// far (the last m - 1 bytes before each new piece, so that a match across
// pieces is seen), and the answer once a text call shows that its last byte
// is text. Letter case is ignored through StringUpTab when asked.
class Finder {
public:
    Finder(const unsigned char* pattern, std::size_t m, std::size_t piece, bool ignore_case) noexcept
        : pattern_(pattern), m_(m), upper_(ignore_case) {
        window_ = area(heap_, m - 1 + piece);
    }
    bool ok() const noexcept { return window_ != nullptr; }
    bool white(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        return true;
    }
    bool text(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        if (found_ >= 0) answer_ = found_;
        return answer_ < 0;
    }
    std::int64_t answer() const noexcept { return answer_; }

private:
    void add(const unsigned char* p, std::size_t n) noexcept {
        if (found_ >= 0 || n == 0) return;
        unsigned char* w = window_ + kept_;
        if (upper_)
            for (std::size_t i = 0; i < n; ++i) w[i] = StringUpTab[p[i]];
        else
            std::memcpy(w, p, n);
        std::size_t len = kept_ + n;
        if (const void* hit = memmem(window_, len, pattern_, m_)) {
            found_ = static_cast<std::int64_t>(start_ + static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - window_));
            return;
        }
        std::size_t keep = std::min(m_ - 1, len);
        std::memmove(window_, window_ + len - keep, keep);
        start_ += len - keep;
        kept_ = keep;
    }

    const unsigned char* pattern_;
    std::size_t m_;
    bool upper_;
    Heap heap_;
    unsigned char* window_;
    std::size_t kept_ = 0, start_ = 0;  // bytes in the window, and the offset of its first
    std::int64_t found_ = -1, answer_ = -1;
};

// The 0-based offset of pattern in the blob's text, -1 when absent; -2 when
// no working area could be had.
std::int64_t find_in_blob(BLOBCALLBACK b, const char* pattern, bool ignore_case) noexcept {
    std::size_t m = std::strlen(pattern);
    if (m == 0) return 0;  // an empty pattern is found at the first byte
    Heap upper;
    if (ignore_case) {
        upper.reset(intern_upper(pattern, 0));
        if (!upper) return -2;
        pattern = upper.get();
    }
    Finder f(reinterpret_cast<const unsigned char*>(pattern), m, area_size(b), ignore_case);
    if (!f.ok() || !scan_text(b, f)) return -2;
    return f.answer();
}

// -------------------------------------------------- two texts side by side

// One blob's bytes with one byte of look-ahead.
class Cursor {
public:
    explicit Cursor(BLOBCALLBACK b) noexcept : r_(b), cap_(area_size(b)) { buf_ = area(heap_, cap_); }
    bool ok() const noexcept { return buf_ != nullptr; }
    // At least one byte is available; false at the end of what can be read.
    bool more() noexcept {
        if (pos_ < len_) return true;
        if (r_.done()) return false;
        pos_ = 0;
        len_ = r_.fill(buf_, cap_);
        return len_ > 0;
    }
    const unsigned char* at() const noexcept { return buf_ + pos_; }
    std::size_t available() const noexcept { return len_ - pos_; }
    void skip(std::size_t n) noexcept { pos_ += n; }
    // Moves to the next byte that is not white space (a NUL among them);
    // false when only white space follows.
    bool past_white() noexcept {
        while (more()) {
            for (; pos_ < len_; ++pos_)
                if (!is_white(buf_[pos_])) return true;
        }
        return false;
    }

private:
    Reader r_;
    std::size_t cap_;
    Heap heap_;
    unsigned char* buf_;
    std::size_t pos_ = 0, len_ = 0;
};

// The texts of x and y compared as strcmp compares them, without holding
// either: the difference of the first pair of bytes that differ, a text's
// end counting as 0. -1000 when no working area could be had (no byte
// difference is that large).
constexpr int kNoArea = -1000;

int compare_texts(BLOBCALLBACK bx, BLOBCALLBACK by) noexcept {
    Cursor x(bx), y(by);
    if (!x.ok() || !y.ok()) return kNoArea;
    // The white space at the end of the bytes both have in common: the text
    // of one that has nothing else after them ends where it begins.
    bool run = false;
    unsigned char run_first = 0;
    while (x.more() && y.more()) {
        std::size_t n = std::min(x.available(), y.available());
        const unsigned char *a = x.at(), *b = y.at();
        std::size_t i = std::memcmp(a, b, n) == 0 ? n : static_cast<std::size_t>(std::mismatch(a, a + n, b).first - a);
        if (std::memchr(a, 0, i) != nullptr) return 0;  // both end at the same NUL
        std::size_t k = last_text(a, i);
        if (k < i && (k > 0 || !run)) run_first = a[k];
        if (k < i) run = true;
        else if (i > 0) run = false;
        x.skip(i);
        y.skip(i);
        if (i < n) break;
    }
    // Where a text ends, counted from the point d where the bytes part: at
    // the start of the white run (w), at d, or later (the text goes on).
    enum End { at_w, at_d, later };
    auto end_of = [&](Cursor& c, unsigned char& byte) noexcept {
        if (!c.more()) return run ? at_w : at_d;
        byte = *c.at();
        if (byte == 0) return at_d;
        if (!is_white(byte) || c.past_white()) return later;
        return run ? at_w : at_d;
    };
    unsigned char xd = 0, yd = 0;
    End ex = end_of(x, xd), ey = end_of(y, yd);
    if (ex == later && ey == later) return int{xd} - int{yd};
    if (ex == ey) return 0;
    End k = std::min(ex, ey);
    auto byte_at = [&](End e, unsigned char d) noexcept { return k < e ? (k == at_w ? run_first : d) : 0; };
    return int{byte_at(ex, xd)} - int{byte_at(ey, yd)};
}

// --------------------------------------------------------- writing a text

// White space held back until it is known to belong to a text, in a fixed
// working area whatever its length, as tokens of one byte per run: the
// run's byte as an index into the six white-space values (the top 3 bits)
// and its length 1..31 (the low 5 bits); a length field of 0 means that the
// length follows as an unsigned LEB128 number, and kind 7 that the byte
// itself follows (any other byte, so that the class holds any input). A
// long run takes a few bytes, white space alternating between kinds one per
// byte. A full area is appended to a temporary file of the object's own,
// made on first need and never visible by name; where no file can be made
// or written (an unwritable folder, a full disk), the area grows in memory
// instead. Each object is one call's own: nothing is shared.
class WhiteRuns {
public:
    static constexpr std::size_t kPiece = 256;  // what drain hands over at most at once

    WhiteRuns() noexcept = default;
    WhiteRuns(const WhiteRuns&) = delete;
    WhiteRuns& operator=(const WhiteRuns&) = delete;
    ~WhiteRuns() {
        std::free(area_);
        if (fd_ >= 0) ::close(fd_);
    }

    // Holds p[0..n); returns how many bytes were taken, fewer than n only
    // when neither the file nor memory can take more (the bytes taken are
    // held, in order, before the rest).
    std::size_t add(const unsigned char* p, std::size_t n) noexcept {
        for (std::size_t i = 0; i < n;) {
            if (open_ > 0 && p[i] == byte_) {
                std::size_t j = i + 1;
                while (j < n && p[j] == byte_) ++j;
                open_ += j - i;
                i = j;
                continue;
            }
            if (open_ > 0 && !close_run()) return i;
            byte_ = p[i++];
            open_ = 1;
        }
        return n;
    }

    // Hands every held byte to f in order, in pieces of at most kPiece
    // bytes, and forgets them.
    template <class F>
    void drain(F&& f) noexcept {
        if (open_ == 0 && used_ == 0 && file_size_ == 0) return;
        Decoder d;
        unsigned char piece[kPiece];
        std::size_t k = 0;
        auto emit = [&](unsigned char c, std::size_t count) noexcept {
            while (count > 0) {
                std::size_t m = std::min(count, kPiece - k);
                std::memset(piece + k, c, m);
                k += m, count -= m;
                if (k == kPiece) f(piece, k), k = 0;
            }
        };
        if (file_size_ > 0) {
            unsigned char chunk[4096];
            for (std::size_t at = 0; at < file_size_;) {
                std::size_t want = std::min(sizeof chunk, file_size_ - at);
                ssize_t got = ::pread(fd_, chunk, want, static_cast<off_t>(at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;  // the file cannot be read back: what it held is lost
                d.decode(chunk, static_cast<std::size_t>(got), emit);
                at += static_cast<std::size_t>(got);
            }
            // The file is kept, emptied, for the white space that follows.
            // (Should truncating fail, the stale tokens lie beyond
            // file_size_ and are never read.)
            while (::ftruncate(fd_, 0) != 0 && errno == EINTR) continue;
            file_size_ = 0;
        }
        d = Decoder{};
        d.decode(area_, used_, emit);
        if (open_ > 0) emit(byte_, open_);
        if (k > 0) f(piece, k);
        used_ = 0;
        open_ = 0;
    }

private:
    static constexpr std::size_t kAreaSize = 65536;
    static constexpr std::size_t kMaxToken = 1 + 10 + 1;  // head, 64-bit length, byte
    static constexpr unsigned char kOther = 7;
    static constexpr unsigned char kWhite[6] = {' ', '\t', '\n', '\v', '\f', '\r'};

    static unsigned char kind_of(unsigned char c) noexcept {
        for (unsigned char k = 0; k < 6; ++k)
            if (kWhite[k] == c) return k;
        return kOther;
    }

    // Reads tokens as they come, a token split across calls included.
    struct Decoder {
        enum { head, length, other } state = head;
        unsigned char kind = 0;
        std::size_t count = 0;
        unsigned shift = 0;
        template <class Emit>
        void decode(const unsigned char* p, std::size_t n, Emit& emit) noexcept {
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char c = p[i];
                if (state == head) {
                    kind = static_cast<unsigned char>(c >> 5);
                    count = c & 31u;
                    shift = 0;
                    if (count == 0) {
                        state = length;
                        continue;
                    }
                } else if (state == length) {
                    if (shift < 64) count |= static_cast<std::size_t>(c & 0x7Fu) << shift;
                    shift += 7;
                    if (c & 0x80u) continue;
                } else {
                    emit(c, count);
                    state = head;
                    continue;
                }
                if (kind == kOther) {
                    state = other;
                } else {
                    if (kind < 6) emit(kWhite[kind], count);
                    state = head;
                }
            }
        }
    };

    // Writes the open run as a token into the area; false when there is no
    // room for it in the area, the file or memory.
    bool close_run() noexcept {
        if (!room()) return false;
        unsigned char kind = kind_of(byte_);
        unsigned char* q = area_ + used_;
        std::size_t n = open_;
        if (n <= 31) {
            *q++ = static_cast<unsigned char>(kind << 5 | n);
        } else {
            *q++ = static_cast<unsigned char>(kind << 5);
            for (; n >= 0x80; n >>= 7) *q++ = static_cast<unsigned char>((n & 0x7F) | 0x80);
            *q++ = static_cast<unsigned char>(n);
        }
        if (kind == kOther) *q++ = byte_;
        used_ = static_cast<std::size_t>(q - area_);
        open_ = 0;
        return true;
    }

    // Room for one token in the area: made at first need, emptied into the
    // file when full, or grown where the file fails.
    bool room() noexcept {
        if (area_ == nullptr) {
            area_ = static_cast<unsigned char*>(std::malloc(kAreaSize));
            if (area_ == nullptr) return false;
            capacity_ = kAreaSize;
        }
        if (capacity_ - used_ >= kMaxToken) return true;
        if (spill()) return true;
        std::size_t more = capacity_ * 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(area_, more));
        if (grown == nullptr) return false;
        area_ = grown, capacity_ = more;
        return true;
    }

    // Appends the area to the file; false (once and for all) when the file
    // cannot be made or written.
    bool spill() noexcept {
        if (no_file_) return false;
        if (fd_ < 0) fd_ = private_file();
        if (fd_ < 0 || !write_all(fd_, area_, used_, file_size_)) {
            no_file_ = true;
            return false;
        }
        file_size_ += used_;
        used_ = 0;
        return true;
    }

    // Writes p[0..n) at offset `at`, through short writes and signals.
    static bool write_all(int fd, const unsigned char* p, std::size_t n, std::size_t at) noexcept {
        while (n > 0) {
            ssize_t k = ::pwrite(fd, p, n, static_cast<off_t>(at));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k, n -= static_cast<std::size_t>(k), at += static_cast<std::size_t>(k);
        }
        return true;
    }

    // A file that only this descriptor reaches: unnamed where the file
    // system can (O_TMPFILE), else made under a unique name and unlinked
    // at once. It lies in TMPDIR when that is an absolute path (the
    // server's own choice of a scratch folder), else in /tmp. -1 when none
    // can be made.
    static int private_file() noexcept {
        const char* dir = std::getenv("TMPDIR");
        if (dir == nullptr || dir[0] != '/') dir = "/tmp";
#ifdef O_TMPFILE
        int fd = ::open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
        static constexpr char kName[] = "/vexal-white-XXXXXX";
        char path[4096];
        std::size_t len = std::strlen(dir);
        if (len + sizeof kName > sizeof path) return -1;
        std::memcpy(path, dir, len);
        std::memcpy(path + len, kName, sizeof kName);
        int named = ::mkostemp(path, O_CLOEXEC);
        if (named < 0) return -1;
        if (::unlink(path) != 0) {  // a file others could open is not used
            ::close(named);
            return -1;
        }
        return named;
    }

    unsigned char* area_ = nullptr;
    std::size_t capacity_ = 0, used_ = 0;  // the area, and the bytes of tokens in it
    unsigned char byte_ = 0;               // the open run, not yet a token
    std::size_t open_ = 0;
    int fd_ = -1;
    std::size_t file_size_ = 0;            // the bytes of tokens in the file
    bool no_file_ = false;
};

// A text written into a result blob as it is produced, without its trailing
// white space, in segments of 65535 bytes and the rest: the segments that
// put_text writes for the whole text (one empty segment for an empty one).
class BlobWriter {
public:
    explicit BlobWriter(BLOBCALLBACK out) noexcept : out_(is_null(out) || out->blob_put_segment == nullptr ? nullptr : out) {
        if (out_) buf_ = area(heap_, kMaxSegment);
    }
    void append(const unsigned char* p, std::size_t n) noexcept {
        std::size_t k = last_text(p, n);
        if (k > 0) {
            pending_.drain([this](const unsigned char* q, std::size_t m) { raw(q, m); });
            raw(p, k);
        }
        if (k == n) return;
        std::size_t held = pending_.add(p + k, n - k);
        if (held < n - k) {
            // No room to hold the rest back (no memory, no file): whether
            // it belongs to the text cannot be known, so nothing more is
            // written and the function gives no result.
            failed_ = true;
            out_ = nullptr;
        }
    }
    void finish() noexcept {
        if (out_ && (len_ > 0 || !wrote_)) segment(buf_ ? buf_ : reinterpret_cast<const unsigned char*>(""), len_);
    }
    // Whether the text could not be written whole (see append).
    bool failed() const noexcept { return failed_; }

private:
    void segment(const unsigned char* p, std::size_t n) noexcept {
        out_->blob_put_segment(out_->blob_handle, p, static_cast<ISC_USHORT>(n));
        wrote_ = true;
    }
    void raw(const unsigned char* p, std::size_t n) noexcept {
        if (out_ == nullptr) return;
        if (buf_ == nullptr) {  // no area: each piece becomes a segment
            for (std::size_t k; n > 0; p += k, n -= k) segment(p, k = std::min(n, kMaxSegment));
            return;
        }
        while (n > 0) {
            std::size_t k = std::min(n, kMaxSegment - len_);
            std::memcpy(buf_ + len_, p, k);
            len_ += k, p += k, n -= k;
            if (len_ == kMaxSegment) segment(buf_, len_), len_ = 0;
        }
    }

    BLOBCALLBACK out_;
    Heap heap_;
    unsigned char* buf_ = nullptr;
    std::size_t len_ = 0;
    bool failed_ = false;
    bool wrote_ = false;
    WhiteRuns pending_;
};

// The text with the first (all: every) occurrence of search replaced,
// written as it is produced: found in a window as Finder finds a pattern,
// compared through StringUpTab when letter case is ignored, the bytes
// written taken from the text itself. A match must lie inside the text, so
// white space is held back until a text call shows that it belongs.
class Replacer {
public:
    // A null search text: the text is copied unchanged.
    Replacer(BlobWriter& out, const char* search, const char* replacement, bool all, bool ignore_case,
             std::size_t piece) noexcept
        : out_(out), copy_(search == nullptr), all_(all) {
        if (copy_) return;
        m_ = std::strlen(search);
        replacement_ = reinterpret_cast<const unsigned char*>(replacement);
        r_ = std::strlen(replacement);
        if (m_ == 0) return;
        // Held white space comes back in pieces of WhiteRuns::kPiece.
        std::size_t size = m_ - 1 + std::max<std::size_t>(piece, WhiteRuns::kPiece);
        text_ = area(text_heap_, size);
        if (ignore_case) {
            hay_ = area(hay_heap_, size);
            upper_search_.reset(intern_upper(search, 0));
            search = upper_search_.get();
        } else {
            hay_ = text_;
        }
        search_ = reinterpret_cast<const unsigned char*>(search);
    }
    // Something to read for: false for an empty search text, whose result is
    // the empty text.
    bool reads() const noexcept { return copy_ || m_ > 0; }
    bool ok() const noexcept { return copy_ || m_ == 0 || (text_ && hay_ && search_); }

    bool white(const unsigned char* p, std::size_t n) noexcept {
        if (copy_ || done_) {
            out_.append(p, n);  // the writer holds it back itself
        } else if (std::size_t held = held_.add(p, n); held < n) {
            // No room to hold the rest back: whether a match may take it
            // cannot be known; reading stops and there is no result.
            failed_ = true;
            return false;
        }
        return !out_.failed();
    }
    bool text(const unsigned char* p, std::size_t n) noexcept {
        release();
        feed(p, n);
        return !out_.failed();
    }
    void finish() noexcept {
        if (failed()) return;
        if (kept_ > 0) out_.append(text_, kept_);
        out_.finish();
    }
    // Whether the result could not be made (no memory, no file).
    bool failed() const noexcept { return failed_ || out_.failed(); }

private:
    void release() noexcept {
        held_.drain([this](const unsigned char* q, std::size_t k) { feed(q, k); });
    }
    void feed(const unsigned char* p, std::size_t n) noexcept {
        if (copy_ || done_) {
            out_.append(p, n);
            return;
        }
        std::memcpy(text_ + kept_, p, n);
        if (hay_ != text_)
            for (std::size_t i = 0; i < n; ++i) hay_[kept_ + i] = StringUpTab[p[i]];
        std::size_t len = kept_ + n, pos = 0;
        for (;;) {
            if (replaced_ && !all_) {
                // The first occurrence is replaced: the rest is copied.
                out_.append(text_ + pos, len - pos);
                kept_ = 0;
                done_ = true;
                return;
            }
            const void* hit = memmem(hay_ + pos, len - pos, search_, m_);
            if (hit == nullptr) break;
            auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - hay_);
            out_.append(text_ + pos, at - pos);
            out_.append(replacement_, r_);
            pos = at + m_;
            replaced_ = true;
        }
        // The last m - 1 bytes may begin a match that the next piece ends.
        std::size_t keep = std::min(m_ - 1, len - pos);
        out_.append(text_ + pos, len - pos - keep);
        std::memmove(text_, text_ + len - keep, keep);
        if (hay_ != text_) std::memmove(hay_, hay_ + len - keep, keep);
        kept_ = keep;
    }

    BlobWriter& out_;
    bool copy_, all_;
    std::size_t m_ = 0, r_ = 0;
    const unsigned char* search_ = nullptr;
    const unsigned char* replacement_ = nullptr;
    Heap text_heap_, hay_heap_, upper_search_;
    unsigned char* text_ = nullptr;
    unsigned char* hay_ = nullptr;
    std::size_t kept_ = 0;
    bool replaced_ = false, done_ = false, failed_ = false;
    WhiteRuns held_;
};

// The text quoted for a spreadsheet cell: the quoting drops carriage returns
// and stops after 31997 bytes, so the text's first 31997 bytes other than
// carriage returns decide it.
class ExcelPrefix {
public:
    static constexpr std::size_t kLimit = 31997;
    ExcelPrefix() noexcept { buf_ = reinterpret_cast<char*>(area(heap_, kLimit + 1)); }
    bool ok() const noexcept { return buf_ != nullptr; }
    bool white(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        return true;
    }
    bool text(const unsigned char* p, std::size_t n) noexcept {
        add(p, n);
        in_text_ = len_;
        return in_text_ < kLimit;
    }
    char* quoted() noexcept {
        buf_[in_text_] = '\0';
        return intern_excelstring(buf_, 1);
    }

private:
    void add(const unsigned char* p, std::size_t n) noexcept {
        for (std::size_t i = 0; i < n && len_ < kLimit; ++i)
            if (p[i] != '\r') buf_[len_++] = static_cast<char>(p[i]);
    }
    Heap heap_;
    char* buf_;
    std::size_t len_ = 0, in_text_ = 0;
};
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
    ExcelPrefix e;
    if (!e.ok() || !scan_text(blob, e)) return nullptr;
    return e.quoted();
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
// These return their result blob; NULL inputs count as empty. Without the
// memory a result needs they return a null pointer, having written nothing
// where the memory is taken before the first byte (always, except where a
// long run of white space can neither be held nor spilled to a file): the
// UDR glue then cancels the blob and answers SQL NULL.

VX_EXPORT BLOBCALLBACK strblob(const char* text, BLOBCALLBACK result) {
    put_string(result, text);
    return result;
}

VX_EXPORT BLOBCALLBACK blobcat(BLOBCALLBACK first, BLOBCALLBACK second, BLOBCALLBACK result) {
    Heap buf;
    if (!copy_buffer(buf, {first, second})) return nullptr;
    copy_blob(first, result, buf);
    put_text(result, "\r\n", 2);
    copy_blob(second, result, buf);
    return result;
}

VX_EXPORT BLOBCALLBACK blobcatstr(BLOBCALLBACK blob, const char* text, BLOBCALLBACK result) {
    Heap buf;
    if (!copy_buffer(buf, {blob})) return nullptr;
    copy_blob(blob, result, buf);
    put_text(result, "\r\n", 2);
    put_string(result, text);
    return result;
}

// A NULL search text, replacement or switch leaves nothing to replace: the
// result holds the blob's text unchanged (rather than nothing), so that a
// missing parameter never loses the user's data.
VX_EXPORT BLOBCALLBACK blobreplacestring(BLOBCALLBACK blob, const char* search, const char* replacement,
                                         const int* all, const int* ignore_case, BLOBCALLBACK result) {
    bool missing = vx::any_null(search, replacement, all, ignore_case);
    BlobWriter out(result);
    Replacer r(out, missing ? nullptr : search, replacement, !missing && *all != 0, !missing && *ignore_case != 0,
               area_size(blob));
    // Without memory for the search or the reading, nothing is written.
    if (!r.ok()) return nullptr;
    if (r.reads() && !scan_text(blob, r)) return nullptr;
    r.finish();
    return r.failed() ? nullptr : result;
}

// ------------------------------------------------------- lines and words

// The n-th line (n of 1 or less: the first), without its line feed and a
// carriage return before it; the empty string beyond the last line.
VX_EXPORT char* blobline(BLOBCALLBACK blob, const int* n) {
    if (is_null(blob) || n == nullptr) return nullptr;
    LineFinder f(*n);
    if (!f.ok()) return nullptr;
    char* line = nullptr;
    bool read = scan_text(blob, f);
    line = f.result();
    if (read) return line;
    std::free(line);  // a result buffer is a malloc block the engine would free
    return nullptr;
}

VX_EXPORT int* bloblinecount(BLOBCALLBACK blob) {
    return is_null(blob) ? nullptr : count_in_blob<LineState>(blob);
}

VX_EXPORT int* blobwordcount(BLOBCALLBACK blob) {
    return is_null(blob) ? nullptr : count_in_blob<WordState>(blob);
}

// ------------------------------------------------------------ comparison

VX_EXPORT int* blobcompare(BLOBCALLBACK first, BLOBCALLBACK second) {
    if (is_null(first) || is_null(second)) return nullptr;
    int d = compare_texts(first, second);
    return d == kNoArea ? nullptr : vx::int_result(d == 0 ? 1 : 0);
}

// The second text ordered against the first.
VX_EXPORT int* b_strcmp(BLOBCALLBACK first, BLOBCALLBACK second) {
    if (is_null(first) || is_null(second)) return nullptr;
    int d = compare_texts(second, first);
    return d == kNoArea ? nullptr : vx::int_result(d);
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
