// Blob workers.
#pragma once

#include "vexal/frame.h"

// The whole blob as one text, without trailing white space (cut off by the
// terminator; the bytes behind it stay as read): mode 1 a result buffer (the
// first 32767 bytes of a longer blob), mode 0 a malloc block of blob length
// + 1 that the caller frees. A NULL blob (null record or handle) is the empty
// text; a null pointer only when memory cannot be had.
VX_EXPORT char* intern_blobaspchar(BLOBCALLBACK blob, int mode);
