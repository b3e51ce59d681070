// Fuzzes the reader of the write-ahead record. The first byte chooses how the
// rest is read: as a record as it stands (almost always refused: the MACs do
// not match), or as lines that are signed first with the key the reader gets,
// which takes the bytes past the integrity check into the step checks. A
// signed record is never refused for its MACs, and what the reader accepts
// signs and reads back to the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WriteAheadText.h"

namespace {

constexpr std::string_view kKey = "a secret of the fuzzing run";
constexpr std::string_view kFiles = "C:\\Cache\\{P}.native.record.files";

std::string Signed(std::string_view text) {
    std::string chain, out;
    for (const std::string& line : qv::SplitLines(text))
        out += qv::SignedRecordLine(qv::SplitCommaText(line), kKey, chain);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool sign = data[0] & 1;
    const std::string text = sign ? Signed(rest) : std::string(rest);
    const qv::TRecordRead read = qv::ParseWriteAheadRecord(text, kKey, kFiles);
    if (read.check != qv::TRecordCheck::Valid) {
        if (!read.steps.empty() || !read.createdFolders.empty()) std::abort();
        if (sign && read.fault.find("the integrity check fails") != std::string::npos) std::abort();
        return 0;
    }
    // The accepted steps, written again as a record, read back the same.
    std::string chain;
    std::vector<std::string> header = {qv::kRecordMagic, qv::kRecordVersion};
    header.insert(header.end(), read.createdFolders.begin(), read.createdFolders.end());
    std::string again = qv::SignedRecordLine(header, kKey, chain);
    for (const qv::TUndoEntry& e : read.steps)
        again += qv::SignedRecordLine(
            {qv::kRecordStep, e.action, e.data, std::to_string(e.weight), e.bitness}, kKey, chain);
    const qv::TRecordRead reread = qv::ParseWriteAheadRecord(again, kKey, kFiles);
    if (reread.check != qv::TRecordCheck::Valid || reread.steps.size() != read.steps.size() ||
        reread.createdFolders != read.createdFolders)
        std::abort();
    return 0;
}
