// Allocation faults on demand, for the out-of-memory tests: every heap
// block of the process (malloc and its relatives, operator new in all its
// forms) and every mmap passes through a counting hook in this program, and
// the hook can make the n-th allocation of the calling thread fail, as a
// system out of memory would.
#pragma once

#include <cstddef>

namespace vxoom {

// From now on the calling thread's n-th allocation fails (n from 1); with
// `persistent` every one after it fails too (and resumes them).
void fail_at(long n, bool persistent);
// Stops counting and failing; returns how many allocations were asked for
// since fail_at().
long stop();
// Leaves the calling thread's allocations alone until resume(), neither
// counted nor failed (the test's own work between the library's).
void pause();
void resume();
// Whether an allocation was failed since fail_at().
bool failed();

// Blocks allocated by the calling thread between resume() and pause()
// while counting or failing (the library's own, not the test's) and not
// yet released by anyone; -1 when more were live at once than the table
// keeps.
long library_blocks();


}  // namespace vxoom
