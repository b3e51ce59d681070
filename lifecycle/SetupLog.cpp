/*
 * Writes the setup log one line at a time: the file is opened, its pointer is moved to the end,
 * the line is written, and the file is closed. The first write of the run truncates the file.
 * SetupLog returns one function-local static instance shared by every caller.
 */
#include "SetupLog.h"

#include <windows.h>

#include <string>

#include "WideFiles.h"

namespace qv {

void TSetupLog::WriteLine(std::string_view ansiLine) {
    if (!path_.empty()) WriteLine(win::Widen(ansiLine));
}

void TSetupLog::WriteLine(std::wstring_view line) {
    if (path_.empty()) return;
    std::wstring text(line);
    text += L"\r\n";
    // Only the first line uses CREATE_ALWAYS to truncate. started_ is set even when that open
    // fails.
    const DWORD disposition = started_ ? OPEN_ALWAYS : CREATE_ALWAYS;
    started_ = true;
    HANDLE h =
        CreateFileW(win::ApiPath(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);
}

TSetupLog& SetupLog() {
    static TSetupLog log;
    return log;
}

}  // namespace qv
