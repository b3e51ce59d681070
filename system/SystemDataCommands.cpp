/*
 * Six script commands that read system data: the spelling of paths, environment variables, INI
 * values, XML element text or attributes, and registry values. Each command handler takes its
 * parameters from the TScriptRun, calls a reader here and stores the text in a result variable. A
 * result with several lines is joined with the "$NEWLINE$" marker instead of line breaks. Both
 * registry commands share ValueText, which turns a value into text or an error marker; "Check
 * Registry" keeps these markers and "Read Registry" turns them into empty text.
 */
#include "SystemDataCommands.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Bitness.h"
#include "DispatchTable.h"
#include "PathText.h"
#include "StringCommands.h"
#include "WideFiles.h"
#include "Wow64.h"
#include "XmlDocument.h"
#include "XmlElementPath.h"
#include "mscriptexec.h"

namespace qv {

namespace {

using xml::Com;

constexpr std::string_view kNewLine = "$NEWLINE$";

// ---- paths and environment ----

std::optional<std::string> FindSpelling(const std::string& path) {
    WIN32_FIND_DATAA found;
    // cFileName carries the entry's name as it is stored on disk. When nothing matches, the result
    // is nullopt.
    HANDLE h = FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(h);
    return std::string(found.cFileName);
}

std::string ShortPathForm(const std::string& path) {
    char buf[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(path.c_str(), buf, MAX_PATH);
    // The path comes back unchanged when the short form cannot be made or does not fit in
    // MAX_PATH.
    return (n == 0 || n >= MAX_PATH) ? path : std::string(buf, n);
}

void ConvertPathCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string name = run.ResultAsWritten(1);
    const std::string value = run.Vars().ExpandPath(run.Vars().GetVariable(name));
    // Parameter 1 names a variable whose value is converted in place. Flag 2 picks the short form;
    // otherwise LongPathForm rebuilds the long form, with FindSpelling passed in to look up names.
    run.SetResult(name, run.Flag(2) ? ShortPathForm(value) : LongPathForm(value, FindSpelling));
}

std::string EnvironmentValue(const std::string& name) {
    const std::string reference = "%" + name + "%";
    std::vector<char> buf(266240);
    // ExpandEnvironmentStringsA leaves the reference to an undefined variable as written, so an
    // unknown name yields "%name%". When the 266240-char buffer is too short the call returns the
    // size it needs, and it is made once more with that size.
    DWORD n = ExpandEnvironmentStringsA(reference.c_str(), buf.data(), buf.size());
    if (n > buf.size()) {
        buf.resize(n);
        n = ExpandEnvironmentStringsA(reference.c_str(), buf.data(), buf.size());
    }
    // On failure the reference itself is returned, just as for an undefined variable.
    if (n == 0 || n > buf.size()) return reference;
    return std::string(buf.data());
}

std::string WholeEnvironment() {
    std::string joined;
    char* block = GetEnvironmentStringsA();
    if (!block) return joined;
    // The block is a run of NUL-terminated "name=value" strings closed by an empty one. Entries
    // are joined with the marker between them.
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
        if (entry != block) joined.append(kNewLine);
        joined.append(entry);
    }
    FreeEnvironmentStringsA(block);
    return joined;
}

void GetEnvironmentCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string name = run.Expanded(1);
    // An empty name asks for the whole environment instead of one value.
    const std::string result = name.empty() ? WholeEnvironment() : EnvironmentValue(name);
    run.Vars().SetResultVariable(run.ResultByReference(2), result, run.Origin());
}

// ---- INI files ----

void GetIniFileSettingsCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultAsWritten(1);
    const std::string file = run.Vars().ExpandPath(run.Param(2));
    const std::string section = run.Vars().ExpandPath(run.Param(3));
    const std::string key = run.Vars().ExpandPath(run.Param(4));
    std::string value;
    // An empty section or key gives empty text without reading the file. A missing key also gives
    // empty text, through the "" default.
    if (!section.empty() && !key.empty()) {
        std::vector<char> buf(26000);
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(),
                                                 buf.size(), file.c_str());
        // n counts the characters copied without the terminator, so a value longer than the buffer
        // arrives cut short.
        value.assign(buf.data(), n);
    }
    run.SetResult(result, value);
}

// ---- XML files, through the system's XML parser ----

std::string ElementText(IXMLDOMNode* node) {
    // The parser's text of the element: the text of all its descendants.
    std::string marked;
    // Each newline becomes the marker before MarkLineBreaks sees the text.
    for (char c : xml::NodeText(node)) {
        if (c == '\n')
            marked.append(kNewLine);
        else
            marked.push_back(c);
    }
    return MarkLineBreaks(marked);
}

std::string ReadXmlSettings(TScriptRun& run, const std::string& file,
                            const std::string& elementPath, const std::string& attribute) {
    // A missing file gives an empty result and logs nothing; only a load failure is logged through
    // the host.
    if (!win::PathExists(file)) return {};
    // It is declared before the document, so it is destroyed only after every COM object below has
    // been released.
    xml::ComApartment apartment;
    Com<IXMLDOMDocument> doc = xml::CreateDocument();
    if (const auto error = xml::LoadFile(doc.Get(), file)) {
        run.Host().Log("Get XML File Settings: " + error->Describe(file));
        return {};
    }
    Com<IXMLDOMElement> root;
    if (FAILED(doc->get_documentElement(root.Out())) || !root) return {};
    std::vector<std::wstring> names;
    for (const std::string& name : SplitElementPath(elementPath)) names.push_back(win::Widen(name));
    // The first name must equal the root element's name. For names a, b, c: the root must be a,
    // the first b below it is taken, and then every c under that b is selected.
    if (names.empty() || xml::NodeName(root.Get()) != names[0]) return {};

    Com<IXMLDOMNode> current = Com<IXMLDOMNode>::Share(root.Get());
    std::vector<Com<IXMLDOMNode>> selected;
    // A single name selects the root itself.
    if (names.size() == 1) {
        selected.push_back(std::move(current));
    } else {
        // Only the middle names are walked; each one keeps the first match of the list, and a
        // missing one ends with an empty result.
        for (size_t i = 1; i + 1 < names.size(); ++i) {
            auto first = xml::ChildElements(current.Get(), names[i], true);
            if (first.empty()) return {};
            current = std::move(first.front());
        }
        selected = xml::ChildElements(current.Get(), names.back(), false);
    }
    std::string result;
    bool any = false;
    const std::wstring wattribute = win::Widen(attribute);
    // The last matching element first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        std::optional<std::string> value;
        if (attribute.empty()) {
            value = ElementText(it->Get());
            // Elements with empty text, or without the attribute, are skipped altogether.
            if (value->empty()) continue;
        } else {
            value = xml::AttributeValue(it->Get(), wattribute);
            if (!value) continue;
        }
        // The marker goes only between values that were kept, so skipped elements leave no empty
        // lines.
        if (any) result.append(kNewLine);
        result.append(*value);
        any = true;
    }
    return result;
}

void GetXmlFileSettingsCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultAsWritten(1);
    const std::string file = run.AsPath(2);
    const std::string path = run.AsPath(3);
    const std::string attribute = run.Expanded(4);
    run.SetResult(result, ReadXmlSettings(run, file, path, attribute));
}

// ---- the registry ----

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_CURRENT_CONFIG};

// Writes two uppercase hex digits per byte, high nibble first, so bytes 0x1F 0xA0 give "1FA0".
// Only the first size bytes are read.
std::string HexBytes(const std::vector<BYTE>& bytes, DWORD size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size_t(size) * 2);
    for (DWORD i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex;
}

// The strings of a REG_MULTI_SZ up to the first empty one.
std::string MultiStrings(const std::vector<BYTE>& bytes, DWORD size) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + size;
    std::string joined;
    // Stops at the end of the data or at an empty string, and a last string without a terminator
    // runs to the end. For example, "a\0b\0\0" gives "a$NEWLINE$b".
    for (bool first = true; p < end && *p; first = false) {
        const char* stop = static_cast<const char*>(std::memchr(p, 0, end - p));
        if (!stop) stop = end;
        if (!first) joined.append(kNewLine);
        joined.append(p, stop);
        p = stop + 1;
    }
    return joined;
}

std::string ValueText(HKEY key, const std::string& valueName) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return "NO$VALUE";
    std::vector<BYTE> bytes;
    // The value may grow between the two calls.
    for (int attempt = 0; rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA; ++attempt) {
        // Each round sizes the buffer to the size the last call reported, with at most four reads.
        // Any error other than ERROR_MORE_DATA leaves the loop and ends as "READ$ERROR".
        bytes.resize(size_t(size) + 2);
        DWORD got = size;
        rc = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, bytes.data(), &got);
        if (rc == ERROR_SUCCESS) {
            size = got;
            break;
        }
        if (rc != ERROR_MORE_DATA || attempt == 3) break;
        size = got;
    }
    if (rc == ERROR_FILE_NOT_FOUND) return "NO$VALUE";
    if (rc != ERROR_SUCCESS) return "READ$ERROR";
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::string text(reinterpret_cast<const char*>(bytes.data()), size);
            const size_t nul = text.find('\0');
            // String values are cut at the first NUL, so a stored terminator is not part of the
            // text.
            return nul == std::string::npos ? text : text.substr(0, nul);
        }
        case REG_DWORD: {
            // The DWORD is read as signed, so 0xFFFFFFFF gives "-1".
            if (size < 4) return "READ$ERROR";
            int32_t v;
            std::memcpy(&v, bytes.data(), 4);
            return std::to_string(v);
        }
        case REG_BINARY:
            return HexBytes(bytes, size);
        case REG_MULTI_SZ:
            return MultiStrings(bytes, size);
        // Types not listed above, such as REG_QWORD, give the marker.
        default:
            return "UNKNOWN$TYPE";
    }
}

std::string RegistryResult(TScriptRun& run) {
    const int64_t root = run.Integer(2);
    // root indexes kRoots, so anything outside 0 to 4 is rejected before it can reach the table.
    if (root < 0 || root > 4)
        throw ERunTime("'" + run.Param(2) + "' is not a registry root (0 to 4)");
    return CheckRegistryValue(static_cast<int>(root), run.Vars().ExpandPath(run.Param(3)),
                              run.Vars().ExpandPath(run.Param(4)));
}

void CheckRegistryCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(1);
    run.SetResult(result, RegistryResult(run));
}

void ReadRegistryCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(1);
    // Any marker becomes empty text here, so a script cannot tell a missing value from an empty
    // one; "Check Registry" is the command that keeps the markers.
    std::string value = RegistryResult(run);
    for (std::string_view marker :
         {"READ$ERROR", "NO$KEY", "NO$VALUE", "UNKNOWN$TYPE", "BINARY$VALUE"})
        if (value == marker) value.clear();
    run.SetResult(result, value);
}

}  // namespace

std::string CheckRegistryValue(int root, const std::string& key, const std::string& valueName) {
    // The key is opened with the view flag from win::RegistryView() while this scope object is
    // alive.
    win::TRegistryViewScope view;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(kRoots[root], key.c_str(), 0, KEY_READ | win::RegistryView(), &opened) !=
        ERROR_SUCCESS)
        return "NO$KEY";
    std::string text;
    // A bad_alloc from a huge reported size turns into "READ$ERROR", and catching it means
    // RegCloseKey below is still reached.
    try {
        text = ValueText(opened, valueName);
    } catch (const std::bad_alloc&) {
        text = "READ$ERROR";
    }
    RegCloseKey(opened);
    return text;
}

void RegisterSystemDataCommands(TDispatchTable& table) {
    table.Register("Convert Path", ConvertPathCommand);
    table.Register("Get Environment", GetEnvironmentCommand);
    table.Register("Get INI File Settings", GetIniFileSettingsCommand);
    table.Register("Get XML File Settings", GetXmlFileSettingsCommand);
    table.Register("Read Registry", ReadRegistryCommand);
    table.Register("Check Registry", CheckRegistryCommand);
}

}  // namespace qv
