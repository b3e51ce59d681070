// Files by wide path. The engine keeps its own paths in UTF-16 so that names
// outside the ANSI code page and paths past MAX_PATH reach the file system;
// ANSI text is made only where a stored format or an interface asks for it
// (script variables, the archive library).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::win {

// ANSI code page text to UTF-16 and back; Narrow writes "?" for what the code
// page lacks.
std::wstring Widen(std::string_view ansi);
std::string Narrow(std::wstring_view wide);
// True when the text survives the trip to the ANSI code page and back unchanged.
bool FitsAnsi(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The form of a path for the wide API: a long one made full and given the
// "\\?\" (or "\\?\UNC\") prefix; a short one as it is.
std::wstring ApiPath(const std::wstring& path);

// The attributes of a file or folder (FILE_ATTRIBUTE_*), or
// INVALID_FILE_ATTRIBUTES when there is none.
uint32_t PathAttributes(const std::wstring& path);
// Whether a file or folder, a folder, a file (not a folder) is there; narrow
// paths are in the ANSI code page.
bool PathExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool PathExists(const std::string& path);
bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);
// The bytes of a file from offset to its end; nullopt when the file is no
// longer than offset. Throws when the file cannot be opened or read.
std::optional<std::string> ReadFileFrom(const std::wstring& path, uint64_t offset);
std::string ReadWholeFile(const std::wstring& path);
// The whole file; nullopt when it cannot be opened or read (never throws).
std::optional<std::string> ReadWholeFileNoThrow(const std::wstring& path);
// Creates or truncates the file; false on failure, with the system's last error.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes);
// Moves a file over another in one step, written through to the disk: the
// target is the old file or the new one, never neither, also when the run is
// killed. False with the system's last error; the target then stays as it was.
bool MoveOver(const std::wstring& from, const std::wstring& to);
// Makes a file writable and deletes it.
bool DeleteAnyFile(const std::wstring& path);
// Copies a file's bytes, attributes and last-write time with one create and
// sequential writes: far fewer file-system calls than CopyFileEx, which matters
// where each call is a round trip (Wine). With failIfExists an existing target
// fails with ERROR_FILE_EXISTS and is left alone. onBytes (may be empty) gets the
// size of each chunk written; false from it stops the copy with
// ERROR_REQUEST_ABORTED. A failed copy removes the target it created or
// truncated. False with the system's last error.
bool CopyFileData(const std::wstring& from, const std::wstring& to, bool failIfExists,
                  const std::function<bool(uint64_t)>& onBytes);

struct FolderEntry {
    std::wstring name;
    uint32_t attributes;
};
// The entries of a folder without "." and "..", in the order the system lists them.
std::vector<FolderEntry> ListFolder(const std::wstring& folder);

// Clears every file's attributes and deletes it; with recurse, empties each
// subfolder depth first and removes it (a junction or link is removed without
// entering it: what it points to is not ours). The folder itself stays. Errors
// are ignored. Any name and any length of path.
void EmptyFolder(const std::wstring& folder, bool recurse);
// The one tree remover of the engine: empties the folder three times in a row,
// then removes it. A folder that is itself a link or junction is removed
// without being entered. Errors are ignored.
void DeleteFolderTree(const std::wstring& folder);

}  // namespace qv::win
