// Shipping product files: the files and folders that "@files" lines name on the
// build machine become groups of the native file manifest, and the packager
// lays them out in the data folder beside the setup as data\<header>\<path>.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptCompiler.h"

namespace qv {

struct DataFile {
    std::string dataPath;             // relative to the data folder, with backslashes
    std::filesystem::path buildPath;  // the file on the build machine
    std::string component;            // "@component" of its command, or empty
};

// Why a path relative to the data folder (or a target subfolder) cannot be laid
// out there and installed under the same name, or "" when it can: parts
// separated by backslashes, none empty, "." or "..", no drive or stream colon,
// no slash and no character that Windows refuses in a name, no part ending in
// a dot or blank (Windows drops those, so the file would get another name).
std::string DataPathProblem(std::string_view path);

// A UTF-8 text in the Windows ANSI code page (1252, 932, ...), as the engine
// reads every text of the image; 65001 keeps it as it is. Throws
// std::runtime_error when a character has no place in the code page.
std::string ToCodePage(std::string_view utf8, int codePage);

// Resolves every "@files" entry (a folder brings all its files, subfolders
// included, below the entry's subfolder), appends the groups to the manifest
// (its names in the image's code page) and returns the files to copy. A path
// may be written with backslashes, as on Windows. Throws ToolError (the source
// and the "@files" line) for a missing path or a name the engine could not
// install under the same name (DataPathProblem, or outside the code page).
std::vector<DataFile> ResolveShippedFiles(const std::vector<ShippedFiles>& shipped,
                                          const std::string& sourcePath,
                                          const std::filesystem::path& sourceFolder,
                                          std::vector<std::string>& manifest, int codePage);

// The data file list that qvscript writes beside the image ("<image>.files"):
// one "data path<TAB>build path" line per file.
void WriteDataFileList(const std::filesystem::path& list, const std::vector<DataFile>& files);
// Throws ToolError (the list and its line) for a malformed line or a data path
// with a DataPathProblem, such as one that leaves the data folder.
std::vector<DataFile> ReadDataFileList(const std::filesystem::path& list);
// Copies the files into <setup folder>\data\ and puts the data folder marker
// there, an empty file named by the product code (when there is one), by which
// a maintenance run recognizes the setup's sources.
// Adds to the image's component-size section, for each "@component" that
// ships files, the bytes of those files; a size the section gives already
// (from [ComponentSizes]) stays as it is.
void AddComponentSizes(std::vector<std::string>& componentSizes,
                       const std::vector<DataFile>& files);

void LayOutDataFolder(const std::vector<DataFile>& files, const std::filesystem::path& setupFolder,
                      const std::string& productCode);

}  // namespace qv
