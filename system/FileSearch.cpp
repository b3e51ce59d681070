/*
 * Walks a folder tree with FindFirstFileA, matching files against a wildcard pattern. This serves
 * Find All Files, which runs on a TFindAllFilesThread worker when the host has a form and in place
 * otherwise, and Delete Files Recursive, which lists the tree again after each round of deletions.
 * TFileSearch recurses folder by folder and reports through a TSearchObserver. The observer's
 * Progress feeds the worker's shared progress variables, and its Terminated stops the walk. Both
 * commands log and refuse any path that IsAbsoluteSearchPath rejects.
 */
#include "FileSearch.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "Bitness.h"
#include "DispatchTable.h"
#include "ImageListPool.h"
#include "ScriptVariables.h"
#include "WorkerThread.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// The search's progress position, run for the whole life of the process: 0 to 100
// and round again. Written by the worker only.
std::atomic<int> g_searchCounter{0};

// Matches the "." and ".." entries, which would otherwise make the walk enter the folder itself or
// its parent.
bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// One search: the pattern and flags stay, the folders change.
class TFileSearch {
  public:
    TFileSearch(const std::string& pattern, bool subfolders, bool folderNames,
                TSearchObserver* observer)
        : pattern_(pattern),
          subfolders_(subfolders),
          folderNames_(folderNames),
          observer_(observer) {}
    std::vector<std::string> found;

    // False when the worker was asked to terminate.
    bool Search(std::string folder) {
        if (observer_) {
            // The counter steps from 0 to 100 and then wraps; for example, 100 becomes 101 % 101 =
            // 0.
            const int counter = (g_searchCounter.load() + 1) % 101;
            g_searchCounter.store(counter);
            observer_->Progress("$IGNORE$", counter);
        }
        // Adds the separator so that folder + name forms a path. An empty folder stays empty, and
        // the search then works relative to the current folder.
        if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
        // The && runs Files only when Folders was not stopped, which gives the documented order:
        // subfolders' results first, then this folder's files.
        return Folders(folder) && Files(folder);
    }

  private:
    bool Terminated() const { return observer_ && observer_->Terminated(); }

    bool Folders(const std::string& folder) {
        WIN32_FIND_DATAA entry;
        HANDLE h = FindFirstFileA((folder + "*.*").c_str(), &entry);
        // A folder that cannot be listed counts as finished, not as terminated.
        if (h == INVALID_HANDLE_VALUE) return true;
        bool going = true;
        do {
            // A continue in a do-while jumps to the loop condition, so FindNextFileA still
            // advances past skipped entries.
            if (IsDots(entry.cFileName) || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            const std::string path = folder + entry.cFileName;
            // A junction or directory link is named but never entered: what it
            // points to lies outside the tree.
            if (subfolders_ && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // The nested Search's own return value is dropped; Terminated is polled instead,
                // which also catches a stop requested deeper down.
                Search(path + "\\");
                going = !Terminated();
                if (!going) break;
            }
            // A folder's own path follows everything found inside it.
            if (folderNames_) found.push_back(path);
        } while (FindNextFileA(h, &entry));
        FindClose(h);
        return going;
    }

    bool Files(const std::string& folder) {
        WIN32_FIND_DATAA entry;
        // The pattern applies to files only; folders were listed with *.* so that every subfolder
        // is entered whatever the pattern is.
        HANDLE h = FindFirstFileA((folder + pattern_).c_str(), &entry);
        if (h == INVALID_HANDLE_VALUE) return true;
        bool going = true;
        do {
            if (IsDots(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            found.push_back(folder + entry.cFileName);
            // Every match is reported as it is found, and the stop request is polled after each
            // file.
            if (observer_) observer_->Progress(found.back(), -1);
            going = !Terminated();
        } while (going && FindNextFileA(h, &entry));
        FindClose(h);
        return going;
    }

    // This is a reference, so it is valid only while the string given to the constructor lives;
    // SearchFiles keeps that string alive for the whole search.
    const std::string& pattern_;
    bool subfolders_, folderNames_;
    TSearchObserver* observer_;
};

// ---- the file-search worker ----

class TFindAllFilesThread : public TWorkerThread {
  public:
    TFindAllFilesThread(TImageListPool& pool, ScriptVariables& vars, std::string path,
                        bool subfolders, bool folderNames)
        : TWorkerThread(pool, vars),
          path_(std::move(path)),
          subfolders_(subfolders),
          folderNames_(folderNames) {}
    // Read after the worker has finished.
    const std::vector<std::string>& Found() const { return found_; }

  protected:
    void Execute() override {
        TRedirectionScope redirection;
        // Runs on the worker thread under its own redirection scope. The command reads found_ only
        // after the wait has ended.
        found_ = SearchFiles(path_, subfolders_, folderNames_, &observer_);
    }

  private:
    // The search's reports go to the shared progress variables.
    struct TObserver : TSearchObserver {
        explicit TObserver(TFindAllFilesThread& thread) : thread(thread) {}
        void Progress(std::string_view text, int64_t position) override {
            thread.PublishProgress(text, position, 100, 0);
        }
        bool Terminated() override { return thread.Terminated(); }
        TFindAllFilesThread& thread;
    };
    // Built from *this during construction; it keeps only the reference, which Execute uses later.
    TObserver observer_{*this};

  private:
    std::string path_;
    bool subfolders_, folderNames_;
    std::vector<std::string> found_;
};

const TWorkerKind kFindFilesWait = {TImageListPool::kTfafTimer, true, false, false,
                                    "Cancel at Find-Files Time"};

void RefuseRelativePath(TScriptRun& run, const std::string& path) {
    run.Host().Log(run.CurrentName() + ": refused the path \"" + path +
                   "\": it is not a full path (an unset variable?)");
}

void FindAllFilesCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string path = run.AsPath(1);
    const bool subfolders = run.Flag(2), folderNames = run.Flag(3);
    const std::string result = run.ResultByReference(4);
    std::vector<std::string> found;
    if (!IsAbsoluteSearchPath(path)) {
        RefuseRelativePath(run, path);
    } else {
        TImageListPool* pool = run.Host().HostForm();
        if (!pool) {
            // Without windows the search runs in place.
            found = SearchFiles(path, subfolders, folderNames, nullptr);
        } else {
            TFindAllFilesThread worker(*pool, run.Vars(), path, subfolders, folderNames);
            // EndRun means the user cancelled while waiting. The result variable is left unset and
            // the whole run is cancelled.
            if (WaitForWorker(*pool, run.Vars(), worker, kFindFilesWait) == TWaitOutcome::EndRun) {
                run.Host().Log("    Find All Files cancelled: " + path);
                run.CancelByUser("the user cancelled the setup at Find All Files");
                return;
            }
            found = worker.Found();
        }
    }
    // The paths are joined with '|'; for example, two matches give C:\a\x.txt|C:\a\y.txt.
    run.Vars().SetResultVariable(result, JoinDelimitedText(found, '|'), run.Origin());
}

void DeleteFilesRecursiveCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string path = run.Vars().ExpandPath(run.Param(1));
    if (!IsAbsoluteSearchPath(path)) {
        RefuseRelativePath(run, path);
        return;
    }
    DeleteFilesRecursive(path);
}

}  // namespace

std::vector<std::string> SearchFiles(const std::string& path, bool subfolders, bool folderNames,
                                     TSearchObserver* observer) {
    const size_t cut = path.find_last_of("\\:") + 1;  // 0 without a folder part
    const std::string pattern = path.substr(cut);
    TFileSearch search(pattern, subfolders, folderNames, observer);
    // Search's result is ignored, so a terminated walk returns whatever was found before the stop.
    search.Search(path.substr(0, cut));
    return std::move(search.found);
}

bool IsAbsoluteSearchPath(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // For example, C:\x passes, while C:x (relative to the drive's current folder) and \x (the
    // current drive's root) fail.
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
    // A UNC start needs exactly two backslashes followed by something else, so \\\x fails.
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

void DeleteFilesRecursive(const std::string& path) {
    std::vector<std::string> entries = SearchFiles(path, true, true, nullptr);
    // Each pass deletes the files, then removes the folders, then lists the tree again. The loop
    // ends when a pass leaves the count unchanged or when the pass limit is reached.
    for (int pass = 0; pass < kDeletePasses; ++pass) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            // A link's own attributes only; the attributes call would reach its target.
            const DWORD attributes = GetFileAttributesA(it->c_str());
            // Clears read-only and similar attributes so that DeleteFileA can remove the file.
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
            // On a folder this call fails, leaving the folder for RemoveDirectoryA below, which
            // succeeds only on folders that are already empty.
            DeleteFileA(it->c_str());
        }
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) RemoveDirectoryA(it->c_str());
        std::vector<std::string> again = SearchFiles(path, true, true, nullptr);
        // An unchanged count means the pass removed nothing more, so a further pass would only
        // repeat the same failures.
        if (again.size() == entries.size()) return;
        entries = std::move(again);
    }
}

void RegisterFileSearchCommands(TDispatchTable& table) {
    table.Register("Find All Files", FindAllFilesCommand);
    table.Register("Delete Files Recursive", DeleteFilesRecursiveCommand);
}

}  // namespace qv
