// Blob workers.
#pragma once

#include "vexal/frame.h"

// The whole blob as one text: mode 1 a result buffer (cut at 32767 bytes),
// mode 0 a malloc block of blob length + 1 that the caller frees.
VX_EXPORT char* intern_blobaspchar(BLOBCALLBACK blob, int mode);
