#include "PrefixSnapshot.h"

#include <fstream>

namespace qv::e2e {

namespace {

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

}  // namespace

Snapshot TakeSnapshot(const fs::path& scratch) {
    Snapshot s;
    const fs::path drive = WinePrefix() / "drive_c";
    const fs::path temp = WineTempDir();
    for (auto it =
             fs::recursive_directory_iterator(drive, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (p == drive / "windows" || p == temp) {
            it.disable_recursion_pending();
            continue;
        }
        s.files[fs::relative(p, drive).string()] = it->is_regular_file() ? it->file_size() : 0;
    }
    int n = 0;
    for (const std::string& what :
         {std::string("'HKLM\\Software' /reg:32"), std::string("'HKLM\\Software' /reg:64"),
          std::string("'HKCU'")}) {
        const fs::path out = scratch / ("snap" + std::to_string(n++) + ".reg");
        const std::string key = what.substr(0, what.find(' ', 1));
        const std::string view =
            what.find("/reg:") == std::string::npos ? "" : what.substr(what.find("/reg:"));
        Wine("reg export " + key + " '" + WinPath(out) + "' /y " + view);
        std::string section;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string text;  // UTF-16LE to ASCII is enough to compare
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] ? '?' : bytes[i];
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') section = line;
            // Wine's own churn, and the shell compatibility keys that start-up
            // writes for the engine's file name on every run, product or not.
            const bool churn =
                section.find("\\Software\\Wine\\") != std::string::npos ||
                section.find("\\Classes\\Applications\\setup.exe") != std::string::npos;
            if (!line.empty() && !churn) s.registry.insert(view + section + " " + line);
            start = end + 1;
        }
    }
    return s;
}

// What differs between two snapshots, as readable lines ("+" new, "-" gone).
std::vector<std::string> Differences(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> d;
    for (const auto& [path, size] : a.files) {
        auto it = b.files.find(path);
        if (it == b.files.end())
            d.push_back("- " + path);
        else if (it->second != size)
            d.push_back("~ " + path);
    }
    for (const auto& [path, size] : b.files)
        if (!a.files.count(path)) d.push_back("+ " + path);
    for (const std::string& line : a.registry)
        if (!b.registry.count(line)) d.push_back("- " + line);
    for (const std::string& line : b.registry)
        if (!a.registry.count(line)) d.push_back("+ " + line);
    return d;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 40; ++i) text += lines[i] + "\n";
    return text;
}

}  // namespace qv::e2e
