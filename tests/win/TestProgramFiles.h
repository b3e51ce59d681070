// Small helpers of the Windows tests that start test programs: where this test
// program lies, a file read whole, and a wait for a condition.
#pragma once

#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qv::test {

// The folder of this test program (with its backslash), where the build put qvargs.
inline std::string OwnProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks the condition every 50 ms for up to ms milliseconds.
inline bool WaitFor(const std::function<bool()>& condition, DWORD ms = 10000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(50))
        if (condition()) return true;
    return condition();
}

}  // namespace qv::test
