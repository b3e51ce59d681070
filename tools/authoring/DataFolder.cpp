#include "DataFolder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string Joined(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "\\" + b;
}

}  // namespace

std::vector<DataFile> ResolveShippedFiles(const std::vector<ShippedFiles>& shipped,
                                          const fs::path& sourceFolder,
                                          std::vector<std::string>& manifest) {
    std::vector<DataFile> files;
    std::map<std::string, std::vector<std::string>> groups;  // header -> pairs
    std::vector<std::string> order;
    for (const ShippedFiles& s : shipped) {
        fs::path path(s.buildPath);
        if (path.is_relative()) path = sourceFolder / path;
        if (!fs::exists(path))
            throw std::runtime_error("@files: no file or folder " + path.string());
        if (!groups.count(s.header)) order.push_back(s.header);
        auto& pairs = groups[s.header];
        const std::string sub = Backslashed(s.subfolder);
        auto add = [&](const fs::path& file, const std::string& relativeFolder) {
            const std::string data =
                Joined(s.header, Joined(relativeFolder, file.filename().string()));
            files.push_back({data, file});
            pairs.push_back(data);
            pairs.push_back(Joined(sub, relativeFolder));
        };
        if (fs::is_directory(path)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(path))
                if (e.is_regular_file()) found.push_back(e.path());
            std::sort(found.begin(), found.end());
            for (const fs::path& f : found) {
                std::string rel = fs::relative(f.parent_path(), path).generic_string();
                if (rel == ".") rel.clear();
                add(f, Backslashed(rel));
            }
        } else {
            add(path, "");
        }
    }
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
    if (!out.flush()) throw std::runtime_error("cannot write " + list.string());
}

std::vector<DataFile> ReadDataFileList(const fs::path& list) {
    std::ifstream in(list, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + list.string());
    std::vector<DataFile> files;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) throw std::runtime_error("bad line in " + list.string());
        files.push_back({line.substr(0, tab), fs::path(line.substr(tab + 1))});
    }
    return files;
}

void LayOutDataFolder(const std::vector<DataFile>& files, const fs::path& setupFolder,
                      const std::string& productCode) {
    const fs::path data = setupFolder / "data";
    for (const DataFile& f : files) {
        std::string rel = f.dataPath;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const fs::path target = data / rel;
        fs::create_directories(target.parent_path());
        fs::copy_file(f.buildPath, target, fs::copy_options::overwrite_existing);
    }
    if (productCode.empty()) return;
    fs::create_directories(data);
    if (!fs::exists(data / productCode))
        if (!std::ofstream(data / productCode, std::ios::binary))
            throw std::runtime_error("cannot write " + (data / productCode).string());
}

}  // namespace qv
