// The fuzzing harness: one input is one call of a registry function, with
// its arguments decoded from the input's bytes, and a check of the result
// against the calling frame's contract.
//
// The same code serves the libFuzzer targets (clang, sanitizers, coverage)
// and the corpus replay of the normal build (a small main feeding each file),
// so every run of the test suite replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxfuzz {

// Calls one function of `group` ("dates", "numbers", "strings", "blobs_uuids")
// as the input says. A broken contract aborts with a message on stderr.
void run_one(const char* group, const std::uint8_t* data, std::size_t size);

// A few inputs per function of the group: each argument at its first
// interesting value, at SQL NULL, and each text at its longest.
std::vector<std::vector<std::uint8_t>> seeds(const char* group);

// The names of the group's functions, in the order the selector counts.
std::vector<const char*> names(const char* group);

// The ib_util_malloc blocks of the current call (see allocator.cpp).
namespace blocks {
bool owns(const void* p, std::size_t* size);  // p is the start of a live block
void release(void* p);
std::size_t live();
void release_all();
}  // namespace blocks

}  // namespace vxfuzz
