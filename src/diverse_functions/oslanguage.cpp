// oslanguage: the default language code of the server process, as the name
// functions without a language argument use it.
#include "vexal/language.h"

VX_EXPORT char* oslanguage(void) {
    const char* code = intern_getlang();
    return vx::text_result(code, strnlen(code, 2));
}
