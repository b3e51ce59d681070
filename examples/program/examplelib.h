/* The example product's library. */
#ifndef QV_EXAMPLE_EXAMPLELIB_H
#define QV_EXAMPLE_EXAMPLELIB_H

#include <windows.h>

#ifdef QV_EXAMPLELIB_BUILD
#define QV_EXAMPLELIB_API __declspec(dllexport)
#else
#define QV_EXAMPLELIB_API __declspec(dllimport)
#endif

/* Writes "<greeting> from Quorvane Example 1.0.0." into out (size bytes);
   FALSE when it does not fit. */
QV_EXAMPLELIB_API BOOL ExampleGreeting(const char* greeting, char* out, int size);

#endif
