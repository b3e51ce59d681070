// A shipped binary's handler of uncaught exceptions: this program runs itself
// with "--throw" (an exception leaves a noexcept function there), reads what
// the child wrote on standard error and its exit code, and fails unless the
// child ended with a failure code and named the exception's message.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

void Throw() {
    throw std::runtime_error("disk on fire");
}

void ThrowThroughNoexcept() noexcept {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
    Throw();
#pragma GCC diagnostic pop
}

int Check() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return 2;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" --throw";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdError = write;
    start.hStdOutput = write;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &child))
        return 2;
    CloseHandle(write);
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got) output.append(buffer, got);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    std::printf("child exit code %lu, output: %s\n", code, output.c_str());
    const bool named =
        output.find("terminated by an uncaught error: disk on fire") != std::string::npos;
    return code != 0 && named ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--throw") == 0) {
        ThrowThroughNoexcept();
        return 0;  // not reached
    }
    const int result = Check();
    std::printf("%s\n", QV_TESTS_RAN_LINE);  // tests/wine/qvisolate looks for it
    std::fflush(stdout);
    return result;
}
