/*
 * Builds and checks the signed lines of the write-ahead record. SignedRecordLine appends to the
 * fields an HMAC over the previous line's MAC and the joined fields, and moves the chain on.
 * ParseWriteAheadRecord walks the text with the same chain and refuses the whole record at the
 * first mismatch or unexpected line. Otherwise it collects the first line's created folders and
 * the step entries. DROP lines are applied while reading, through DropLastUndoEntry, so the
 * returned steps already leave dropped entries out.
 */
#include "WriteAheadText.h"

#include <cstdlib>

#include "KeyedHash.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoPass.h"

namespace qv {

namespace {

bool IsRestore(std::string_view action) {
    return action == restore::kFile || action == restore::kRegistry || action == restore::kIniEntry;
}

// The message is the previous MAC, a line break, then the line's joined fields, starting from an
// empty chain. Each MAC therefore depends on every line before it, and a changed, moved or
// inserted line fails its own check.
std::string LineMac(std::string_view key, std::string_view chain, std::string_view body) {
    std::string message(chain);
    message += '\n';
    message += body;
    return HmacSha256Hex(key, message);
}

// Compares without stopping at the first difference.
bool SameMac(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Any differing bit sets a bit in diff, so diff stays zero only when every byte matches; a
    // length difference alone returns at once.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A saved copy: "<files folder>\<number>".
bool IsSavedCopy(std::string_view path, std::string_view filesFolder) {
    // With the folder "C:\R.files", "C:\R.files\12" passes, while "C:\R.files\", "C:\R.filesX\1"
    // and "C:\R.files\..\x" fail. The folder match ignores ASCII case, and everything after the
    // backslash must be digits.
    if (filesFolder.empty() || path.size() <= filesFolder.size() + 1) return false;
    if (!SameTextAscii(path.substr(0, filesFolder.size()), filesFolder) ||
        path[filesFolder.size()] != '\\')
        return false;
    for (char c : path.substr(filesFolder.size() + 1))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string SignedRecordLine(std::vector<std::string> fields, std::string_view key,
                             std::string& chain) {
    // The MAC covers the fields without itself and is then appended as the last field, so a reader
    // pops the last field and recomputes over the rest.
    chain = LineMac(key, chain, JoinCommaText(fields));
    fields.push_back(chain);
    return JoinCommaText(fields) + "\r\n";
}

void DropLastUndoEntry(std::vector<TUndoEntry>& steps) {
    // Walks from the newest entry and erases the first one that is not a restore action, so
    // restore steps stay in the list. std::next(it).base() is the forward iterator of the same
    // element. With no such entry nothing changes.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (!IsRestore(it->action)) {
            steps.erase(std::next(it).base());
            return;
        }
}

TRecordRead ParseWriteAheadRecord(std::string_view text, std::string_view key,
                                  std::string_view filesFolder) {
    TRecordRead read;
    std::vector<std::string> lines = SplitLines(text);
    // A torn last line: its change had not started.
    if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();
    // A refusal throws away everything read so far, so a caller gets either the checked record or
    // none of its steps; the reported line number counts from 1.
    auto refuse = [&](size_t line, const std::string& why) {
        read = TRecordRead();
        read.check = TRecordCheck::Refused;
        read.fault = "line " + std::to_string(line + 1) + ": " + why;
        return read;
    };
    bool first = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> f = SplitCommaText(lines[i]);
        if (f.empty()) {
            // Empty lines before the first line are skipped; after it, any empty line refuses the
            // record.
            if (first) continue;
            return refuse(i, "an empty line");
        }
        if (first) {
            if (f[0] != kRecordMagic) return refuse(i, "not a write-ahead record");
            // Any version other than the current one returns Unsigned at once, with no steps and
            // without needing the key.
            if (f.size() < 2 || f[1] != kRecordVersion) {
                read.check = TRecordCheck::Unsigned;
                read.fault = "written by an older engine, without integrity checks";
                return read;
            }
        }
        // Checked only after the first line's magic and version, so an older record is still
        // reported as Unsigned when there is no key.
        if (key.empty()) return refuse(i, "no key to check the record with");
        const std::string mac = f.back();
        f.pop_back();
        if (!SameMac(mac, LineMac(key, read.chain, JoinCommaText(f))))
            return refuse(i, "the integrity check fails");
        // The chain moves on only after a match, so the next line is checked against this line's
        // MAC.
        read.chain = mac;
        if (first) {
            first = false;
            read.check = TRecordCheck::Valid;
            // Fields from index 2 on are the folders the record made; each must be an absolute
            // path.
            for (size_t n = 2; n < f.size(); ++n) {
                if (!IsAbsoluteWindowsPath(f[n])) return refuse(i, "a folder that is not absolute");
                read.createdFolders.push_back(f[n]);
            }
            continue;
        }
        // A later line that holds nothing but its MAC has no fields left after the pop.
        if (f.empty()) return refuse(i, "a line without fields");
        if (f[0] == kRecordDrop && f.size() == 1) {
            DropLastUndoEntry(read.steps);
            continue;
        }
        // A weight has 1 to 19 decimal digits, and at most 19 digits always fit in an unsigned
        // 64-bit value, so strtoull below cannot overflow or stop early.
        if (f[0] != kRecordStep || f.size() != 5 || f[3].empty() || f[3].size() > 19 ||
            f[3].find_first_not_of("0123456789") != std::string::npos)
            return refuse(i, "not a step");
        TUndoEntry step{f[1], f[2], std::strtoull(f[3].c_str(), nullptr, 10), f[4]};
        if (const std::string fault = UndoEntryFault(step, true); !fault.empty())
            return refuse(i, fault);
        // For a Restore File step, the second data field names the saved copy; it must be a
        // numbered file directly inside this record's files folder, which keeps a rollback's copy
        // source inside that folder.
        if (step.action == restore::kFile &&
            !IsSavedCopy(UndoFields(step.action, step.data)[1], filesFolder))
            return refuse(i, "a saved copy outside the record's folder");
        read.steps.push_back(std::move(step));
    }
    // The whole list gets one more check, only for a record whose first line was valid; a fault
    // found there is reported at the last line.
    if (read.check == TRecordCheck::Valid)
        if (const std::string fault = UndoEntriesFault(read.steps, true); !fault.empty())
            return refuse(lines.size() - 1, fault);
    return read;
}

}  // namespace qv
