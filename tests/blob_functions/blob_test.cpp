// Blob functions in-process, through a fake callback record: blobs made of
// segments of chosen sizes, readers that stop early or misbehave, NUL bytes
// inside, and result blobs whose segments are recorded.
#include "entry_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>


namespace {

// A blob the way the engine hands it over. The callback record comes first,
// so the record pointer is the blob's own handle as well.
struct FakeBlob {
    blobcallback cb{};
    std::vector<std::string> segments;
    std::size_t seg = 0, pos = 0;  // reading position
    int calls = 0;
    int stop_after = -1;           // return 0 (end) from this call on
    bool endless_empty = false;    // a broken reader: empty pieces for ever
    std::vector<unsigned> requests;
    std::vector<std::string> written;  // segments put into a result blob

    explicit FakeBlob(std::vector<std::string> segs = {}, bool null = false) : segments(std::move(segs)) {
        cb.blob_get_segment = &get;
        cb.blob_put_segment = &put;
        cb.blob_handle = null ? nullptr : this;
        std::size_t total = 0, longest = 0;
        for (auto& s : segments) total += s.size(), longest = std::max(longest, s.size());
        cb.blob_number_segments = static_cast<ISC_LONG>(segments.size());
        cb.blob_max_segment = static_cast<ISC_LONG>(longest);
        cb.blob_total_length = static_cast<ISC_LONG>(total);
    }
    FakeBlob(const FakeBlob&) = delete;  // the handle points at this object
    BLOBCALLBACK operator&() { return &cb; }
    std::string contents() const {
        std::string s;
        for (auto& w : written) s += w;
        return s;
    }

    static short get(void* h, ISC_UCHAR* buf, ISC_USHORT size, ISC_USHORT* len) {
        auto* b = static_cast<FakeBlob*>(h);
        b->requests.push_back(size);
        // The engine answers a request of 0 bytes with an empty fragment for
        // ever, so no caller may make one.
        EXPECT_GT(size, 0u);
        // Scribble over the whole request: a request beyond the free space of
        // the destination shows up under the address sanitizer.
        std::memset(buf, 'Z', size);
        *len = 0;
        if (b->stop_after >= 0 && b->calls++ >= b->stop_after) return 0;
        if (b->endless_empty) return 1;
        if (b->seg >= b->segments.size()) return 0;
        const std::string& s = b->segments[b->seg];
        std::size_t n = std::min<std::size_t>(size, s.size() - b->pos);
        std::memcpy(buf, s.data() + b->pos, n);
        *len = static_cast<ISC_USHORT>(n);
        b->pos += n;
        if (b->pos < s.size()) return -1;  // a fragment: more of this segment follows
        ++b->seg, b->pos = 0;
        return 1;
    }
    static void put(void* h, const ISC_UCHAR* buf, ISC_USHORT len) {
        static_cast<FakeBlob*>(h)->written.emplace_back(reinterpret_cast<const char*>(buf), len);
    }
};


const std::string kCrLf = "\r\n";

TEST(BlobText, WholeTextInBothModes) {
    struct Case {
        std::vector<std::string> segments;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"abc", " \r\n"}, "abc"},
        {{"a", "", "b\t\v\f"}, "ab"},          // an empty segment in between
        {{std::string("ab\0cd", 5)}, "ab"},  // the text ends at a NUL byte
    };
    for (auto& c : cases) {
        for (int mode : {0, 1}) {
            FakeBlob b(c.segments);
            EXPECT_EQ(str(intern_blobaspchar(&b, mode)), c.expected) << "mode " << mode;
        }
    }
    FakeBlob null({}, true);
    EXPECT_EQ(str(intern_blobaspchar(&null, 0)), "");
    EXPECT_EQ(str(intern_blobaspchar(&null, 1)), "");
    EXPECT_EQ(str(intern_blobaspchar(nullptr, 0)), "");
    EXPECT_EQ(str(blobaspchar(&null)), "NULL");
    FakeBlob trailing({"abc \r\n"});
    EXPECT_EQ(str(blobaspchar(&trailing)), "abc");
}

TEST(BlobText, LongBlobsAreReadInBoundedRequests) {
    // 200000 bytes in segments of 65535, 65535, 1 and the rest.
    std::string all;
    std::vector<std::string> segs;
    for (std::size_t n : {65535u, 65535u, 1u, 68929u}) {
        std::string s(n, 'a' + static_cast<char>(segs.size()));
        segs.push_back(s);
        all += s;
    }
    FakeBlob whole(segs);
    EXPECT_EQ(str(intern_blobaspchar(&whole, 0)), all);
    for (unsigned r : whole.requests) {
        EXPECT_GT(r, 0u);
        EXPECT_LE(r, 65535u);
    }
    // Mode 1 reads only what fits: 32767 bytes, in a request that fits.
    FakeBlob cut(segs);
    EXPECT_EQ(str(intern_blobaspchar(&cut, 1)), all.substr(0, 32767));
    EXPECT_EQ(cut.requests, std::vector<unsigned>{32767});
}

TEST(BlobText, ReadersThatStopOrMisbehave) {
    FakeBlob early({"abc", "def", "ghi"});
    early.stop_after = 2;  // two segments, then 0
    EXPECT_EQ(str(intern_blobaspchar(&early, 0)), "abcdef");

    FakeBlob broken({"abc"});
    broken.endless_empty = true;  // never ends by itself
    EXPECT_EQ(str(intern_blobaspchar(&broken, 0)), "");
    EXPECT_LE(broken.requests.size(), 2u);

    FakeBlob lying({"abc"});
    lying.cb.blob_total_length = -5;  // a negative length counts as empty
    EXPECT_EQ(str(intern_blobaspchar(&lying, 0)), "");
    EXPECT_TRUE(lying.requests.empty());
}

TEST(BlobRecord, Fields) {
    FakeBlob b({"abc", "de"});
    EXPECT_EQ(num(blobsize(&b)), "5");
    EXPECT_EQ(num(blobmaxsegmentlength(&b)), "3");
    EXPECT_EQ(num(blobsegmentcount(&b)), "2");
    FakeBlob null({}, true);
    EXPECT_EQ(num(blobsize(&null)), "NULL");
    EXPECT_EQ(num(blobmaxsegmentlength(&null)), "NULL");
    EXPECT_EQ(num(blobsegmentcount(nullptr)), "NULL");
}

enum class Fn { mid, rmid, left, right };
std::string cut(const std::vector<std::string>& segs, Fn fn, int a, int b = 0) {
    FakeBlob blob(segs);
    switch (fn) {
        case Fn::mid: return str(blobmid(&blob, &a, &b));
        case Fn::rmid: return str(r_blobmid(&blob, &a, &b));
        case Fn::left: return str(blobleft(&blob, &a));
        case Fn::right: return str(blobright(&blob, &a));
    }
    return "";
}

TEST(BlobPieces, PositionsCountStoredBytes) {
    const std::vector<std::string> hello = {"Hello", " World"};
    const std::vector<std::string> padded = {"abc  \n"};
    const std::vector<std::string> inner = {"ab cd  "};
    struct Case {
        const char* what;
        const std::vector<std::string>& blob;
        Fn fn;
        int a, b;
        std::string expected;
    } cases[] = {
        {"mid over the end", hello, Fn::mid, 6, 100, "World"},
        {"negative start", hello, Fn::mid, -3, 5, "Hello"},
        {"negative length", hello, Fn::mid, 2, -1, ""},
        {"start beyond the end", hello, Fn::mid, 50, 3, ""},
        {"largest start and length", hello, Fn::mid, INT32_MAX, INT32_MAX, ""},
        {"from 1, whole", hello, Fn::rmid, 1, 11, "Hello World"},
        {"from 7", hello, Fn::rmid, 7, 5, "World"},
        {"from 12", hello, Fn::rmid, 12, 5, ""},
        {"from 0 counts as 1", hello, Fn::rmid, 0, 2, "He"},
        {"smallest start", hello, Fn::rmid, INT32_MIN, 2, "He"},
        {"left", hello, Fn::left, 5, 0, "Hello"},
        {"left beyond", hello, Fn::left, 99, 0, "Hello World"},
        {"right", hello, Fn::right, 5, 0, "World"},
        {"right beyond", hello, Fn::right, 99, 0, "Hello World"},
        {"right negative", hello, Fn::right, -2, 0, ""},
        {"smallest right", hello, Fn::right, INT32_MIN, 0, ""},
        // The trimmed end stops a piece that crosses it; behind it the
        // stored white space shows.
        {"right 2 of trailing white space", padded, Fn::right, 2, 0, " \n"},
        {"right 3 starts at the trimmed end", padded, Fn::right, 3, 0, ""},
        {"left crosses the trimmed end", padded, Fn::left, 6, 0, "abc"},
        {"white space inside stays", inner, Fn::left, 3, 0, "ab "},
    };
    for (auto& c : cases) EXPECT_EQ(cut(c.blob, c.fn, c.a, c.b), c.expected) << c.what;

    std::vector<std::string> nul = {std::string("ab\0cd", 5)};
    EXPECT_EQ(cut(nul, Fn::mid, 0, 5), "ab");  // the piece ends at the NUL
    EXPECT_EQ(cut(nul, Fn::mid, 3, 2), "cd");  // positions go past it

    FakeBlob null({}, true);
    int one = 1;
    EXPECT_EQ(str(blobmid(&null, &one, &one)), "NULL");
    EXPECT_EQ(str(blobmid(nullptr, &one, &one)), "NULL");
    FakeBlob b({"abc"});
    EXPECT_EQ(str(blobmid(&b, nullptr, &one)), "NULL");
    EXPECT_EQ(str(blobleft(&b, nullptr)), "NULL");
    EXPECT_EQ(str(blobright(&b, nullptr)), "NULL");
}

TEST(BlobPieces, LongBlobsArePositionedWholeAndCut) {
    std::string all;
    for (int i = 0; i < 100000; ++i) all += static_cast<char>('a' + i % 26);
    std::vector<std::string> segs = {all.substr(0, 65535), all.substr(65535)};
    EXPECT_EQ(cut(segs, Fn::mid, 70000, 10), all.substr(70000, 10));
    EXPECT_EQ(cut(segs, Fn::right, 5), all.substr(99995));
    EXPECT_EQ(cut(segs, Fn::mid, 1000, 50000), all.substr(1000, 32767));
    EXPECT_EQ(cut(segs, Fn::rmid, 1, 100000), all.substr(0, 32767));

    // A piece near the start reads only as far as it must.
    FakeBlob b(segs);
    int zero = 0, ten = 10;
    EXPECT_EQ(str(blobmid(&b, &zero, &ten)), all.substr(0, 10));
    EXPECT_EQ(b.requests.size(), 1u);

    // Trailing white space far behind the piece still decides its end.
    std::vector<std::string> spaced = {"ab", std::string(70000, ' ')};
    EXPECT_EQ(cut(spaced, Fn::left, 5), "ab");
    EXPECT_EQ(cut(spaced, Fn::right, 3), "   ");
}

TEST(BlobWrite, StrblobTrimsAndSplits) {
    FakeBlob r;
    strblob("x  \t\r\n", &r);
    EXPECT_EQ(r.written, std::vector<std::string>{"x"});
    FakeBlob n;
    EXPECT_EQ(strblob(nullptr, &n), &n.cb);
    EXPECT_EQ(n.written, std::vector<std::string>{""});  // one empty segment
    FakeBlob blank;
    strblob("   ", &blank);
    EXPECT_EQ(blank.written, std::vector<std::string>{""});

    std::string big(150000, 'q');
    FakeBlob split;
    strblob(big.c_str(), &split);
    ASSERT_EQ(split.written.size(), 3u);
    EXPECT_EQ(split.written[0].size(), 65535u);
    EXPECT_EQ(split.contents(), big);
}

TEST(BlobWrite, ConcatenationKeepsSegments) {
    FakeBlob a({"one", "two"}), b({"three"}), r;
    EXPECT_EQ(blobcat(&a, &b, &r), &r.cb);
    EXPECT_EQ(r.written, (std::vector<std::string>{"one", "two", kCrLf, "three"}));

    FakeBlob a2({"a"}), null({}, true), r2;
    blobcat(&a2, &null, &r2);
    EXPECT_EQ(r2.contents(), "a" + kCrLf);
    FakeBlob r3;
    blobcat(nullptr, &null, &r3);
    EXPECT_EQ(r3.written, std::vector<std::string>{kCrLf});

    // A reader that stops early: the copy holds what was read.
    FakeBlob early({"x", "y", "z"}), b4({"w"}), r4;
    early.stop_after = 1;
    blobcat(&early, &b4, &r4);
    EXPECT_EQ(r4.contents(), "x" + kCrLf + "w");

    // Segments longer than the recorded longest segment come in fragments
    // that each become a segment; every request stays within 1..65535.
    std::string big(70000, 'b');
    FakeBlob large({big}), r5;
    large.cb.blob_max_segment = 70000;  // beyond a 16-bit count
    blobcat(&large, nullptr, &r5);
    EXPECT_EQ(r5.contents(), big + kCrLf);
    for (unsigned q : large.requests) EXPECT_TRUE(q > 0 && q <= 65535) << q;
}

TEST(BlobWrite, ConcatenationWithText) {
    FakeBlob a({"a"}), r;
    EXPECT_EQ(blobcatstr(&a, "b  \n", &r), &r.cb);
    EXPECT_EQ(r.written, (std::vector<std::string>{"a", kCrLf, "b"}));
    FakeBlob null({}, true), r2;
    blobcatstr(&null, nullptr, &r2);
    EXPECT_EQ(r2.written, (std::vector<std::string>{kCrLf, ""}));
}

TEST(BlobWrite, Replacement) {
    int all = 1, first = 0, exact = 0, nocase = 1;
    FakeBlob a({"abcABCabc"}), r;
    EXPECT_EQ(blobreplacestring(&a, "b", "X", &all, &exact, &r), &r.cb);
    EXPECT_EQ(r.contents(), "aXcABCaXc");
    FakeBlob a2({"abcABC"}), r2;
    blobreplacestring(&a2, "B", "-", &first, &nocase, &r2);
    EXPECT_EQ(r2.contents(), "a-cABC");
    // Trailing white space that the replacement leaves is removed.
    FakeBlob a3({"ab"}), r3;
    blobreplacestring(&a3, "b", "  ", &all, &exact, &r3);
    EXPECT_EQ(r3.contents(), "a");

    // Missing parameters leave the text as it was; a NULL blob is empty.
    struct Missing {
        const char* search;
        const char* replacement;
        const int* all;
        const int* case_flag;
    } missing[] = {{nullptr, "X", &all, &exact},
                   {"b", nullptr, &all, &exact},
                   {"b", "X", nullptr, &exact},
                   {"b", "X", &all, nullptr}};
    for (auto& m : missing) {
        FakeBlob in({"abc "}), out;
        EXPECT_EQ(blobreplacestring(&in, m.search, m.replacement, m.all, m.case_flag, &out), &out.cb);
        EXPECT_EQ(out.written, std::vector<std::string>{"abc"});
    }
    FakeBlob null({}, true), r4;
    blobreplacestring(&null, "a", "b", &all, &exact, &r4);
    EXPECT_EQ(r4.written, std::vector<std::string>{""});

    // A result of more than 65535 bytes goes out in several segments.
    std::string many(40000, 'a');
    FakeBlob big({many.substr(0, 20000), many.substr(20000)}), r5;
    blobreplacestring(&big, "a", "xyz", &all, &exact, &r5);
    std::string expected;
    for (int i = 0; i < 40000; ++i) expected += "xyz";
    EXPECT_EQ(r5.contents(), expected);
    EXPECT_EQ(r5.written.size(), 2u);
}

TEST(BlobText, Excel) {
    FakeBlob b({"say \"hi\"\r\nnow"});
    EXPECT_EQ(str(excelblob(&b)), "\"say \"\"hi\"\"\nnow\"");
    FakeBlob null({}, true);
    EXPECT_EQ(str(excelblob(&null)), "NULL");
}

TEST(BlobLines, LinesAndCounts) {
    const std::string text = "one\r\ntwo\nthree";
    struct Case {
        int n;
        const char* expected;
    } cases[] = {{1, "one"}, {0, "one"}, {-5, "one"}, {INT32_MIN, "one"}, {2, "two"},
                 {3, "three"}, {4, ""}, {INT32_MAX, ""}};
    for (auto& c : cases) {
        FakeBlob b({text});
        EXPECT_EQ(str(blobline(&b, &c.n)), c.expected) << c.n;
    }
    int two = 2;
    FakeBlob empty_line({"a\n\r\nb"});
    EXPECT_EQ(str(blobline(&empty_line, &two)), "");
    std::string long_line(40000, 'l');
    FakeBlob long_blob({"x\n" + long_line + "\ny"});
    EXPECT_EQ(str(blobline(&long_blob, &two)), long_line.substr(0, 32767));

    struct Count {
        std::string text;
        int lines, words;
    } counts[] = {
        {"a\n\nb", 3, 2},
        {"a\n", 1, 1},
        {"", 0, 0},
        {" \n\t ", 0, 0},
        {"a\r\nb", 2, 2},
        {" a  b\tc ", 1, 3},
        {std::string("a b\0c d\ne", 9), 1, 2},  // the text ends at the NUL
        {[] { std::string t; for (int i = 0; i < 3000; ++i) t += i % 3 ? "ab\n" : "\n"; return t + "c"; }(),
         3001, 2001},  // many line feeds, empty lines among them
    };
    for (auto& c : counts) {
        FakeBlob b1({c.text}), b2({c.text});
        EXPECT_EQ(num(bloblinecount(&b1)), std::to_string(c.lines)) << c.text;
        EXPECT_EQ(num(blobwordcount(&b2)), std::to_string(c.words)) << c.text;
    }
    FakeBlob null({}, true);
    EXPECT_EQ(num(bloblinecount(&null)), "NULL");
    EXPECT_EQ(num(blobwordcount(&null)), "NULL");
    EXPECT_EQ(str(blobline(&null, &two)), "NULL");
}

TEST(BlobCompare, EqualityAndOrder) {
    FakeBlob a({"ab", "c"}), b({"abc   "});
    EXPECT_EQ(num(blobcompare(&a, &b)), "1");
    FakeBlob c({"abc"}), d({"abd"});
    EXPECT_EQ(num(blobcompare(&c, &d)), "0");
    FakeBlob nul({std::string("abc\0x", 5)}), plain({"abc"});
    EXPECT_EQ(num(blobcompare(&nul, &plain)), "1");

    FakeBlob first({"a"}), second({"b"});
    auto r = vxtest::take(b_strcmp(&first, &second));
    ASSERT_TRUE(r);
    EXPECT_GT(*r, 0);  // the second text against the first
    FakeBlob hi({"\xe9"}), lo({"e"});
    auto r2 = vxtest::take(b_strcmp(&lo, &hi));
    ASSERT_TRUE(r2);
    EXPECT_GT(*r2, 0);  // bytes compare unsigned

    FakeBlob null({}, true), x({"x"});
    EXPECT_EQ(num(blobcompare(&null, &x)), "NULL");
    EXPECT_EQ(num(b_strcmp(&x, &null)), "NULL");
}

TEST(BlobSearch, Positions) {
    struct Case {
        std::string text, pattern;
        int substr, strpos, textpos;
    } cases[] = {
        {"abcabc", "ca", 2, 3, 3},
        {"abcabc", "x", -1, 0, 0},
        {"abcabc", "CA", -1, 0, 3},
        {"abc", "", 0, 1, 1},
        {"", "", 0, 1, 1},
        {std::string("ab\0ca", 5), "ca", -1, 0, 0},  // nothing is found behind a NUL
        {"caf\xe9 CAF\xc9", "\xc9", 8, 9, 4},        // Latin-1 letters match without case
    };
    for (auto& c : cases) {
        FakeBlob b1({c.text}), b2({c.text}), b3({c.text});
        EXPECT_EQ(num(blobsubstr(&b1, c.pattern.c_str())), std::to_string(c.substr)) << c.text;
        EXPECT_EQ(num(b_strpos(c.pattern.c_str(), &b2)), std::to_string(c.strpos)) << c.text;
        EXPECT_EQ(num(b_textpos(c.pattern.c_str(), &b3)), std::to_string(c.textpos)) << c.text;
    }
    FakeBlob null({}, true), b({"a"});
    EXPECT_EQ(num(blobsubstr(&null, "a")), "NULL");
    EXPECT_EQ(num(b_strpos("a", &null)), "NULL");
    EXPECT_EQ(num(b_textpos(nullptr, &b)), "NULL");
}

}  // namespace
