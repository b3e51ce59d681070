// A snapshot of the Wine prefix as a user would compare it before and after a
// setup: every entry of drive_c (the Windows folder and the temporary folder
// included) with its kind and, for files, its size and a hash of its content;
// and the exported registry: HKLM\Software in the 32-bit and 64-bit view, HKCU,
// the services (HKLM\System\CurrentControlSet\Services) and the session manager's
// key with PendingFileRenameOperations. Only Wine's own settings key and the
// shell compatibility keys that start-up writes for the engine's file name on
// every run are left out (named where they are left out).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Harness.h"

namespace qv::e2e {

struct Snapshot {
    // Path under drive_c: "folder", "file <size> <content hash>" or "link <target>".
    std::map<std::string, std::string> files;
    std::set<std::string> registry;
    bool operator==(const Snapshot& o) const { return files == o.files && registry == o.registry; }
};

// scratch: a folder for the exported registry files.
Snapshot TakeSnapshot(const fs::path& scratch);
// What differs, as readable lines ("+" new, "-" gone, "~" changed, with both states).
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after);
// The first lines of a list, one per line, for a failure message.
std::string Joined(const std::vector<std::string>& lines);

}  // namespace qv::e2e
