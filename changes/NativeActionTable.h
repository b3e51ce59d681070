// The native-action table: one row for each native change command (each command
// that the command table flags kRecordsAction), holding what the engine knows of
// the action: its typed record (NativeActionRecords.h: built from the command's
// parameters, read back from its comma text), its weights and its installer
// properties. The native executor has one entry per record type
// (TNativeExecutor::Perform, chosen by the record's type); installer mode reads
// the installer properties of the same rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "NativeActionRecords.h"

namespace qv {

class TScriptRun;

// The parameters an action's installer properties carry, in property order
// (at most five); a constant, so that the table is data.
class TInstallerParameters {
  public:
    constexpr TInstallerParameters() = default;
    constexpr TInstallerParameters(std::initializer_list<int> parameters) {
        for (int m : parameters) items_[count_++] = m;
    }
    constexpr size_t size() const { return count_; }
    constexpr int operator[](size_t n) const { return items_[n]; }
    constexpr const int* begin() const { return items_; }
    constexpr const int* end() const { return items_ + count_; }

  private:
    int items_[5] = {};
    size_t count_ = 0;
};

struct TNativeAction {
    std::string_view name;  // the command's name
    // The typed record built from the current command's parameters, and an
    // empty record of that type, which the fields read back fill
    // (ReadActionRecord). Both null for a command that only switches rows of an
    // installer package on.
    TActionRecord (*build)(TScriptRun& run) = nullptr;
    TActionRecord (*blank)() = nullptr;
    size_t fieldCount = 0;
    // The weight the action adds to the queued weight (0 for the payload
    // commands and "Copy/Move Local Files": queued, they weigh the bytes of
    // their files), and the weight it publishes when it runs at once, besides
    // the bytes it copies.
    uint64_t queuedWeight = 0;
    uint64_t immediateWeight = 0;
    // Installer mode: parameter property n carries parameter installerParameters[n-1]
    // (expanded and path-normalized); with referencesOnly, only a parameter
    // whose raw text holds a "$".
    TInstallerParameters installerParameters;
    bool referencesOnly = false;

    bool RunsNatively() const { return build != nullptr; }
};

// Every row.
std::span<const TNativeAction> NativeActions();
// The row of a command name (exact, as the interpreter dispatches); nullptr for
// a command that is no native change command.
const TNativeAction* FindNativeAction(std::string_view name);
// The row of a record's action.
const TNativeAction& ActionOf(const TActionRecord& record);

// The record of the current command in native mode; nullopt for a command with
// no native action. The header of a payload record is the command's header
// (raises when it has none).
std::optional<TActionRecord> BuildActionRecord(TScriptRun& run);

// A record read back from its fields or its comma text; nullopt for an unknown
// action, one without a native record, or fields that do not fit its layout.
std::optional<TActionRecord> ReadActionRecord(std::string_view action,
                                              const std::vector<std::string>& fields);
std::optional<TActionRecord> ReadActionRecord(std::string_view action, std::string_view text);
std::vector<std::string> RecordFields(const TActionRecord& record);
std::string RecordText(const TActionRecord& record);

// The header of a payload record (the commands that install a file group);
// nullptr for the other records.
const std::string* PayloadHeader(const TActionRecord& record);

// The weights of an action by name; 0 for a name without a row.
uint64_t QueuedActionWeight(std::string_view action);
uint64_t ImmediateActionWeight(std::string_view action);

}  // namespace qv
