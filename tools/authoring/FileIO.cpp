/*
 * Whole-file reads and writes for the tools, where every failure becomes a ToolError naming the
 * path. When the C library set errno, its reason is appended. Folders are refused before any
 * stream is opened.
 */
#include "FileIO.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolError.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string Reason() {
    return errno ? std::string(": ") + std::strerror(errno) : std::string();
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
    // A folder is checked first so that the message says it is a folder rather than giving a bare
    // open failure.
    if (IsFolder(path)) throw ToolError(path, "is a folder, not a file");
    // errno is cleared before the open so that Reason reports only what this open set, not a value
    // left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path, "cannot open" + Reason());
    std::ostringstream all;
    all << in.rdbuf();
    // Only bad() counts as a read error. An empty file simply yields an empty string.
    if (in.bad()) throw ToolError(path, "cannot read" + Reason());
    return all.str();
}

std::string ReadTextFile(const std::string& path) {
    std::string text = ReadFileBytes(path);
    // Only a mark at the very start is removed; the rest of the bytes are unchanged.
    if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    return text;
}

void CreateFolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent folder, so there is nothing to create.
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw ToolError(folder.string(), "cannot create the folder: " + ec.message());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    if (IsFolder(path)) throw ToolError(path, "is a folder, not a file");
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(path, "cannot create" + Reason());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Write errors may only appear when the buffer is flushed, so a failed flush is reported as a
    // failed write.
    if (!out.flush()) throw ToolError(path, "cannot write" + Reason());
}

}  // namespace qv
