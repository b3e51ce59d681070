// "Run Program As": a program started as another account (log-on with the
// account's profile), without the engine's elevation ("$ZEPH_UAC$": with the
// desktop shell's token), or as the engine's own user; on the run-as worker,
// waited for or not, its exit code in the result variable.
#pragma once

#include <windows.h>

#include <string>

#include "ProgramLauncher.h"

namespace qv {

class TDispatchTable;

// The user name that asks for a start without the engine's elevation.
inline constexpr char kRunWithoutElevation[] = "$ZEPH_UAC$";

// Exit codes of a start that failed.
enum : int32_t {
    kRunAsOpenShellFailed = -7,
    kRunAsOpenTokenFailed = -8,
    kRunAsDuplicateFailed = -9,
    kRunAsPrivilegesFailed = -10,
    kRunAsCreateFailed = -11,
};

// What a start needs: the program and its arguments (the command line is
// "program" arguments), the window state (-1 the default), the environment
// block (empty: the engine's). The working folder is the engine's current one.
struct TRunAsStart {
    std::string program, arguments;
    int show = -1;
    std::string environment;
    std::string user, password, domain;
};

// The system's facilities beyond an ordinary process start, which Wine does
// not have (it stubs the log-on start and knows no integrity levels): the one
// point that tests replace.
class TRunAsSystem {
  public:
    virtual ~TRunAsSystem() = default;
    struct Started {
        win::TProcessHandle process;
        int32_t failure = 0;  // the exit code to report when there is no process
    };
    // Under the account, with its profile: kLaunchFailed when the system has no
    // such function, kRunAsCreateFailed when it fails.
    virtual Started StartWithLogon(const TRunAsStart& start);
    // True when a start without elevation applies: Windows Vista or later, the
    // engine at high integrity, the desktop shell at medium integrity, and the
    // engine may debug other processes.
    virtual bool ShellTokenApplies();
    // With a copy of the desktop shell's token stripped of the administrative
    // privileges: kRunAsOpenShellFailed ... kRunAsCreateFailed, kLaunchFailed
    // when the system has no such function.
    virtual Started StartWithShellToken(const TRunAsStart& start);
};

// The system's own facilities unless a test put others in place (nullptr: back to them).
void SetRunAsSystem(TRunAsSystem* system);

// The exit code of "Run Program As" once its inputs are read, on the calling
// thread (the command runs it on the run-as worker).
int32_t RunAs(const TRunAsStart& start, bool wait, TRunAsSystem& system,
              win::TGiveUp giveUp = win::kNeverGiveUp);

// The window state of parameter 4 (0 normal, 1 hidden, 2 maximized,
// 3 minimized, 4 minimized without activation) as a show command; -1 (the
// default) for any other value.
int ShowCommandOfWindowState(int64_t state);

void RegisterRunProgramAsCommand(TDispatchTable& table);

}  // namespace qv
