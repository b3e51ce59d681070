// The file-system floor for bench/extract/run.sh: copies a folder tree with one
// CreateDirectoryA per folder and one CopyFileA per file, nothing else.
//   bench_copy SOURCE TARGET
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool CopyTree(const std::string& from, const std::string& to) {
    if (!CreateDirectoryA(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string source = from + "\\" + name, target = to + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(source, target);
        else
            ok = CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
    } while (ok && FindNextFileA(h, &found));
    FindClose(h);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copy SOURCE TARGET\n");
        return 2;
    }
    if (!CopyTree(argv[1], argv[2])) {
        std::fprintf(stderr, "bench_copy: failed with error %lu\n", GetLastError());
        return 1;
    }
    return 0;
}
