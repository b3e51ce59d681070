/*
 * Turns "@files" entries into groups of the native file manifest and a list of DataFile records,
 * then copies those files into the data folder. ResolveShippedFiles fills both the manifest and
 * the list, checking every name with DataPathProblem and ToCodePage. WriteDataFileList and
 * ReadDataFileList carry the list between runs as tab-separated lines. AddComponentSizes sums file
 * bytes per component from the list. LayOutDataFolder checks every data path again before it
 * copies any file.
 */
#include "DataFolder.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "PathText.h"
#include "TextUtil.h"
#include "ToolError.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// An empty side adds no separator, so Joined("", "a.txt") is "a.txt" and Joined("App", "") is
// "App"; the result never gains a stray leading or trailing backslash.
std::string Joined(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "\\" + b;
}

std::string Quoted(std::string_view text) {
    return "\"" + CutForMessage(text) + "\"";
}

}  // namespace

std::string DataPathProblem(std::string_view path) {
    if (path.empty()) return "is empty";
    if (path.front() == '/') return "is absolute, not inside its folder";
    size_t start = 0;
    // When no further backslash is found, end is npos and substr takes the rest of the text as the
    // last part.
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string_view part = path.substr(start, end - start);
        // An empty first part means the path began with a backslash, so it counts as absolute. An
        // empty later part comes from "a\\\\b" or a trailing backslash, as in "a\\".
        if (part.empty())
            return start == 0 ? "is absolute, not inside its folder" : "has an empty part";
        if (std::string problem = NamePartProblem(part); !problem.empty()) return problem;
        if (end == std::string_view::npos) return "";
        start = end + 1;
    }
}

std::string ToCodePage(std::string_view utf8, int codePage) {
    // 65001 is UTF-8 itself, and an empty text needs no conversion, so iconv is never opened in
    // either case.
    if (codePage == 65001 || utf8.empty()) return std::string(utf8);
    const iconv_t cd = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("code page " + std::to_string(codePage) + " is not known here");
    // The buffer allows four output bytes per input byte. iconv lowers outLeft by what it writes,
    // and the resize below keeps only those bytes.
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* at = out.data();
    const size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    // A failed call, or any input left unconverted, is reported as a character the code page
    // cannot hold.
    if (done == static_cast<size_t>(-1) || inLeft != 0)
        throw std::runtime_error(Quoted(utf8) + " has a character outside code page " +
                                 std::to_string(codePage) + " (the image's CodePage)");
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<DataFile> ResolveShippedFiles(const std::vector<ShippedFiles>& shipped,
                                          const std::string& sourcePath,
                                          const fs::path& sourceFolder,
                                          std::vector<std::string>& manifest, int codePage) {
    std::vector<DataFile> files;
    // Entries that name the same header share one group. order records headers by first
    // appearance, so the manifest lists groups in that order.
    std::map<std::string, std::vector<std::string>> groups;  // header -> pairs
    std::vector<std::string> order;
    for (const ShippedFiles& s : shipped) {
        // Every failure is a ToolError that points at this entry's "@files" line in the source.
        auto fail = [&](const std::string& message) {
            throw ToolError(sourcePath, s.line, "@files: " + message);
        };
        // The source's own form is the Windows one: a backslash separates folders.
        std::string written = s.buildPath;
        std::replace(written.begin(), written.end(), '\\', '/');
        fs::path path(written);
        // A relative build path resolves against the source's folder, not the current directory.
        if (path.is_relative()) path = sourceFolder / path;
        if (!fs::exists(path)) fail("no file or folder " + path.string());
        if (!groups.count(s.header)) order.push_back(s.header);
        auto& pairs = groups[s.header];
        const std::string sub = Backslashed(s.subfolder);
        // For each file, data is header\relative folder\file name, and target is the entry's
        // subfolder joined with the same relative folder. For example, header "App", folder "doc"
        // and file "a.txt" give "App\doc\a.txt". Both go into the group as two consecutive
        // manifest lines.
        auto add = [&](const fs::path& file, const std::string& relativeFolder) {
            const std::string data =
                Joined(s.header, Joined(relativeFolder, file.filename().string()));
            const std::string target = Joined(sub, relativeFolder);
            // A name the engine could not install under the same name is refused
            // here. (The target subfolder may be empty or end in a backslash.)
            auto refuse = [&](const std::string& name) {
                if (const std::string problem = DataPathProblem(name); !problem.empty())
                    fail(file.string() + ": " + Quoted(name) + " " + problem);
            };
            refuse(data);
            std::string folder = target;
            // A trailing backslash is dropped before the check, because DataPathProblem would
            // count it as an empty part. An empty target is accepted without a check.
            if (!folder.empty() && folder.back() == '\\') folder.pop_back();
            if (!folder.empty()) refuse(folder);
            // A conversion error is rethrown as a ToolError that names the file and the entry's
            // line.
            try {
                pairs.push_back(ToCodePage(data, codePage));
                pairs.push_back(ToCodePage(target, codePage));
            } catch (const std::runtime_error& e) {
                fail(file.string() + ": " + e.what());
            }
            // The returned record keeps the UTF-8 data path; only the manifest lines are in the
            // code page.
            files.push_back({data, file, s.component});
        };
        if (fs::is_directory(path)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(path))
                if (e.is_regular_file()) found.push_back(e.path());
            // Sorting fixes the order of files, and so of the manifest lines, whatever order the
            // directory walk returns them in.
            std::sort(found.begin(), found.end());
            for (const fs::path& f : found) {
                // rel is the file's folder below the entry folder. A file directly in the entry
                // folder gives ".", which becomes an empty relative folder.
                std::string rel = fs::relative(f.parent_path(), path).generic_string();
                if (rel == ".") rel.clear();
                add(f, Backslashed(rel));
            }
        } else {
            add(path, "");
        }
    }
    // Each group is written as its header, then "NEWHEADER", then its data and target pairs.
    for (const std::string& header : order) {
        manifest.push_back(header);
        manifest.push_back("NEWHEADER");
        for (auto& line : groups[header]) manifest.push_back(line);
    }
    return files;
}

void WriteDataFileList(const fs::path& list, const std::vector<DataFile>& files) {
    std::ofstream out(list, std::ios::binary);
    for (const DataFile& f : files) out << f.dataPath << '\t' << f.buildPath.string() << '\n';
    // A stream that failed to open also fails the flush, so an unopenable list is reported here
    // too.
    if (!out.flush()) throw std::runtime_error("cannot write " + list.string());
}

std::vector<DataFile> ReadDataFileList(const fs::path& list) {
    std::ifstream in(list, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + list.string());
    std::vector<DataFile> files;
    std::string line;
    // Lines are numbered from 1 so that ToolError names the same line an editor shows.
    for (size_t number = 1; std::getline(in, line); ++number) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            throw ToolError(list.string(), number, "expected DATA PATH<TAB>BUILD PATH");
        const std::string data = line.substr(0, tab);
        if (const std::string problem = DataPathProblem(data); !problem.empty())
            throw ToolError(list.string(), number,
                            "the data path " + Quoted(data) + " " + problem +
                                ": it must stay inside the data folder");
        // The list carries no component, so records read back have an empty one and
        // AddComponentSizes skips them.
        files.push_back({data, fs::path(line.substr(tab + 1)), std::string()});
    }
    return files;
}

void AddComponentSizes(std::vector<std::string>& componentSizes,
                       const std::vector<DataFile>& files) {
    // componentSizes holds name and size pairs, with names at even indexes. Names are compared
    // upper-cased, so case does not matter.
    std::set<std::string> given;
    for (size_t n = 0; n < componentSizes.size(); n += 2)
        given.insert(AsciiUpperCase(componentSizes[n]));
    std::map<std::string, uint64_t> bytes;  // upper-case name -> size
    std::vector<std::string> order;
    for (const DataFile& f : files) {
        if (f.component.empty()) continue;
        const std::string name = AsciiUpperCase(f.component);
        if (given.count(name)) continue;
        if (!bytes.count(name)) order.push_back(name);
        // Sizes add up per component. fs::file_size throws filesystem_error when a build file is
        // missing.
        bytes[name] += fs::file_size(f.buildPath);
    }
    // New components are appended in order of first appearance, each as a name line followed by a
    // byte-count line.
    for (const std::string& name : order) {
        componentSizes.push_back(name);
        componentSizes.push_back(std::to_string(bytes[name]));
    }
}

void LayOutDataFolder(const std::vector<DataFile>& files, const fs::path& setupFolder,
                      const std::string& productCode) {
    const fs::path data = setupFolder / "data";
    // Every path is checked before any copy, so a bad entry stops the call before it has written
    // anything.
    for (const DataFile& f : files)
        if (const std::string problem = DataPathProblem(f.dataPath); !problem.empty())
            throw std::runtime_error("the data path " + Quoted(f.dataPath) + " " + problem);
    for (const DataFile& f : files) {
        std::string rel = f.dataPath;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const fs::path target = data / rel;
        fs::create_directories(target.parent_path());
        fs::copy_file(f.buildPath, target, fs::copy_options::overwrite_existing);
    }
    if (productCode.empty()) return;
    // The folder is created here as well, because with no files nothing above has created it. An
    // existing marker is left untouched.
    fs::create_directories(data);
    if (!fs::exists(data / productCode))
        if (!std::ofstream(data / productCode, std::ios::binary))
            throw std::runtime_error("cannot write " + (data / productCode).string());
}

}  // namespace qv
