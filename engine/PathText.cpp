/*
 * Takes path texts apart by their characters alone. NameStart finds where the file name begins,
 * and the name, extension, folder, parent and drive parts are cut relative to it. LongPathForm
 * resolves the last component through the finder and recurses on the prefix before it.
 */
#include "PathText.h"

namespace qv {

namespace {

// Position just after the last "\" or ":", or 0.
size_t NameStart(std::string_view path) {
    const size_t sep = path.find_last_of("\\:");
    // E.g. "C:\a\b.txt" gives 5, the start of "b.txt"; "C:b" gives 2.
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// The text from the last "." of the file name to its end; empty without a dot.
std::string_view Extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // The dot stays in the result: "b.tar.gz" gives ".gz".
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string Folder(std::string_view path) {
    // The folder keeps its separator: a bare "C:x" gives "C:" with a backslash added, and a plain
    // name gives "".
    return WithBackslash(std::string(path.substr(0, NameStart(path))));
}

std::string Drive(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2)) + "\\";
    if (path.substr(0, 2) != "\\\\") return {};
    // "\\server\share": up to the backslash after the share name, or the end.
    size_t end = path.find('\\', 2);
    if (end != std::string_view::npos) end = path.find('\\', end + 1);
    return WithBackslash(std::string(path.substr(0, end)));
}

std::string FoldPairs(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        out.push_back(path[i]);
        // Only a backslash right after a kept one is skipped, so each pair becomes one: three
        // backslashes in a row become two.
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
    }
    return out;
}

}  // namespace

std::string WithBackslash(std::string path, std::string_view ends) {
    if (!path.empty() && ends.find(path.back()) == std::string_view::npos) path.push_back('\\');
    return path;
}

std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
    return path;
}

std::string ExtractPathPart(std::string_view path, int64_t part) {
    const std::string_view name = path.substr(NameStart(path));
    switch (part) {
        case 0:
            return std::string(name);
        case 1: {
            std::string result(name);
            const std::string_view ext = Extension(name);
            if (!ext.empty()) result.erase(result.find(ext), ext.size());
            return result;
        }
        case 2: {
            const std::string_view ext = Extension(name);
            return std::string(ext.empty() ? ext : ext.substr(1));
        }
        case 3:
            return Folder(path);
        case 4: {
            std::string folder = Folder(path);
            // Dropping the folder's own backslash lets Folder cut one level higher: "C:\a\b\f.txt"
            // gives "C:\a\".
            if (!folder.empty()) folder.pop_back();
            return Folder(folder);
        }
        case 5:
            return Drive(path);
        case 6:
            return FoldPairs(path);
        default:
            return std::string(path);
    }
}

std::string LongPathForm(std::string_view path, const FindLastComponent& find) {
    std::string p;
    for (char c : path)
        if (c != '"') p.push_back(c);
    // Only one trailing backslash is removed; a path that still ends in one, or ends in a drive
    // colon, has no component left to look up.
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (p.empty() || p.back() == '\\' || p.back() == ':') return p;
    const size_t start = NameStart(p);
    // A wildcard would let the search find some other name.
    if (p.find_first_of("*?", start) != std::string::npos) return p;
    const auto found = find(p);
    // When the last component is not found, its prefix is not looked up either.
    if (!found || found->empty()) return p;
    if (start == 0) return *found;
    // The prefix keeps its separator, which the recursion strips; "C:\" comes back as "C:", so the
    // join restores exactly one backslash.
    return LongPathForm(std::string_view(p).substr(0, start), find) + "\\" + *found;
}

std::string NamePartProblem(std::string_view part) {
    // Checked first, since the trailing-dot rule below would also catch these names and give a
    // vaguer reason.
    if (part == "." || part == "..")
        return "has a \"" + std::string(part) + "\" part, which leaves its folder";
    for (const char c : part) {
        if (c == ':') return "has a drive or stream colon";
        if (c == '/') return "has a slash, which Windows reads as a folder separator";
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "has a character that Windows does not allow in a name";
    }
    if (!part.empty() && (part.back() == '.' || part.back() == ' '))
        return "has a name ending in a dot or blank, which Windows drops";
    return "";
}

}  // namespace qv
