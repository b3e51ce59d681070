// The text of the write-ahead record, apart from the files it lives in: every
// line is a comma text whose last field is an HMAC-SHA256 over the line before
// it and the line's own fields, keyed by a secret that only the engine can read.
// A record that someone else wrote or changed fails the chain and is refused
// as a whole; a torn last line (the run died while writing it) is left out.
//   QVRECORD,2,<folders the record made, deepest first...>,<mac>
//   STEP,<action>,<data line>,<weight>,<bitness>,<mac>
//   DROP,<mac>                       (the last undo entry was dropped again)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "NativeLog.h"

namespace qv {

inline constexpr const char* kRecordMagic = "QVRECORD";
inline constexpr const char* kRecordVersion = "2";
inline constexpr const char* kRecordStep = "STEP";
inline constexpr const char* kRecordDrop = "DROP";

// One line with its MAC and line break; `chain` (the previous line's MAC,
// empty before the first line) moves on to this line's.
std::string SignedRecordLine(std::vector<std::string> fields, std::string_view key,
                             std::string& chain);

enum class TRecordCheck {
    Absent,    // no complete first line: the run died before its first change
    Valid,     // every line carries its MAC
    Unsigned,  // an older engine's record: no MACs to check
    Refused,   // a MAC does not match, or a line is not one the engine writes
};

struct TRecordRead {
    TRecordCheck check = TRecordCheck::Absent;
    std::string fault;  // why a record was refused
    std::vector<TUndoEntry> steps;
    std::vector<std::string> createdFolders;
    std::string chain;  // the last line's MAC, to append more lines
};

// Reads a record's text with its key. The saved copies named by "Restore File"
// steps must lie in `filesFolder` (the record's own "<record>.files" folder).
TRecordRead ParseWriteAheadRecord(std::string_view text, std::string_view key,
                                  std::string_view filesFolder);

// Drops the last undo entry (not a restore step) from the steps.
void DropLastUndoEntry(std::vector<TUndoEntry>& steps);

}  // namespace qv
