// Shipping product files: the files and folders that "@files" lines name on the
// build machine become groups of the native file manifest, and the packager
// lays them out in the data folder beside the setup as data\<header>\<path>.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ScriptCompiler.h"

namespace qv {

struct DataFile {
    std::string dataPath;             // relative to the data folder, with backslashes
    std::filesystem::path buildPath;  // the file on the build machine
};

// Resolves every "@files" entry (a folder brings all its files, subfolders
// included, below the entry's subfolder), appends the groups to the manifest and
// returns the files to copy. Throws std::runtime_error for a missing path.
std::vector<DataFile> ResolveShippedFiles(const std::vector<ShippedFiles>& shipped,
                                          const std::filesystem::path& sourceFolder,
                                          std::vector<std::string>& manifest);

// The data file list that qvscript writes beside the image ("<image>.files"):
// one "data path<TAB>build path" line per file.
void WriteDataFileList(const std::filesystem::path& list, const std::vector<DataFile>& files);
std::vector<DataFile> ReadDataFileList(const std::filesystem::path& list);
// Copies the files into <setup folder>\data\ and puts the data folder marker
// there, an empty file named by the product code (when there is one), by which
// a maintenance run recognizes the setup's sources.
void LayOutDataFolder(const std::vector<DataFile>& files, const std::filesystem::path& setupFolder,
                      const std::string& productCode);

}  // namespace qv
