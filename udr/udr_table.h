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
    const char* signature; // its UDR signature, "(TIMESTAMP, INTEGER) RETURNS TIMESTAMP", for messages
    // For each legacy argument (as in kinds) and then the result, two
    // numbers: a text's length in characters (0 for other kinds) and the
    // character set of a text or blob (kAsDeclared: the declaration's own).
    const unsigned short* fields;
};

constexpr unsigned short kAsDeclared = 0xFFFF;

const Row* rows(unsigned* count) noexcept;

}  // namespace vexal_udr
