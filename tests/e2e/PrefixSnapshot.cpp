#include "PrefixSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace qv::e2e {

namespace {

RunResult Wine(const std::string& args) {
    return RunHost(std::string(QV_WINE) + " " + args);
}

// Registry keys that change without any setup (section names of the export,
// a key with its subkeys).
const std::vector<std::string> kWineOwnKeys = {
    // Wine's own settings and caches (fonts, the Mac/X11 driver state).
    "\\Software\\Wine\\",
    // Start-up writes the shell compatibility settings for the engine's file
    // name on every run, product or not.
    "\\Classes\\Applications\\setup.exe",
};

bool Listed(const std::string& name, const std::vector<std::string>& list) {
    for (const std::string& entry : list)
        if (name.find(entry) != std::string::npos) return true;
    return false;
}

// Of HKLM\System, the services and the session manager (pending renames, the
// machine's environment).
bool Compared(const std::string& section) {
    if (Listed(section, kWineOwnKeys)) return false;
    const std::string set = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\";
    if (section.compare(0, set.size(), set) != 0) return true;
    return section.compare(set.size(), 9, "Services\\") == 0 ||
           section.compare(set.size(), 9, "Services]") == 0 ||
           section.compare(set.size(), 23, "Control\\Session Manager") == 0;
}

// Content hashes by path, reused while the file's identity, size, modification
// and status-change times are unchanged (every write changes the status-change
// time, which no program can set back), so that a snapshot reads only what
// changed since the last one.
struct HashedFile {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    uint64_t hash;
};

bool Same(const HashedFile& h, const struct stat& st) {
    return h.device == st.st_dev && h.inode == st.st_ino && h.size == st.st_size &&
           h.modified.tv_sec == st.st_mtim.tv_sec && h.modified.tv_nsec == st.st_mtim.tv_nsec &&
           h.changed.tv_sec == st.st_ctim.tv_sec && h.changed.tv_nsec == st.st_ctim.tv_nsec;
}

// FNV-1a over 64-bit words (then the bytes left over): a step is a bijection
// of the hash, so a file that differs in one word always hashes differently.
// The first snapshot of a test reads all of drive_c (over a gigabyte), which a
// hash of single bytes made last minutes in the sanitized build.
void AddToHash(uint64_t& hash, const char* data, size_t n) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        hash = (((hash << 5) | (hash >> 59)) ^ word) * kPrime;
    }
    for (; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * kPrime;
}

uint16_t Word(const std::string& b, size_t at) {
    return at + 1 < b.size() ? static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                                     static_cast<unsigned char>(b[at + 1]) << 8)
                             : 0;
}

// A shortcut's target ID list holds, beside each folder's and the file's name,
// their sizes and times as the shell found them when it saved the link: the
// same target installed again has other folder times. Those items are kept as
// their type and name; the rest of the link (flags, the target's path, the
// description, the working folder) as it is.
std::string ComparableLink(const std::string& b) {
    constexpr size_t kHeader = 0x4C;
    if (b.size() < kHeader + 2 || !(b[0x14] & 1)) return b;  // no ID list
    const size_t end = kHeader + 2 + Word(b, kHeader);
    if (end > b.size()) return b;
    std::string out = b.substr(0, kHeader);
    for (size_t at = kHeader + 2; at + 2 <= end;) {
        const uint16_t size = Word(b, at);
        if (size < 2 || at + size > end) break;
        const unsigned char type = static_cast<unsigned char>(b[at + 2]);
        if ((type == 0x31 || type == 0x32) && size > 14) {
            const size_t name = at + 14;
            out += static_cast<char>(type);
            out += b.substr(name, b.find('\0', name) - name);
            out += '|';
        } else {
            out += b.substr(at, size);
        }
        at += size;
    }
    return out + b.substr(end);
}

uint64_t ContentHash(const fs::path& p) {
    uint64_t hash = 0xcbf29ce484222325ull;
    if (AsciiLower(p.extension().string()) == ".lnk") {
        const std::string link = ComparableLink(ReadFile(p));
        AddToHash(hash, link.data(), link.size());
        return hash;
    }
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buffer(1 << 20);  // a multiple of 8: the words run on across reads
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        AddToHash(hash, buffer.data(), static_cast<size_t>(in.gcount()));
    if (!in.eof()) hash = 0;  // unreadable: never equal to a readable file's state
    return hash;
}

std::string FileState(const fs::path& p) {
    static std::unordered_map<std::string, HashedFile> cache;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "unreadable";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        return "link " + fs::read_symlink(p, ec).string();
    }
    if (!S_ISREG(st.st_mode)) return "special";
    HashedFile& h = cache[p.string()];
    if (!Same(h, st))
        h = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, ContentHash(p)};
    char text[64];
    std::snprintf(text, sizeof text, "file %jd %016" PRIx64, static_cast<intmax_t>(st.st_size),
                  h.hash);
    return text;
}

// The lines of an exported registry file (UTF-16LE, folded to ASCII: enough to
// compare), continuation lines joined to their value, each prefixed with its
// view and section.
void AddExport(const fs::path& file, const std::string& view, std::set<std::string>& registry) {
    const std::string bytes = ReadFile(file);
    std::string text(bytes.size() / 2, '\0');
    size_t length = 0;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text[length++] = bytes[i + 1] ? '?' : bytes[i];
    text.resize(length);
    std::string section, value;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        value += line;
        if (!value.empty() && value.back() == '\\') {  // the value goes on in the next line
            value.pop_back();
            continue;
        }
        line.swap(value);
        value.clear();
        if (!line.empty() && line[0] == '[') section = line;
        if (!line.empty() && Compared(section)) registry.insert(view + section + " " + line);
    }
}

}  // namespace

Snapshot TakeSnapshot(const fs::path& scratch) {
    Snapshot s;
    const fs::path drive = WinePrefix() / "drive_c";
    for (auto it =
             fs::recursive_directory_iterator(drive, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        // Nothing of drive_c is left out: Wine changes none of it on its own
        // between the runs of a test.
        s.files[fs::relative(it->path(), drive).string()] = FileState(it->path());
    }
    // One Wine process for all of the exports (a Wine start costs up to a
    // second on a loaded machine); cmd passes quotes on to reg, so the key names
    // have no blanks: the session manager's key comes with CurrentControlSet.
    struct Export {
        const char* key;
        const char* view;
    };
    static const Export exports[] = {
        {"HKLM\\Software", "/reg:32"},
        {"HKLM\\Software", "/reg:64"},
        {"HKCU", ""},
        {"HKLM\\System\\CurrentControlSet", ""},
    };
    std::string commands;
    for (size_t n = 0; n < std::size(exports); ++n) {
        const fs::path out = scratch / ("snap" + std::to_string(n) + ".reg");
        fs::remove(out);
        commands += std::string(n ? " & " : "") + "reg export " + exports[n].key + " " +
                    WinPath(out) + " /y " + exports[n].view;
    }
    if (commands.find('\'') != std::string::npos) ADD_FAILURE() << "a quote in " << commands;
    Wine("cmd /c '" + commands + "'");
    for (size_t n = 0; n < std::size(exports); ++n) {
        const fs::path out = scratch / ("snap" + std::to_string(n) + ".reg");
        if (!fs::exists(out)) ADD_FAILURE() << "no export of " << exports[n].key;
        AddExport(out, exports[n].view, s.registry);
    }
    return s;
}

std::vector<std::string> Differences(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> d;
    for (const auto& [path, state] : a.files) {
        auto it = b.files.find(path);
        if (it == b.files.end())
            d.push_back("- " + path + " (" + state + ")");
        else if (it->second != state)
            d.push_back("~ " + path + " (" + state + ", now " + it->second + ")");
    }
    for (const auto& [path, state] : b.files)
        if (!a.files.count(path)) d.push_back("+ " + path + " (" + state + ")");
    for (const std::string& line : a.registry)
        if (!b.registry.count(line)) d.push_back("- " + line);
    for (const std::string& line : b.registry)
        if (!a.registry.count(line)) d.push_back("+ " + line);
    return d;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 40; ++i) text += lines[i] + "\n";
    if (lines.size() > 40) text += "(" + std::to_string(lines.size() - 40) + " more)\n";
    return text;
}

}  // namespace qv::e2e
