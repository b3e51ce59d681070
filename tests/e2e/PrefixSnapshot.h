// A snapshot of the Wine prefix as a user would compare it before and after a
// setup: every file of drive_c outside Wine's own folders and the temporary
// folder (path and size), and the exported registry of both views (HKLM\Software
// in the 32-bit and 64-bit view, HKCU), minus Wine's own churn and the shell
// compatibility keys that start-up writes for the engine's file name on every run.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Harness.h"

namespace qv::e2e {

struct Snapshot {
    std::map<std::string, uintmax_t> files;
    std::set<std::string> registry;
    bool operator==(const Snapshot& o) const { return files == o.files && registry == o.registry; }
};

// scratch: a folder for the exported registry files.
Snapshot TakeSnapshot(const fs::path& scratch);
// What differs, as readable lines ("+" new, "-" gone, "~" changed size).
std::vector<std::string> Differences(const Snapshot& before, const Snapshot& after);
// The first lines of a list, one per line, for a failure message.
std::string Joined(const std::vector<std::string>& lines);

}  // namespace qv::e2e
