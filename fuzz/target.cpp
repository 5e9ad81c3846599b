// A libFuzzer target: one group of the library's functions (VXFUZZ_GROUP,
// set by the build), one call per input. Built with -fsanitize=fuzzer for
// fuzzing, and with replay.cpp's main for the corpus replay of the test suite.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vxfuzz::run_one(VXFUZZ_GROUP, data, size);
    return 0;
}
