// "Find All Files" and "Delete Files Recursive": the file search below a folder
// with a wildcard pattern, on the file-search worker or on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TDispatchTable;

// What a search on the worker reports and polls.
class TSearchObserver {
  public:
    virtual void Progress(std::string_view text, int64_t position) = 0;
    virtual bool Terminated() = 0;

  protected:
    ~TSearchObserver() = default;
};

// The full paths below the folder of path (up to its last "\" or ":") that match
// its pattern (the rest): each subfolder's results first (with subfolders), then
// the subfolder's own path (with folder names), then the folder's matching
// files. Junctions and symbolic links are listed but never entered. Without an
// observer: no progress and no termination checks.
std::vector<std::string> SearchFiles(const std::string& path, bool subfolders, bool folderNames,
                                     TSearchObserver* observer);

// True for "X:\..." and "\\server\share...": a root that the search may start
// from. A relative or empty path (an unset variable) would be resolved against
// the current folder, which is never what a script meant to search or delete.
bool IsAbsoluteSearchPath(std::string_view path);

// "Delete Files Recursive" of path: the files that match, then every subfolder
// that ends up empty; the folder of path itself stays. Lists again until the
// count of entries holds still, for at most kDeletePasses passes.
inline constexpr int kDeletePasses = 16;
void DeleteFilesRecursive(const std::string& path);

void RegisterFileSearchCommands(TDispatchTable& table);

}  // namespace qv
