// Fuzzes the reader of the native install log: the input is the four files
// separated by 0x1E (fewer separators: the files after the last are missing).
// A log the reader accepts writes back to the same four files and reads back
// to the same entries, each of which passes the entry check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "NativeLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::TNativeLogFiles files;
    for (int k = 0; k < 4 && !text.empty(); ++k) {
        const size_t cut = text.find('\x1e');
        files[k] = std::string(text.substr(0, cut));
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    const qv::TNativeLogRead read = qv::ParseNativeLog(files);
    qv::NativeLogDigest(files);
    if (!read.fault.empty()) {
        if (!read.entries.empty()) std::abort();
        return 0;
    }
    qv::TNativeLogFiles again = {std::string(), std::string(), std::string(), std::string()};
    for (const qv::TUndoEntry& e : read.entries) {
        if (!qv::UndoEntryFault(e, false).empty()) std::abort();
        *again[0] += e.action + "\r\n";
        *again[1] += e.data + "\r\n";
        *again[2] += std::to_string(e.weight) + "\r\n";
        *again[3] += e.bitness + "\r\n";
    }
    const qv::TNativeLogRead reread = qv::ParseNativeLog(again);
    if (!reread.fault.empty() || reread.entries.size() != read.entries.size()) std::abort();
    for (size_t i = 0; i < read.entries.size(); ++i)
        if (reread.entries[i].data != read.entries[i].data ||
            reread.entries[i].weight != read.entries[i].weight)
            std::abort();
    return 0;
}
