// The UDR call floor of the engine benchmark: for each function measured
// there through the UDR front end, the cheapest UDR with vexal's own
// declaration (the benchmark declares it as libvexal_udr.so's function, with
// this module's name). A query through one of these costs what the engine
// charges per UDR call; the difference to libvexal_udr.so is its glue and
// the function's own work.
//
// Each copies its first argument into the result (a text cut to the result
// field, so that the engine handles a result as long as a typical one),
// except encryptmd5 (a constant digest of 32 characters), uuid4 (a
// constant UUID text of 36, without arguments: the twin of every UUID
// function) and blobsize, which opens and closes its blob as any blob
// function must and gives 0. The
// messages keep the declared types: no setup. Benchmark use only: this
// module is not part of the library.
#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace {

enum class Work { copy, text, digest, uuid, blob };

struct FloorFunction {
    const char* name;
    Work work;
};

const FloorFunction kFloorFunctions[] = {
    {"addday", Work::copy}, {"f_bin_and", Work::copy}, {"cos_rad", Work::copy},   {"lower", Work::text},
    {"ltrim", Work::text},  {"encryptmd5", Work::digest}, {"blobsize", Work::blob},
    {"uuid4", Work::uuid},  {"intrandom", Work::copy},
};

struct Field {
    unsigned offset, null_offset, length;
};

Field field(ThrowStatusWrapper* status, IMessageMetadata* m, unsigned i) {
    return {m->getOffset(status, i), m->getNullOffset(status, i), m->getLength(status, i)};
}

class Function final : public IExternalFunctionImpl<Function, ThrowStatusWrapper> {
public:
    Function(ThrowStatusWrapper* status, Work work, IRoutineMetadata* metadata) : work_(work) {
        IMessageMetadata* in = metadata->getInputMetadata(status);
        if (in->getCount(status) > 0) arg_ = field(status, in, 0);
        in->release();
        IMessageMetadata* out = metadata->getOutputMetadata(status);
        result_ = field(status, out, 0);
        out->release();
    }

    void dispose() override { delete this; }

    void getCharSet(ThrowStatusWrapper*, IExternalContext*, char* name, unsigned size) override {
        // The name and its terminator only, as cheaply as it can be said.
        if (size >= sizeof "NONE") std::memcpy(name, "NONE", sizeof "NONE");
    }

    void execute(ThrowStatusWrapper* status, IExternalContext* context, void* in_message, void* out_message) override {
        auto* in = static_cast<unsigned char*>(in_message);
        auto* out = static_cast<unsigned char*>(out_message);
        if (work_ == Work::uuid) {
            static const char text[] = "00000000-0000-4000-8000-000000000000";
            const ISC_USHORT len = sizeof text - 1;
            *reinterpret_cast<ISC_SHORT*>(out + result_.null_offset) = 0;
            std::memcpy(out + result_.offset, &len, sizeof len);
            std::memcpy(out + result_.offset + sizeof len, text, len);
            return;
        }
        const ISC_SHORT null = *reinterpret_cast<ISC_SHORT*>(in + arg_.null_offset);
        *reinterpret_cast<ISC_SHORT*>(out + result_.null_offset) = null;
        if (null) return;
        switch (work_) {
            case Work::copy:
                std::memcpy(out + result_.offset, in + arg_.offset, std::min(arg_.length, result_.length));
                break;
            case Work::text: {
                ISC_USHORT len;
                std::memcpy(&len, in + arg_.offset, sizeof len);
                if (len > result_.length) len = static_cast<ISC_USHORT>(result_.length);
                std::memcpy(out + result_.offset, &len, sizeof len);
                std::memcpy(out + result_.offset + sizeof len, in + arg_.offset + sizeof len, len);
                break;
            }
            case Work::digest: {
                static const char digest[] = "00000000000000000000000000000000";
                const ISC_USHORT len = sizeof digest - 1;
                std::memcpy(out + result_.offset, &len, sizeof len);
                std::memcpy(out + result_.offset + sizeof len, digest, len);
                break;
            }
            case Work::uuid:
                break;
            case Work::blob: {
                IAttachment* att = context->getAttachment(status);
                ITransaction* tra = context->getTransaction(status);
                IBlob* blob = att->openBlob(status, tra, reinterpret_cast<ISC_QUAD*>(in + arg_.offset), 0, nullptr);
                blob->close(status);
                tra->release();
                att->release();
                const ISC_LONG zero = 0;
                std::memcpy(out + result_.offset, &zero, sizeof zero);
                break;
            }
        }
    }

private:
    Work work_;
    Field arg_{}, result_{};
};

class Factory final : public IUdrFunctionFactoryImpl<Factory, ThrowStatusWrapper> {
public:
    Work work = Work::copy;
    void dispose() override {}
    void setup(ThrowStatusWrapper*, IExternalContext*, IRoutineMetadata*, IMetadataBuilder*,
               IMetadataBuilder*) override {}
    IExternalFunction* newItem(ThrowStatusWrapper* status, IExternalContext*, IRoutineMetadata* metadata) override {
        return new Function(status, work, metadata);
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) FB_BOOLEAN* firebird_udr_plugin(IStatus* status,
                                                                                  FB_BOOLEAN* their_unload_flag,
                                                                                  IUdrPlugin* plugin) {
    constexpr unsigned n = sizeof kFloorFunctions / sizeof kFloorFunctions[0];
    static Factory factories[n];
    CheckStatusWrapper st(status);
    for (unsigned i = 0; i < n; ++i) {
        factories[i].work = kFloorFunctions[i].work;
        plugin->registerFunction(&st, kFloorFunctions[i].name, &factories[i]);
        if (st.getState() & IStatus::STATE_ERRORS) return nullptr;
    }
    static FB_BOOLEAN mine = FB_FALSE;
    (void)their_unload_flag;
    return &mine;
}
