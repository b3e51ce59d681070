/*
 * Reads facts about the running process: the executable's path from the module API, the arguments
 * from the command line as the shell splits them, and the stub size from the PE headers mapped at
 * the module's base.
 */
#include "ModuleImage.h"

#include <windows.h>

#include <shellapi.h>

#include <stdexcept>
#include <string_view>

#include "PeImage.h"

namespace qv::win {

std::wstring OwnExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw std::runtime_error("Cannot read the executable's path");
        // A count equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, ...) and the call repeats.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::wstring> OwnArguments() {
    std::vector<std::wstring> args;
    int n = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
        // Index 0 is the program itself and is left out.
        for (int i = 1; i < n; ++i) args.emplace_back(argv[i]);
        LocalFree(argv);
    }
    return args;
}

uint64_t OwnStubSize() {
    const auto* base = reinterpret_cast<const char*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    // The headers run to the end of the section table: the DOS header's offset, the 4-byte PE
    // signature, the file header, the optional header and one entry per section.
    const size_t headers = static_cast<size_t>(dos->e_lfanew) + sizeof(DWORD) +
                           sizeof(IMAGE_FILE_HEADER) + nt->FileHeader.SizeOfOptionalHeader +
                           size_t(nt->FileHeader.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER);
    auto size = PeStubSize(std::string_view(base, headers));
    if (!size) throw std::runtime_error("The executable's own headers are not a PE image");
    return *size;
}

}  // namespace qv::win
