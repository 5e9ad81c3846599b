// The UDR front end's view of the registry: one row per SQL function, with
// the library entry point it calls. Generated from the registry (see
// vexal_udr_table.inc in the build folder).
#pragma once

namespace vexal_udr {

using Entry = void (*)();

struct Row {
    const char* name;
    Entry entry;           // the library's own entry point
    const char* kinds;     // one letter per legacy argument: i h d t D T s b
    char result;           // the same letters for the result ('b': blob through blob_arg)
    unsigned length;       // a text result's declared length in the legacy declaration
    unsigned blob_arg;     // 1-based argument that carries a blob result, 0 for none
    bool returns_argument; // the result points into an argument: not released
};

const Row* rows(unsigned* count) noexcept;

}  // namespace vexal_udr
