// vexal_udr: every function of the library served through Firebird's UDR
// interface (CREATE FUNCTION ... EXTERNAL NAME 'vexal_udr!name' ENGINE UDR).
//
// Nothing here computes a result. Each call is turned into the legacy form
// the library's entry points take: a pointer per argument (a null pointer for
// SQL NULL), NUL-terminated texts, blobs as BLOBCALLBACK records; the entry
// point's result buffer is copied into the output message and released. So
// both front ends run the same code and give the same results.
//
// Per call the glue allocates nothing once its thread has made a call: the
// result buffer is the thread's block of the result pool (result_pool.h),
// texts are terminated in place in the input message, pointers point into
// it, and blob records live on the stack. (Only a text that fills its field
// to the last byte leaves no room for the terminator; it is copied.) Only
// functions with blob arguments or results ask the engine for the
// attachment, the transaction and the blobs, and only they pay for the blob
// records.
#include "invoke.h"
#include "result_pool.h"
#include "udr_table.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

using namespace Firebird;

namespace {

// Every result buffer of the module's copy of the library.
vexal_udr::ResultPool result_pool;

}  // namespace

// Inside the engine, the UDF support library's ib_util_malloc allocates from
// the engine's own pool, whose blocks only the engine may release. The UDR
// front end releases the result buffers itself, so its copy of the library
// takes them from its pool instead (the name binds inside this module).
extern "C" __attribute__((visibility("hidden"))) void* ib_util_malloc(long size) {
    return result_pool.take(size > 0 ? static_cast<std::size_t>(size) : 1);
}

namespace {

using vexal_udr::Entry;
using vexal_udr::Row;
using vexal_udr::kInvokers;
using vexal_udr::kMaxArgs;

// ------------------------------------------------------------------ blobs

// A blob behind a BLOBCALLBACK record. The library's code calls these
// callbacks and must not see an exception: a failure is recorded and
// reported to the engine after the function returns.
// After the first failure no blob call is made any more, so that the
// engine's status keeps that error until it is handed on.
struct BlobHandle {
    IBlob* blob = nullptr;
    CheckStatusWrapper* status = nullptr;
    bool* failed = nullptr;  // shared by all blobs of one call
};

bool check(BlobHandle* h) {
    if (h->status->getState() & IStatus::STATE_ERRORS) *h->failed = true;
    return !*h->failed;
}

short get_segment(void* hnd, ISC_UCHAR* buffer, ISC_USHORT size, ISC_USHORT* length) {
    auto* h = static_cast<BlobHandle*>(hnd);
    *length = 0;
    if (*h->failed || !h->blob) return blb_got_eof;
    unsigned got = 0;
    int rc = h->blob->getSegment(h->status, size, buffer, &got);
    if (!check(h)) return blb_got_eof;
    if (rc == IStatus::RESULT_NO_DATA) return blb_got_eof;
    *length = static_cast<ISC_USHORT>(got);
    return rc == IStatus::RESULT_SEGMENT ? blb_got_fragment : blb_got_full_segment;
}

void put_segment(void* hnd, const ISC_UCHAR* buffer, ISC_USHORT size) {
    auto* h = static_cast<BlobHandle*>(hnd);
    if (*h->failed || !h->blob) return;
    h->blob->putSegment(h->status, size, buffer);
    check(h);
}

ISC_LONG blob_seek(void* hnd, ISC_USHORT mode, ISC_LONG offset) {
    auto* h = static_cast<BlobHandle*>(hnd);
    if (*h->failed || !h->blob) return -1;
    int pos = h->blob->seek(h->status, mode, offset);
    return check(h) ? pos : -1;
}

// Fills the record's counts from the blob's information items.
void describe(BlobHandle* h, blobcallback& rec) {
    static const unsigned char items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment,
                                          isc_info_blob_total_length, isc_info_end};
    unsigned char info[64] = {};
    h->blob->getInfo(h->status, sizeof items, items, sizeof info, info);
    if (!check(h)) return;
    for (unsigned p = 0; p + 3 <= sizeof info && info[p] != isc_info_end;) {
        unsigned char item = info[p];
        unsigned len = info[p + 1] | (info[p + 2] << 8);
        if (p + 3 + len > sizeof info) break;
        ISC_LONG v = static_cast<ISC_LONG>(isc_portable_integer(info + p + 3, static_cast<short>(len)));
        if (item == isc_info_blob_num_segments) rec.blob_number_segments = v;
        else if (item == isc_info_blob_max_segment) rec.blob_max_segment = v;
        else if (item == isc_info_blob_total_length) rec.blob_total_length = v;
        p += 3 + len;
    }
}

// ------------------------------------------------------------- a function

// The message fields an entry point reads and writes are those of its own
// signature, whatever the declaration says: setup sets each field of both
// messages to the entry point's type, and the engine converts between the
// declared parameters and these fields (or refuses with its own error). A
// text takes the declared length where the declaration has a text (so that
// a declaration shortened with vexal-db --text-length moves short fields),
// at most the entry point's own. A declaration as generated thus gets the
// messages it declares, which the engine fills without a conversion.

// The most bytes a character takes in a character set the engine knows;
// only used to turn a declared length in bytes into characters.
unsigned bytes_per_character(unsigned charset) {
    return charset == 4 ? 4 : charset == 3 ? 3 : 1;
}

bool is_text(unsigned type) {
    return type == SQL_VARYING || type == SQL_TEXT;
}

// Sets field `i` of the builder to the entry point's `kind`; `length` and
// `charset` are the entry point's text length (characters) and character
// set.
void shape_field(ThrowStatusWrapper* status, IMessageMetadata* declared, IMetadataBuilder* b, unsigned i, char kind,
                 unsigned length, unsigned charset) {
    unsigned type = 0, bytes = 0, sub_type = 0, cs = 0;
    switch (kind) {
        case 'i': type = SQL_LONG, bytes = sizeof(ISC_LONG); break;
        case 'h': type = SQL_SHORT, bytes = sizeof(ISC_SHORT); break;
        case 'd': type = SQL_DOUBLE, bytes = sizeof(double); break;
        case 't': type = SQL_TIMESTAMP, bytes = sizeof(ISC_TIMESTAMP); break;
        case 'D': type = SQL_TYPE_DATE, bytes = sizeof(ISC_DATE); break;
        case 'T': type = SQL_TYPE_TIME, bytes = sizeof(ISC_TIME); break;
        case 'b': type = SQL_BLOB, bytes = sizeof(ISC_QUAD), sub_type = isc_blob_text, cs = charset; break;
        default: {
            // The longest VARCHAR the engine allows.
            constexpr unsigned kLongest = 32765;
            const unsigned declared_type = declared->getType(status, i);
            const bool text = is_text(declared_type);
            const unsigned declared_bytes = text ? declared->getLength(status, i) : 0;
            const unsigned declared_cs = text ? declared->getCharSet(status, i) : 0;
            type = SQL_VARYING;
            if (charset == vexal_udr::kAsDeclared) {
                // The database's bytes as they are: the declared set, and no
                // more bytes than the entry point's characters can take.
                cs = declared_cs;
                bytes = text ? std::min(declared_bytes, length * 4) : length;
            } else {
                cs = charset;
                unsigned chars = text ? declared_bytes / bytes_per_character(declared_cs) : length;
                bytes = std::min(chars, length) * bytes_per_character(cs);
            }
            bytes = std::min(std::max(bytes, 1u), kLongest);
            break;
        }
    }
    b->setType(status, i, type);
    b->setSubType(status, i, sub_type);
    b->setLength(status, i, bytes);
    b->setCharSet(status, i, cs);
    b->setScale(status, i, 0);
}

// Shapes both messages of `row`'s entry point; false when the declaration
// has another number of parameters (the builders are then left as they are
// and the function refuses every call).
bool shape(ThrowStatusWrapper* status, const Row& row, IRoutineMetadata* metadata, IMetadataBuilder* in,
           IMetadataBuilder* out) {
    IMessageMetadata* declared_in = metadata->getInputMetadata(status);
    IMessageMetadata* declared_out = metadata->getOutputMetadata(status);
    unsigned params = 0, nargs = 0;
    for (; row.kinds[nargs]; ++nargs) params += row.blob_arg != nargs + 1;
    const bool fits = declared_in->getCount(status) == params && declared_out->getCount(status) == 1;
    if (fits) {
        unsigned n = 0;
        for (unsigned i = 0; i < nargs; ++i) {
            if (row.blob_arg == i + 1) continue;
            shape_field(status, declared_in, in, n++, row.kinds[i], row.fields[2 * i], row.fields[2 * i + 1]);
        }
        shape_field(status, declared_out, out, 0, row.blob_arg ? 'b' : row.result, row.fields[2 * nargs],
                    row.fields[2 * nargs + 1]);
    }
    declared_out->release();
    declared_in->release();
    return fits;
}

// The messages as setup shaped them, for their offsets: the routine's
// metadata describes the declared parameters, so the same shaping is applied
// to copies.
struct Messages {
    IMessageMetadata* in = nullptr;
    IMessageMetadata* out = nullptr;
    bool fits = false;
    ~Messages() {
        if (in) in->release();
        if (out) out->release();
    }
};

void shaped_messages(ThrowStatusWrapper* status, const Row& row, IRoutineMetadata* metadata, Messages& m) {
    IMessageMetadata* declared_in = metadata->getInputMetadata(status);
    IMetadataBuilder* in = declared_in->getBuilder(status);
    declared_in->release();
    IMessageMetadata* declared_out = metadata->getOutputMetadata(status);
    IMetadataBuilder* out = declared_out->getBuilder(status);
    declared_out->release();
    try {
        m.fits = shape(status, row, metadata, in, out);
        m.in = in->getMetadata(status);
        m.out = out->getMetadata(status);
    } catch (...) {
        in->release();
        out->release();
        throw;
    }
    in->release();
    out->release();
}

struct Field {
    char kind = 0;  // as in Row::kinds
    unsigned offset = 0;
    unsigned null_offset = 0;
    unsigned length = 0;  // text: the capacity of the field's data in bytes
    unsigned chars = 0;   // a UTF-8 text result: the characters it holds (0: as many as bytes)
};

// Firebird's UNICODE_FSS and UTF8: a text declared without a character set
// in a database of either is sized at 3 or 4 bytes a character, and the
// engine refuses a value of more characters than declared.
unsigned utf8_bytes_per_character(unsigned charset) {
    return charset == 4 ? 4 : charset == 3 ? 3 : 0;
}

// The bytes of `s` (n bytes) that hold at most `chars` UTF-8 characters,
// ending at a character's end.
std::size_t utf8_prefix(const char* s, std::size_t n, unsigned chars) {
    std::size_t i = 0;
    for (unsigned count = 0; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) continue;  // inside a character
        if (count++ == chars) return i;
    }
    // Cut at the field's bytes inside a character: back to its start.
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) --i;
    return i;
}

class Function final : public IExternalFunctionImpl<Function, ThrowStatusWrapper> {
public:
    Function(ThrowStatusWrapper* status, const Row& row, IRoutineMetadata* metadata) : row_(row) {
        std::size_t k = 0;
        for (; row_.name[k] && k + 1 < sizeof name_; ++k)
            name_[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(row_.name[k])));
        name_[k] = '\0';
        Messages m;
        shaped_messages(status, row, metadata, m);
        for (; row_.kinds[nargs_]; ++nargs_) blobs_ |= row_.kinds[nargs_] == 'b';
        invoke_ = kInvokers[nargs_];
        owned_ = !row_.returns_argument && row_.blob_arg == 0;
        text_result_ = row_.result == 's' && row_.blob_arg == 0;
        if (!(fits_ = m.fits)) return;
        unsigned n = 0;
        for (unsigned i = 0; row_.kinds[i]; ++i) {
            if (row_.blob_arg == i + 1) continue;
            args_[i].kind = row_.kinds[i];
            args_[i].offset = m.in->getOffset(status, n);
            args_[i].null_offset = m.in->getNullOffset(status, n);
            args_[i].length = m.in->getLength(status, n);
            ++n;
        }
        result_.offset = m.out->getOffset(status, 0);
        result_.null_offset = m.out->getNullOffset(status, 0);
        result_.length = m.out->getLength(status, 0);
        if (row_.result == 's') {
            if (unsigned per = utf8_bytes_per_character(m.out->getCharSet(status, 0))) result_.chars = result_.length / per;
        }
    }

    void dispose() override { delete this; }

    // The functions run no SQL of their own. NONE: the engine then hands blobs declared CHARACTER SET NONE over as
    // they are stored, as the legacy interface does (with the connection's
    // set it would transliterate them through a filter first).
    void getCharSet(ThrowStatusWrapper*, IExternalContext*, char* name, unsigned size) override {
        // Called before every call: the name and its terminator only.
        static constexpr char kNone[] = "NONE";
        if (size >= sizeof kNone) {
            std::memcpy(name, kNone, sizeof kNone);
        } else if (size) {
            std::memcpy(name, kNone, size - 1);
            name[size - 1] = '\0';
        }
    }

    void execute(ThrowStatusWrapper* status, IExternalContext* context, void* in_message, void* out_message) override {
        if (!fits_) return refuse(status);
        auto* in = static_cast<unsigned char*>(in_message);
        auto* out = static_cast<unsigned char*>(out_message);
        if (blobs_) return execute_blobs(status, context, in, out);
        void* a[kMaxArgs];
        Copies copies;
        for (unsigned i = 0; i < nargs_; ++i)
            if (!argument(in, i, a[i], copies)) return out_of_memory(status);
        void* r = invoke_(row_.entry, a);
        if (text_result_ && r) return deliver_text(status, out, r);
        deliver(status, out, r);
    }

private:
    // Texts that fill their field, copied for their terminator; released
    // when the call is over.
    struct Copies {
        char* text[kMaxArgs];
        unsigned count = 0;
        ~Copies() {
            for (unsigned k = 0; k < count; ++k) std::free(text[k]);
        }
    };

    // Sets `a` to the pointer the entry point takes for argument i (not a
    // blob): into the input message, or null for SQL NULL. False when there
    // is no memory for a copy.
    bool argument(unsigned char* in, unsigned i, void*& a, Copies& copies) const {
        const Field& f = args_[i];
        if (*reinterpret_cast<const ISC_SHORT*>(in + f.null_offset) != 0) {
            a = nullptr;
        } else if (f.kind != 's') {
            a = in + f.offset;
        } else {
            // VARCHAR: a 16-bit length, then the bytes, terminated in place
            // when the text leaves room in its field (as it does unless it
            // has the declared length), else in a copy.
            ISC_USHORT len;
            std::memcpy(&len, in + f.offset, sizeof len);
            char* text = reinterpret_cast<char*>(in + f.offset + sizeof len);
            if (len > f.length) len = static_cast<ISC_USHORT>(f.length);
            if (len == f.length) {
                char* copy = static_cast<char*>(std::malloc(len + 1u));
                if (!copy) return false;
                std::memcpy(copy, text, len);
                copies.text[copies.count++] = text = copy;
            }
            text[len] = '\0';
            a = text;
        }
        return true;
    }

    static void out_of_memory(ThrowStatusWrapper* status) {
        const ISC_STATUS errors[] = {isc_arg_gds, isc_virmemexh, isc_arg_end};
        status->setErrors(errors);
        ThrowStatusWrapper::checkException(status);
    }

    // A function with blob arguments or a blob result: the blobs are opened
    // (and the result blob created) around the call.
    void execute_blobs(ThrowStatusWrapper* status, IExternalContext* context, unsigned char* in, unsigned char* out) {
        void* a[kMaxArgs] = {};
        blobcallback records[kMaxArgs] = {};
        BlobHandle handles[kMaxArgs];
        const unsigned nargs = nargs_;
        IAttachment* att = context->getAttachment(status);
        ITransaction* tra = context->getTransaction(status);
        // Blob calls report into the engine's own status without throwing:
        // the library's code between them must not see an exception.
        CheckStatusWrapper blob_status(status);
        bool failed = false;
        Copies copies;

        for (unsigned i = 0; i < nargs; ++i) {
            const Field& f = args_[i];
            if (row_.kinds[i] != 'b') {
                if (argument(in, i, a[i], copies)) continue;
                static const ISC_STATUS no_memory[] = {isc_arg_gds, isc_virmemexh, isc_arg_end};
                status->setErrors(no_memory);
                failed = true;
                break;
            }
            blobcallback& rec = records[i];
            BlobHandle& h = handles[i];
            h.status = &blob_status;
            h.failed = &failed;
            rec.blob_get_segment = get_segment;
            rec.blob_put_segment = put_segment;
            rec.blob_lseek = blob_seek;
            a[i] = &rec;
            if (row_.blob_arg == i + 1) {
                ISC_QUAD* id = reinterpret_cast<ISC_QUAD*>(out + result_.offset);
                h.blob = att->createBlob(&blob_status, tra, id, 0, nullptr);
                if (!check(&h)) break;
                rec.blob_handle = &h;
            } else if (*reinterpret_cast<ISC_SHORT*>(in + f.null_offset) == 0) {
                ISC_QUAD* id = reinterpret_cast<ISC_QUAD*>(in + f.offset);
                h.blob = att->openBlob(&blob_status, tra, id, 0, nullptr);
                if (!check(&h)) break;
                rec.blob_handle = &h;
                describe(&h, rec);
            }
        }

        void* r = failed ? nullptr : invoke_(row_.entry, a);

        for (unsigned i = 0; i < nargs; ++i) {
            BlobHandle& h = handles[i];
            if (!h.blob) continue;
            if (failed) {
                h.blob->release();  // an open blob released is cancelled
            } else {
                if (row_.blob_arg == i + 1 && r == nullptr) h.blob->cancel(&blob_status);
                else h.blob->close(&blob_status);
                if (!check(&h)) h.blob->release();
            }
            h.blob = nullptr;
        }
        tra->release();
        att->release();
        if (failed) {
            finish(r);
            ThrowStatusWrapper::checkException(status);  // hands the engine's error on
            return;
        }
        deliver(status, out, r);
    }

    // The result `r` of a call into the output message, or the engine's
    // error for a value it would refuse; then r is released.
    void deliver(ThrowStatusWrapper* status, unsigned char* out, void* r) {
        ISC_SHORT* null = reinterpret_cast<ISC_SHORT*>(out + result_.null_offset);
        *null = r ? 0 : -1;
        if (!r) return finish(r);
        switch (row_.result) {
            case 'i': std::memcpy(out + result_.offset, r, sizeof(ISC_LONG)); break;
            case 'h': std::memcpy(out + result_.offset, r, sizeof(ISC_SHORT)); break;
            case 't': std::memcpy(out + result_.offset, r, sizeof(ISC_TIMESTAMP)); break;
            case 'D': std::memcpy(out + result_.offset, r, sizeof(ISC_DATE)); break;
            case 'T': std::memcpy(out + result_.offset, r, sizeof(ISC_TIME)); break;
            case 'd': {
                // The engine refuses an infinite or NaN result of a legacy
                // function with an error; the same error here keeps the two
                // front ends alike (and no such value reaches a table).
                double v;
                std::memcpy(&v, r, sizeof v);
                if (!std::isfinite(v)) return refuse_double(status, r, v);
                std::memcpy(out + result_.offset, &v, sizeof v);
                break;
            }
            case 's': return deliver_text(status, out, r);
            default: break;  // 'b': the blob id is already in place
        }
        finish(r);
    }

    // A text result `r` (not null): kept apart from the fixed-size ones,
    // whose path then saves no registers for it.
    [[gnu::noinline]] void deliver_text(ThrowStatusWrapper* status, unsigned char* out, void* r) const {
        // One scan of the text. Longer than the legacy declaration:
        // the engine's truncation error, as for a legacy call. Longer
        // than the declared field (VARCHAR(n) shorter than the legacy
        // length, see vexal-db --text-length, or the longest UDR
        // text): cut to the field. A UTF-8 field is counted in
        // characters only when the text has more bytes than the
        // field has characters: fewer bytes are fewer characters.
        const char* s = static_cast<const char*>(r);
        std::size_t n = strnlen(s, row_.length + 1);
        if (n > row_.length) return refuse_length(status, r, n);
        if (n > result_.length) n = result_.length;
        if (result_.chars && n > result_.chars) n = utf8_prefix(s, n, result_.chars);
        *reinterpret_cast<ISC_SHORT*>(out + result_.null_offset) = 0;
        unsigned char* field = out + result_.offset;
        const auto len = static_cast<ISC_USHORT>(n);
        std::memcpy(field, &len, sizeof len);
        std::memcpy(field + sizeof len, s, n);
        finish(r);
    }

    // The engine's errors for a result it would refuse (off the path of a
    // call that succeeds).
    [[gnu::cold, gnu::noinline]] void refuse_double(ThrowStatusWrapper* status, void* r, double v) const {
        finish(r);
        const ISC_STATUS errors[] = {isc_arg_gds, isc_expression_eval_err, isc_arg_gds,
                                     std::isinf(v) ? isc_udf_fp_overflow : isc_udf_fp_nan,
                                     isc_arg_string, reinterpret_cast<ISC_STATUS>(name_), isc_arg_end};
        status->setErrors(errors);
        ThrowStatusWrapper::checkException(status);
    }

    [[gnu::cold, gnu::noinline]] void refuse_length(ThrowStatusWrapper* status, void* r, std::size_t n) const {
        finish(r);
        const ISC_STATUS errors[] = {isc_arg_gds, isc_arith_except, isc_arg_gds, isc_string_truncation,
                                     isc_arg_gds, isc_trunc_limits, isc_arg_number,
                                     static_cast<ISC_STATUS>(row_.length), isc_arg_number,
                                     static_cast<ISC_STATUS>(n), isc_arg_end};
        status->setErrors(errors);
        ThrowStatusWrapper::checkException(status);
    }

    // A blob result is written through its record, which the function
    // returns; r_c returns its argument. Every other result is a buffer.
    void finish(void* r) const { result_pool.finish(r, owned_); }

    // A declaration with another number of parameters than the entry point
    // takes: no field of it is read or written.
    void refuse(ThrowStatusWrapper* status) const {
        std::string message = std::string("vexal_udr!") + row_.name + " is declared with other parameters than it takes: " +
                              row_.signature;
        const ISC_STATUS errors[] = {isc_arg_gds, isc_random, isc_arg_string,
                                     reinterpret_cast<ISC_STATUS>(message.c_str()), isc_arg_end};
        status->setErrors(errors);
        ThrowStatusWrapper::checkException(status);
    }

    const Row& row_;
    char name_[64] = {};  // the SQL name, for the engine's messages
    unsigned nargs_ = 0;  // legacy arguments, the blob result's carrier included
    vexal_udr::Invoker invoke_ = nullptr;  // calls an entry point of nargs_ arguments
    bool blobs_ = false;  // whether any of them is a blob
    bool fits_ = false;   // whether the declaration has the entry point's number of parameters
    bool text_result_ = false;  // whether the result is a text (not a blob)
    bool owned_ = false;  // whether the result is a buffer of the pool (not a blob record, not an argument)
    Field args_[kMaxArgs];
    Field result_;
};

class Factory final : public IUdrFunctionFactoryImpl<Factory, ThrowStatusWrapper> {
public:
    explicit Factory(const Row* row = nullptr) : row_(row) {}
    void bind(const Row* row) { row_ = row; }

    void dispose() override {}  // the factories live as long as the module

    void setup(ThrowStatusWrapper* status, IExternalContext*, IRoutineMetadata* metadata, IMetadataBuilder* in,
               IMetadataBuilder* out) override {
        shape(status, *row_, metadata, in, out);
    }

    IExternalFunction* newItem(ThrowStatusWrapper* status, IExternalContext*, IRoutineMetadata* metadata) override {
        return new Function(status, *row_, metadata);
    }

private:
    const Row* row_;
};

}  // namespace

// The engine's entry into the module: registers one factory per function.
extern "C" __attribute__((visibility("default"))) FB_BOOLEAN* firebird_udr_plugin(IStatus* status,
                                                                                  FB_BOOLEAN* their_unload_flag,
                                                                                  IUdrPlugin* plugin) {
    static unsigned count = 0;
    static const Row* table = vexal_udr::rows(&count);
    // Owned by the module: released when the engine unloads it, so a module
    // loaded again (the engine reloads its UDR plugin) does not lose a set.
    static const std::unique_ptr<Factory[]> factories = [] {
        std::unique_ptr<Factory[]> f(new Factory[count ? count : 1]);
        for (unsigned i = 0; i < count; ++i) f[i].bind(&table[i]);
        return f;
    }();
    CheckStatusWrapper st(status);
    for (unsigned i = 0; i < count; ++i) {
        plugin->registerFunction(&st, table[i].name, &factories[i]);
        if (st.getState() & IStatus::STATE_ERRORS) return nullptr;
    }
    // The engine learns through this flag whether the module was unloaded
    // before it (as the engine's own UDR helpers do).
    struct UnloadDetector {
        FB_BOOLEAN mine = FB_FALSE;
        FB_BOOLEAN* theirs;
        ~UnloadDetector() {
            if (!mine) *theirs = FB_TRUE;
        }
    };
    static UnloadDetector detector{FB_FALSE, their_unload_flag};
    return &detector.mine;
}
