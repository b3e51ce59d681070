#include "Packager.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "FileIO.h"
#include "PeImage.h"
#include "ToolError.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// A 7-Zip archive with no entries: the signature header alone.
const unsigned char kEmptyArchive[32] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C,
                                         0x00, 0x04, 0x8D, 0x9B, 0xD5, 0x0F};

}  // namespace

namespace {

// The bytes after the sections are replaced. A linker symbol table there goes
// too, and the file header stops pointing at it, so the overlay is not taken
// for symbols.
std::string ReplaceOverlay(const std::string& pe, const std::string& overlay, const char* what) {
    auto size = PeStubSize(pe);
    if (!size || *size > pe.size())
        throw std::runtime_error(std::string(what) + " is not a valid PE executable");
    std::string out = pe.substr(0, static_cast<size_t>(*size));
    if (PeSymbolTableOffset(out) >= *size) {
        // The stub size was found, so the headers lie inside the stub.
        const size_t header = static_cast<size_t>(*PeHeaderOffset(out));
        out.replace(header + 12, 8, 8, '\0');  // PointerToSymbolTable, NumberOfSymbols
    }
    return out + overlay;
}

}  // namespace

std::string AttachImageToStub(const std::string& stub, const std::string& image) {
    return ReplaceOverlay(stub, image, "the engine stub");
}

std::string AttachOverlay(const std::string& library, const std::string& overlay) {
    return ReplaceOverlay(library, overlay, "the archive library");
}

int RunProgram(const std::vector<std::string>& args, const fs::path& folder) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string dir = folder.string();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeResourceArchive(const fs::path& folder, const fs::path& archive) {
    fs::remove(archive);
    if (folder.empty()) {
        WriteFileBytes(archive.string(), std::string(reinterpret_cast<const char*>(kEmptyArchive),
                                                     sizeof kEmptyArchive));
        return;
    }
    // "--" ends the switches; the archive path is absolute and the files are
    // named "." inside the folder, so no name can be read as a switch.
    const int code = RunProgram(
        {"7zz", "a", "-t7z", "-bso0", "-bsp0", "-snl", "--", fs::absolute(archive).string(), "."},
        folder);
    if (code != 0 || !fs::exists(archive))
        throw ToolError(archive.string(),
                        code == 127 ? "7zz is not installed (apt-get install 7zip)"
                                    : "7zz could not make the resource archive (exit code " +
                                          std::to_string(code) + ")");
}

}  // namespace qv
