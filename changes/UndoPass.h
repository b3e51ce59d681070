// The undo pass: takes undo entries back, newest first, for an uninstall of a
// native install log or for a rollback of what a run changed. Besides the undo
// actions of the native install log it knows the restore steps that only the
// write-ahead record holds: they put back what a change replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KeyedHash.h"

namespace qv {

struct TNativeContext;
struct TUndoEntry;

enum class TPassKind { Uninstall, Rollback };

namespace restore {
// The file's content before the run: fields target, saved copy.
inline constexpr std::string_view kFile = "Restore File";
// A registry value before the run: fields root handle value, key, name, type, data in hex.
inline constexpr std::string_view kRegistry = "Restore Registry";
// An INI entry before the run: fields file, section, key, value.
inline constexpr std::string_view kIniEntry = "Restore INI Entry";
}  // namespace restore

// Runs the entries from the last to the first on the calling thread: the
// progress range is the sum of their weights, NATIVE_PROGRESS starts at 0, and
// both come back afterwards, as does the 64-bit mode. An uninstall stops when
// the user cancels, a rollback runs through it and its bar runs from full to
// empty. 1 when the pass completed, 0 when it was stopped (an abort at the
// error prompt, or a cancel during an uninstall).
int RunUndoPass(TNativeContext& context, const std::vector<TUndoEntry>& entries, TPassKind kind);

// The thread run of "UNINSTALL" and "ROLLBACK": the section lines around the
// pass and the native state from its outcome (a rollback always gives 1).
void RunUndoAction(TNativeContext& context, std::string_view action,
                   const std::vector<TUndoEntry>& entries);

}  // namespace qv
