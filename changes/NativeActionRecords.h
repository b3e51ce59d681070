// The typed action records of the native change commands: one struct per
// action, its fields named and listed (Fields) in the order of the record's
// comma text. A record is built once from its command's parameters (From, in
// NativeActionTable.cpp), travels as comma text where it is queued, and is read
// back once before it runs. Flags are the texts "TRUE" and "FALSE"; reading one
// back, any text but "TRUE" is false.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace qv {

class TScriptRun;

struct TWriteRegistryRecord {
    using S = TWriteRegistryRecord;
    static constexpr std::string_view kAction = "Write Registry";
    bool permanent = false;
    std::string root;  // "0" HKEY_CLASSES_ROOT, "1" HKEY_CURRENT_USER, "2" HKEY_LOCAL_MACHINE, "3"
                       // HKEY_USERS
    std::string key;
    std::string valueName;
    std::string data;
    std::string type;  // "STRING", "INTEGER", "EXPANDSTRING", "APPEND", "PREPEND", "BINARY"
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::permanent, &S::root, &S::key, &S::valueName, &S::data, &S::type};
    }
};

// The payload commands name their file group in the manifest by the header.
struct TInstallFilesRecord {
    using S = TInstallFilesRecord;
    static constexpr std::string_view kAction = "Install Files";
    std::string header;
    std::string folder;
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool stopOnFailure = false;
    bool selfRegister = false;
    bool shared = false;
    bool permanent = false;
    bool onlyIfAbsent = false;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::header,    &S::folder,        &S::readOnly,     &S::hidden,
                          &S::system,    &S::stopOnFailure, &S::selfRegister, &S::shared,
                          &S::permanent, &S::onlyIfAbsent};
    }
};

struct TInstallAssemblyRecord {
    using S = TInstallAssemblyRecord;
    static constexpr std::string_view kAction = "Install Assembly";
    std::string header;
    std::string folder;
    bool globalCache = false;  // into the global assembly cache, else copied into the folder
    static S From(TScriptRun& run);
    static constexpr auto Fields() { return std::tuple{&S::header, &S::folder, &S::globalCache}; }
};

struct TInstallServiceRecord {
    using S = TInstallServiceRecord;
    static constexpr std::string_view kAction = "Install Service";
    std::string header;
    std::string name;
    std::string displayName;
    std::string description;
    std::string unused;        // parameter 9, carried along
    std::string dependencies;  // a comma list; "+" marks a load order group
    std::string folder;
    std::string processType;  // "0" own process, "1" shared
    bool interactive = false;
    std::string startType;     // "0" automatic, "1" on demand, "2" disabled
    std::string errorControl;  // "0" ignore, "1" normal, "2" severe
    std::string account;
    std::string password;
    std::string arguments;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::header,      &S::name,         &S::displayName,  &S::description,
                          &S::unused,      &S::dependencies, &S::folder,       &S::processType,
                          &S::interactive, &S::startType,    &S::errorControl, &S::account,
                          &S::password,    &S::arguments};
    }
};

struct TInstallOdbcDriverRecord {
    using S = TInstallOdbcDriverRecord;
    static constexpr std::string_view kAction = "Install ODBC Driver";
    std::string header;
    std::string driver;
    std::string folder;
    std::string attributes;  // "name=value" lines
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::header, &S::driver, &S::folder, &S::attributes};
    }
};

struct TControlServiceRecord {
    using S = TControlServiceRecord;
    static constexpr std::string_view kAction = "Control Service";
    std::string name;
    std::string arguments;
    std::string operation;  // "0" start, "1" stop, "2" stop and delete
    bool wait = false;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::name, &S::arguments, &S::operation, &S::wait};
    }
};

struct TCreateFolderRecord {
    using S = TCreateFolderRecord;
    static constexpr std::string_view kAction = "Create Folder";
    std::string folder;
    static S From(TScriptRun& run);
    static constexpr auto Fields() { return std::tuple{&S::folder}; }
};

struct TDeleteFilesRecord {
    using S = TDeleteFilesRecord;
    static constexpr std::string_view kAction = "Delete Files";
    std::string folder;
    std::string mask;
    static S From(TScriptRun& run);
    static constexpr auto Fields() { return std::tuple{&S::folder, &S::mask}; }
};

struct TSetEnvironmentRecord {
    using S = TSetEnvironmentRecord;
    static constexpr std::string_view kAction = "Set Environment";
    std::string name;
    std::string value;
    std::string operation;    // "0" set, "1" only if absent, "2" delete
    std::string combination;  // "0" before the current value, "1" after it, "2" replace
    bool undo = false;        // taken back on uninstall
    bool systemWide = false;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::name,        &S::value, &S::operation,
                          &S::combination, &S::undo,  &S::systemWide};
    }
};

struct TEditIniFileRecord {
    using S = TEditIniFileRecord;
    static constexpr std::string_view kAction = "Edit INI File";
    std::string file;
    std::string section;
    std::string key;
    std::string value;
    // "1" write only if absent, "2" delete the key, "3" add to the front of a
    // comma list, "4" remove from a comma list, anything else write.
    std::string operation;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::file, &S::section, &S::key, &S::value, &S::operation};
    }
};

struct TCreateOdbcDsnRecord {
    using S = TCreateOdbcDsnRecord;
    static constexpr std::string_view kAction = "Create ODBC DSN";
    std::string name;
    std::string driver;
    bool systemWide = false;
    std::string attributes;  // one attribute per line
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::name, &S::driver, &S::systemWide, &S::attributes};
    }
};

struct TCopyMoveLocalFilesRecord {
    using S = TCopyMoveLocalFilesRecord;
    static constexpr std::string_view kAction = "Copy/Move Local Files";
    std::string source;
    std::string mask;
    std::string destination;
    bool copy = false;  // else move
    bool subfolders = false;
    std::string newName;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::source, &S::mask,       &S::destination,
                          &S::copy,   &S::subfolders, &S::newName};
    }
};

struct TCreateShortcutRecord {
    using S = TCreateShortcutRecord;
    static constexpr std::string_view kAction = "Create Shortcut";
    std::string name;
    std::string description;
    std::string folder;
    std::string target;
    std::string arguments;
    std::string workingFolder;
    std::string iconFile;
    std::string iconIndex;
    std::string showState;  // "0" normal, "1" maximized, "2" minimized
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::name,     &S::description, &S::folder,
                          &S::target,   &S::arguments,   &S::workingFolder,
                          &S::iconFile, &S::iconIndex,   &S::showState};
    }
};

// Its rows in an installer package do the work: in native mode it has no fields
// and no effect.
struct TAdvertisedShortcutRecord {
    using S = TAdvertisedShortcutRecord;
    static constexpr std::string_view kAction = "Advertised Shortcut";
    static S From(TScriptRun&) { return {}; }
    static constexpr auto Fields() { return std::tuple<>{}; }
};

struct TCreateFileTypeRecord {
    using S = TCreateFileTypeRecord;
    static constexpr std::string_view kAction = "Create File Type";
    std::string name;
    std::string program;
    std::string description;
    std::string iconFile;
    std::string iconIndex;
    std::string extensions;  // a comma list
    // A comma list of comma lists: verb, arguments, DDE command, DDE application, DDE topic.
    std::string verbs;
    static S From(TScriptRun& run);
    static constexpr auto Fields() {
        return std::tuple{&S::name,      &S::program,    &S::description, &S::iconFile,
                          &S::iconIndex, &S::extensions, &S::verbs};
    }
};

// The record of any native action. The native executor has one entry for each
// alternative (TNativeExecutor::Perform).
using TActionRecord =
    std::variant<TWriteRegistryRecord, TInstallFilesRecord, TInstallAssemblyRecord,
                 TInstallServiceRecord, TInstallOdbcDriverRecord, TControlServiceRecord,
                 TCreateFolderRecord, TDeleteFilesRecord, TSetEnvironmentRecord, TEditIniFileRecord,
                 TCreateOdbcDsnRecord, TCopyMoveLocalFilesRecord, TCreateShortcutRecord,
                 TAdvertisedShortcutRecord, TCreateFileTypeRecord>;

template <class R>
inline constexpr size_t kRecordFieldCount = std::tuple_size_v<decltype(R::Fields())>;

// One field of a record, seen without the record's type: a text or a flag (the
// other pointer null). The work on fields is done once, on a list of these
// (NativeActionTable.cpp), not once per record type.
struct TRecordFieldSlot {
    std::string* text = nullptr;
    bool* flag = nullptr;
};

namespace record_field {
inline TRecordFieldSlot SlotOf(std::string& field) {
    return {&field, nullptr};
}
inline TRecordFieldSlot SlotOf(bool& field) {
    return {nullptr, &field};
}
}  // namespace record_field

// The fields of a record, in the order of its comma text.
template <class R>
std::array<TRecordFieldSlot, kRecordFieldCount<R>> FieldSlotsOf([[maybe_unused]] R& record) {
    return std::apply(
        [&](auto... member) {
            return std::array<TRecordFieldSlot, sizeof...(member)>{
                record_field::SlotOf(record.*member)...};
        },
        R::Fields());
}

// The fields read back from their texts (exactly as many).
void ReadFields(std::span<const TRecordFieldSlot> slots, const std::vector<std::string>& texts);

// A record read back from its fields; nullopt unless there are exactly as many
// fields as its layout has (a short record is never read past its end).
template <class R>
std::optional<R> ReadRecordOf(const std::vector<std::string>& fields) {
    if (fields.size() != kRecordFieldCount<R>) return std::nullopt;
    std::optional<R> record(std::in_place);
    ReadFields(FieldSlotsOf(*record), fields);
    return record;
}

}  // namespace qv
