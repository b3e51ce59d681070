#include "NativeLog.h"

#include <cstdio>
#include <optional>

#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WholeFile.h"

namespace qv {

namespace {

std::string WithBackslash(const std::string& folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') return folder + "\\";
    return folder;
}

bool FileExists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// Lines ended by LF (a CR before it dropped); a lone CR stays inside its line.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return lines;
    for (size_t start = 0; start < text->size();) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Appends the text (creating the file); false on any failure.
bool AppendToFile(const std::string& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

TUndoEntry DeleteRegistryEntry(int32_t rootHandle, std::string_view key, std::string_view value,
                               const std::vector<std::string>& createdKeys,
                               std::string_view bitness) {
    std::vector<std::string> fields = {std::to_string(rootHandle), std::string(key),
                                       std::string(value)};
    fields.insert(fields.end(), createdKeys.begin(), createdKeys.end());
    return {std::string(undo::kDeleteRegistry), JoinCommaText(fields),
            512 + 512 * static_cast<uint64_t>(createdKeys.size()), std::string(bitness)};
}

TUndoEntry DeleteFolderEntry(const std::vector<std::string>& createdFolders,
                             std::string_view bitness) {
    return {std::string(undo::kDeleteFolder), JoinCommaText(createdFolders),
            1024 * static_cast<uint64_t>(createdFolders.size()), std::string(bitness)};
}

TUndoEntry SingleFieldEntry(std::string_view action, std::string_view data, uint64_t weight,
                            std::string_view bitness) {
    return {std::string(action), JoinCommaText({std::string(data)}), weight, std::string(bitness)};
}

std::vector<std::string> UndoFields(std::string_view action, std::string_view dataLine) {
    std::vector<std::string> fields = SplitCommaText(dataLine);
    const bool nested = action == undo::kRemoveIniEntry || action == undo::kDeleteEnvironment ||
                        action == undo::kRemoveOdbcDsn || action == undo::kDeleteOdbcDriver;
    if (nested && fields.size() == 1) return SplitCommaText(fields[0]);
    return fields;
}

void TNativeLog::Collect(TUndoEntry entry) {
    if (!enabled_) return;
    if (journal_) journal_->Collected(entry);
    pending_.push_back(std::move(entry));
}

void TNativeLog::DropLast() {
    if (!enabled_ || pending_.empty()) return;
    if (journal_) journal_->Dropped();
    pending_.pop_back();
}

bool TNativeLog::Flush(const std::string& base) {
    if (pending_.empty()) return true;
    std::string text[4];
    for (const TUndoEntry& e : pending_) {
        text[0] += e.action + "\r\n";
        text[1] += e.data + "\r\n";
        text[2] += std::to_string(e.weight) + "\r\n";
        text[3] += e.bitness + "\r\n";
    }
    for (int k = 0; k < 4; ++k) {
        if (!AppendToFile(base + kNativeLogSuffixes[k], text[k])) return false;
    }
    pending_.clear();
    return true;
}

std::string AcceptNativeLogBase(TNativeLog& log, const std::string& value,
                                const std::string& defaultBase) {
    if (value.empty()) {
        log.Flush(defaultBase);
        return value;
    }
    if (SameTextAscii(value, "FALSE")) return value;
    const int present = NativeLogFilesPresent(value);
    if (present != 0 && present != 4) return std::string();
    if (present == 0) {
        for (const char* suffix : kNativeLogSuffixes) AppendToFile(value + suffix, "");
        if (!NativeLogComplete(value)) return std::string();  // the folder is not there
    }
    log.Flush(value);
    return value;
}

TNativeLog& NativeLog() {
    static TNativeLog log;
    return log;
}

std::vector<TUndoEntry> ReadNativeLog(const std::string& base) {
    std::vector<std::string> files[4];
    size_t count = SIZE_MAX;
    for (int k = 0; k < 4; ++k) {
        files[k] = ReadLines(base + kNativeLogSuffixes[k]);
        count = std::min(count, files[k].size());
    }
    std::vector<TUndoEntry> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back({files[0][i], files[1][i],
                           std::strtoull(files[2][i].c_str(), nullptr, 10), files[3][i]});
    return entries;
}

std::string NativeLogBase(const std::string& engineCache, const std::string& productCode) {
    return WithBackslash(engineCache) + productCode;
}

int NativeLogFilesPresent(const std::string& base) {
    int present = 0;
    for (const char* suffix : kNativeLogSuffixes) present += FileExists(base + suffix);
    return present;
}

bool NativeLogComplete(const std::string& base) {
    return NativeLogFilesPresent(base) == 4;
}

}  // namespace qv
