#include "SetupLog.h"

#include <windows.h>

#include <string>

namespace qv {

void TSetupLog::WriteLine(std::string_view line) {
    if (path_.empty()) return;
    std::string text(line);
    text += "\r\n";
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);

    const DWORD disposition = started_ ? OPEN_ALWAYS : CREATE_ALWAYS;
    started_ = true;
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, wide.data(), static_cast<DWORD>(wide.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);
}

TSetupLog& SetupLog() {
    static TSetupLog log;
    return log;
}

}  // namespace qv
