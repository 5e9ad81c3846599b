// Every registry function, callable in-process with values of its declared
// argument types, the way the engine calls it: a pointer per argument (a null
// pointer for SQL NULL), NUL-terminated texts in buffers of their own exact
// size, blobs behind BLOBCALLBACK records. The table pairs each registry row
// with its entry point through the dispatch table generated for the UDR front
// end, so a function added to the registry is reached here without a line of
// code.
#pragma once

#include "registry_table.h"
#include "udr_table.h"

#include <ibase.h>

#include <optional>
#include <string>
#include <vector>

namespace vxrel {

// One declared argument (or result): the UDR table's kind letter (i h d t D T
// s b), a text's declared length and its character set ("" for none).
using Param = vx::registry::SqlType;

struct Fn {
    const vx::registry::Function* f = nullptr;
    const vexal_udr::Row* row = nullptr;
    std::vector<Param> params;  // every declared argument, the blob result's included
    Param result;
    const char* name() const { return f->name; }
    // Whether argument j (0-based) carries the blob result rather than a value.
    bool is_result_blob(std::size_t j) const { return row->blob_arg == j + 1; }
};

// Every registry function, in registry order.
const std::vector<Fn>& functions();
const Fn* find(const std::string& name);

// An argument value; `null` is SQL NULL.
struct Value {
    bool null = false;
    int i = 0;
    short h = 0;
    double d = 0;
    ISC_TIMESTAMP t{};  // also the DATE (t.timestamp_date) and TIME (t.timestamp_time)
    std::string s;
    std::vector<std::string> blob;  // segments
    std::string label;              // for messages
};

Value null_value();

// The example's values (the SQL literals of the registry's example), one per
// declared argument; arguments whose example is no plain literal get a
// typical value of their kind.
std::vector<Value> example_values(const Fn& fn);

// The hostile values for one argument: the extremes the engine can pass, the
// empty and the longest text, bytes 0x80-0xFF; with `non_finite` also NaN and
// the infinities, which only an in-process caller can make.
std::vector<Value> hostile_values(const Param& p, bool non_finite);

struct Outcome {
    bool null = true;
    bool terminated = true;  // a text result ends with NUL inside its 32768-byte buffer
    bool time_in_day = true; // a TIME or TIMESTAMP result's time of day is below 24:00:00
    std::string text;        // a text result (or the blob written), else the value printed
    double d = 0;
    int i = 0;
};

// Calls the function and releases its result as the engine does.
Outcome call(const Fn& fn, const std::vector<Value>& args);

// Called by call() right before and after the entry point runs, and
// around the harness's own work inside it (the blob callbacks): the
// out-of-memory tests make allocations fail only in between, that is only
// the library's own. Null: nothing is called.
struct CallHooks {
    void (*library_begins)() = nullptr;
    void (*library_ends)() = nullptr;
};
void set_call_hooks(CallHooks hooks);

// "name(a, b, ...)" for messages.
std::string describe(const Fn& fn, const std::vector<Value>& args);

}  // namespace vxrel
