/* The example product's library: the text of its greeting. */
#define QV_EXAMPLELIB_BUILD
#include "examplelib.h"

static const char kSuffix[] = " from Quorvane Example 1.0.0.";

BOOL ExampleGreeting(const char* greeting, char* out, int size) {
    const int needed = lstrlenA(greeting) + (int)sizeof kSuffix;
    if (size < needed) return FALSE;
    lstrcpyA(out, greeting);
    lstrcatA(out, kSuffix);
    return TRUE;
}
