// What a shipped binary (the engine, vro.lib) does when an exception escapes
// where nothing catches it (a thread's body, a destructor): says so on standard
// error and aborts, so the process ends with a failure code.
//
// This replaces the runtime's own handler of the same name, which prints the
// exception's type by its demangled name: its demangler alone is some 40 KB in
// each binary linked with the static runtime. It must be linked as an object
// file (qv_shipped_binary does), so that the runtime's is never pulled in.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    const char* what = "no exception";
    if (std::exception_ptr current = std::current_exception()) {
        what = "an exception that is not a std::exception";
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    // No formatted printing: it would bring the runtime's whole formatter in.
    std::fputs("terminated by an uncaught error: ", stderr);
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace __gnu_cxx
