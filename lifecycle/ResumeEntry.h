// The resume entry of a product in the Run and RunOnce keys, which a restart
// command leaves so that Windows starts the setup again.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct TCommandLine;

// The value name: the eight characters after the product code's opening brace.
std::string ResumeEntryName(std::string_view productCode);

// The command that resumes the setup after a restart: the program in double
// quotes (a path with a blank, unquoted, would let Windows start another
// program), then this run's switches (/s, /update, /l=, /g=, /m=, /p=), each in
// double quotes when it holds a blank. NAME=value overrides stay out: the Run
// keys are open to every user's eyes and an override may carry a password;
// what the script needs after the restart it keeps in its saved variables.
std::string ResumeCommand(std::string_view program, const TCommandLine& cmd);

#ifdef _WIN32
// Writes the entry under RunOnce (once) or Run of HKEY_LOCAL_MACHINE (all
// users) or HKEY_CURRENT_USER; the system's error code, 0 when written.
unsigned long WriteResumeEntry(std::string_view productCode, bool allUsers, bool once,
                               const std::string& command);

// Deletes the product's entry from RunOnce and Run, under HKEY_CURRENT_USER and
// then HKEY_LOCAL_MACHINE; errors are ignored.
void DeleteResumeEntries(std::string_view productCode);
#endif

}  // namespace qv
