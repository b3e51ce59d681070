// The engine's one way to start a program and wait for it: through the shell's
// execute operation (documents and links too) or as a process with a command
// line, shown or hidden, waited for with a check once a second that may give up,
// and its exit code. "Run Program", "Run Program As", the light-mode child setup
// and the registration of servers all start their programs here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "FunctionRef.h"

namespace qv::win {

// Exit codes that are not the program's own.
inline constexpr int32_t kStillActive = STILL_ACTIVE;  // 259: not waited for, still running
inline constexpr int32_t kLaunchFailed = -1;           // not started, or no process to wait for

struct TProgramStart {
    enum class Via : uint8_t {
        Shell,    // the "open" verb, then the default verb
        Process,  // CreateProcess of "program" arguments
    };
    std::string program;
    std::string arguments;
    std::string folder;        // the working folder; empty: the engine's current one
    int show = SW_SHOWNORMAL;  // -1: the program's default window state
    bool wait = true;
    Via via = Via::Shell;
    DWORD creationFlags = 0;  // Process only
    std::string environment;  // Process only: a NUL-separated block; empty inherits the engine's
};

// Asked once a second while waiting: true ends the wait (the program runs on).
using TGiveUp = FunctionRef<bool()>;
inline constexpr auto kNeverGiveUp = [] { return false; };

// A process handle that is closed when it goes.
class TProcessHandle {
  public:
    TProcessHandle() = default;
    explicit TProcessHandle(HANDLE h) : h_(h) {}
    ~TProcessHandle();
    TProcessHandle(TProcessHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    TProcessHandle& operator=(TProcessHandle&& other) noexcept;
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    HANDLE h_ = nullptr;
};

// "program" arguments: the command line of a process start.
std::string CommandLineOf(const std::string& program, const std::string& arguments);

// Starts the program; an empty handle when it did not start or the shell
// started it without a process (a document opened by a running program), with
// the system's error in *error (ERROR_INVALID_HANDLE for the latter).
TProcessHandle StartProgram(const TProgramStart& start, DWORD* error = nullptr);

// The exit code of a started process: waited for (checking once a second, as
// long as giveUp does not answer true) when wait is set, else its state now
// (kStillActive while it runs). kLaunchFailed when there is no process.
int32_t AwaitProcess(const TProcessHandle& process, bool wait, TGiveUp giveUp = kNeverGiveUp);

// StartProgram, then AwaitProcess.
int32_t LaunchProgram(const TProgramStart& start, TGiveUp giveUp = kNeverGiveUp,
                      DWORD* error = nullptr);

}  // namespace qv::win
