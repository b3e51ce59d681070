// Action records and the native-action table, installer-mode properties, the
// spool queue, the native file manifest, the native install log's four files
// and the scoped undo entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>
#include <variant>

#include "CommandTable.h"
#include "NativeActionTable.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "RunFixture.h"
#include "UndoEntryScope.h"

namespace qv::test {
namespace {

// Every change command hands its record (native mode) or its installer
// properties (installer mode) to the lists below.
std::vector<std::string> gRecords;
// Both lists are cleared by the fixture constructor so each case sees only its own run.
std::vector<TInstallerRecord> gInstaller;

// Handler the fixture registers for the change commands. In native mode it keeps the record's
// comma text; otherwise it keeps the installer properties.
void Capture(TScriptRun& run) {
    if (NativeMode(run.Vars()))
        gRecords.push_back(RecordText(*BuildActionRecord(run)));
    else
        gInstaller.push_back(BuildInstallerRecord(run));
}

struct RecordFixture : ScriptRunFixture {
    RecordFixture() {
        for (const char* name :
             {"Write Registry", "Install Files", "Create Folder", "Edit INI File",
              "Set Environment", "Create Shortcut", "Control Service", "Copy/Move Local Files",
              "Create ODBC DSN", "Create File Type"})
            dispatch.Register(name, Capture);
        gRecords.clear();
        gInstaller.clear();
    }
    // Adds the compiler's command headers ("H" and the line) before running.
    void RunWithHeaders(const std::vector<FixtureCommand>& commands) {
        TScriptImage image = MakeImage(commands);
        // Two header entries per command, H<i> and i, so the command at index 2 records the header
        // H2.
        for (size_t i = 0; i < commands.size(); ++i) {
            image.CommandHeaders.Add("H" + std::to_string(i));
            image.CommandHeaders.Add(std::to_string(i));
        }
        exitCode = RunScript(RoundTrip(image), vars, host, dispatch, "C:\\s\\setup.msi");
    }
};

struct RecordCase {
    const char* what;
    FixtureCommand command;
    const char* record;
};

// Each case runs in native mode and checks the single record's comma text. Fields with a blank or
// a comma are quoted, doubled backslashes fold to one, and only TRUE is a true flag, so "1" gives
// FALSE. Root 4 without ALLUSERS becomes 1, environment operation 7 becomes 0, and service
// operation 5 becomes 2.
TEST(NativeRecord, FieldsOfEachCommand) {
    const std::vector<RecordCase> cases = {
        {"registry, root 4 without ALLUSERS is HKCU, STRING",
         Cmd("Write Registry", {"10", "4", "Software\\$P$", "V a", "$P$,x", "TRUE", "FALSE"}),
         "TRUE,1,Software\\Prod,\"V a\",\"Prod,x\",STRING"},
        {"registry, type word as given",
         Cmd("Write Registry", {"0", "2", "K", "N", "00ff", "FALSE", "BINARY"}),
         "FALSE,2,K,N,00ff,BINARY"},
        {"registry, INTEGER", Cmd("Write Registry", {"", "0", "K", "", "5", "FALSE", "TRUE"}),
         "FALSE,0,K,,5,INTEGER"},
        {"install files: header, path, flags as TRUE/FALSE",
         Cmd("Install Files",
             {"", "", "C:\\\\App\\\\$P$\\", "1", "FALSE", "TRUE", "", "x", "", "TRUE", "", "-1"}),
         "H2,C:\\App\\Prod\\,FALSE,FALSE,TRUE,FALSE,FALSE,TRUE,FALSE,TRUE"},
        {"folder, path folded", Cmd("Create Folder", {"C:\\\\A\\\\B"}), "C:\\A\\B"},
        {"INI: folder and file name joined, operation last",
         Cmd("Edit INI File", {"C:\\App\\", "$P$.ini", "3", "Sec", "Key", "v 1"}),
         "C:\\App\\Prod.ini,Sec,Key,\"v 1\",3"},
        {"environment: operation and flags",
         Cmd("Set Environment", {"PATH", ";C:\\x", "7", "1", "TRUE", "no"}),
         "PATH,;C:\\x,0,1,TRUE,FALSE"},
        {"shortcut: parts before the bar",
         Cmd("Create Shortcut", {"C:\\App\\a.exe", "App $P$", "C:\\Menu", "Desc", "/x", "C:\\App",
                                 "C:\\i.ico|pin", "2|id", "1|new"}),
         "\"App Prod\",Desc,C:\\Menu,C:\\App\\a.exe,/x,C:\\App,C:\\i.ico,2,1"},
        {"control service: operation modulo 3", Cmd("Control Service", {"Svc", "", "5", "TRUE"}),
         "Svc,,2,TRUE"},
        {"copy/move: subfolders after the bar",
         Cmd("Copy/Move Local Files", {"C:\\a", "*.txt", "C:\\b", "", "TRUE", "x|TRUE"}),
         "C:\\a,*.txt,C:\\b,TRUE,TRUE,"},
        {"copy/move: nothing after the bar",
         Cmd("Copy/Move Local Files", {"C:\\a", "*", "C:\\b", "", "", "x"}),
         "C:\\a,*,C:\\b,FALSE,FALSE,"},
        {"DSN: brackets are references", Cmd("Create ODBC DSN", {"D", "Drv", "TRUE", "Server=[P]"}),
         "D,Drv,TRUE,Server=Prod"},
    };
    for (const auto& c : cases) {
        RecordFixture f;
        // P is set before the command so both $P$ and the DSN's [P] reference give Prod.
        f.RunWithHeaders({Set("NATIVE_ENGINE", "TRUE"), Set("P", "Prod"), c.command});
        ASSERT_EQ(gRecords.size(), 1u) << c.what;
        EXPECT_EQ(gRecords[0], c.record) << c.what;
    }
}

// The native-action table and the command table name the same commands: each
// command flagged as a native change command has exactly one row, each row is
// such a command, and the payload records (with a header) are the commands
// that carry one.
TEST(NativeActionTable, RowsMatchTheCommandTable) {
    // Rows are counted per name so a name listed twice can be caught.
    std::map<std::string_view, int> rows;
    for (const TNativeAction& row : NativeActions()) ++rows[row.name];
    for (const TCommandInfo& command : Commands()) {
        SCOPED_TRACE(command.name);
        const auto found = rows.find(command.name);
        if (!command.Has(kRecordsAction)) {
            EXPECT_EQ(found, rows.end()) << "a row for a command that records no action";
            continue;
        }
        ASSERT_NE(found, rows.end()) << "a native change command without a row";
        EXPECT_EQ(found->second, 1) << "listed twice";
        const TNativeAction* row = FindNativeAction(command.name);
        ASSERT_NE(row, nullptr);
        // Installer parameter numbers are 1-based and must not exceed the command's parameter
        // count.
        for (int m : row->installerParameters) {
            EXPECT_GE(m, 1);
            EXPECT_LE(m, command.ParameterCount()) << "an installer property of no parameter";
        }
        // Rows that do not run natively have no record layout. For the rest, fieldCount empty
        // fields must read back into a record that maps to the same row object, and that record
        // must have a payload header exactly when the command has kNeedsHeader.
        if (!row->RunsNatively()) continue;
        const std::optional<TActionRecord> record =
            ReadActionRecord(row->name, std::vector<std::string>(row->fieldCount));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(&ActionOf(*record), row);
        EXPECT_EQ(PayloadHeader(*record) != nullptr, command.Has(kNeedsHeader));
    }
    // The reverse check: every row must name a known command.
    for (const auto& [name, count] : rows)
        EXPECT_NE(FindCommand(name), nullptr) << name << ": a row of no command";
    // Every record type has its row.
    const auto eachRecordType = []<size_t... I>(std::index_sequence<I...>) {
        (
            [] {
                using R = std::variant_alternative_t<I, TActionRecord>;
                // The fold runs this lambda once per variant alternative. A failed ASSERT ends
                // only that lambda, so the other alternatives are still checked. Each type's
                // kAction needs a row whose fieldCount matches the type, and a default record must
                // map back to that row.
                const TNativeAction* row = FindNativeAction(R::kAction);
                ASSERT_NE(row, nullptr) << R::kAction << ": a record without a row";
                EXPECT_EQ(row->fieldCount, kRecordFieldCount<R>);
                EXPECT_EQ(&ActionOf(R{}), row);
            }(),
            ...);
    };
    eachRecordType(std::make_index_sequence<std::variant_size_v<TActionRecord>>());
}

// Reading a record back: exactly the fields of its layout, flags "TRUE" only.
TEST(NativeActionTable, RecordsAreReadBackOnlyWhenTheyFit) {
    struct Case {
        const char* what;
        const char* action;
        std::vector<std::string> fields;
        bool read;
    };
    const std::vector<std::string> registry = {"TRUE", "2", "K", "N", "D", "STRING"};
    // All fourteen fields are empty except the flag. An empty flag would read as false and write
    // back as FALSE, which would break the field equality checked below.
    std::vector<std::string> service(14);
    service[8] = "FALSE";  // interactive: a flag
    const std::vector<Case> cases = {
        {"registry, all six fields", "Write Registry", registry, true},
        {"registry, one field short", "Write Registry", {"TRUE", "2", "K", "N", "D"}, false},
        {"registry, one field more",
         "Write Registry",
         {"TRUE", "2", "K", "N", "D", "STRING", "x"},
         false},
        {"no fields at all", "Install Files", {}, false},
        {"install files, nine of ten",
         "Install Files",
         {"H", "C:\\", "1", "1", "1", "1", "1", "1", "1"},
         false},
        {"service, fourteen fields", "Install Service", service, true},
        {"service, thirteen", "Install Service", {service.begin(), service.end() - 1}, false},
        {"folder, one empty field", "Create Folder", {""}, true},
        {"advertised shortcut: no fields", "Advertised Shortcut", {}, true},
        {"advertised shortcut: a field", "Advertised Shortcut", {"x"}, false},
        {"installer-only command", "Advertised File Type", {}, false},
        {"a command that records no action", "Set Variable", {"a", "b"}, false},
        {"an unknown name", "Write registry", registry, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names match case-sensitively ("Write registry" fails), and installer-only commands and
        // commands that record no action have no native layout.
        const std::optional<TActionRecord> record = ReadActionRecord(c.action, c.fields);
        ASSERT_EQ(record.has_value(), c.read);
        if (record) {
            // A record that was read must give back exactly the fields it was read from.
            EXPECT_EQ(RecordFields(*record), c.fields);
        }
    }

    // The typed reader fills named members: permanent from TRUE, and root, value name and type as
    // text.
    const auto registryRecord = ReadRecordOf<TWriteRegistryRecord>(registry);
    ASSERT_TRUE(registryRecord.has_value());
    EXPECT_TRUE(registryRecord->permanent);
    EXPECT_EQ(registryRecord->root, "2");
    EXPECT_EQ(registryRecord->valueName, "N");
    EXPECT_EQ(registryRecord->type, "STRING");
    // A flag is "TRUE" exactly; any other text is false and is written back as "FALSE".
    for (const char* flag : {"true", "1", "-1", "", "yes"}) {
        SCOPED_TRACE(flag);
        const auto dsn = ReadRecordOf<TCreateOdbcDsnRecord>({"D", "Drv", flag, "a=b"});
        ASSERT_TRUE(dsn.has_value());
        EXPECT_FALSE(dsn->systemWide);
        EXPECT_EQ(RecordFields(*dsn)[2], "FALSE");
    }
}

// The comma text of the queue: read back into the same fields; a single empty
// field (whose text is empty) survives, and a short text is refused.
TEST(NativeActionTable, CommaTextRoundTrip) {
    const TActionRecord shortcut = TCreateShortcutRecord{
        "App \"one\"", "a, b", "C:\\Menu", "C:\\App\\a.exe", "", "", "", "0", "1"};
    const std::string text = RecordText(shortcut);
    // Embedded quotes are doubled inside a quoted field, a field with a comma is quoted, and empty
    // fields are left empty between commas.
    EXPECT_EQ(text, "\"App \"\"one\"\"\",\"a, b\",C:\\Menu,C:\\App\\a.exe,,,,0,1");
    const std::optional<TActionRecord> back = ReadActionRecord("Create Shortcut", text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(RecordFields(*back), RecordFields(shortcut));

    // A record with one empty field writes as empty text, and Create Folder's one-field layout
    // reads that back as one empty field. Delete Files needs more fields, so it refuses both empty
    // text and a single path, while Advertised Shortcut, with no fields, accepts empty text.
    const std::optional<TActionRecord> folder =
        ReadActionRecord("Create Folder", RecordText(TCreateFolderRecord{""}));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(std::get<TCreateFolderRecord>(*folder).folder, "");
    EXPECT_FALSE(ReadActionRecord("Delete Files", std::string_view("")).has_value());
    EXPECT_FALSE(ReadActionRecord("Delete Files", std::string_view("C:\\x")).has_value());
    EXPECT_TRUE(ReadActionRecord("Advertised Shortcut", std::string_view("")).has_value());
}

TEST(NativeActionTable, Weights) {
    // Queued and immediate weights differ: Control Service counts only when queued and Copy/Move
    // only when immediate. Install Files weighs 0 here because its shipped bytes are counted
    // separately, and non-change or installer-only commands weigh 0.
    const std::tuple<const char*, uint64_t, uint64_t> cases[] = {
        {"Write Registry", 512, 512},
        {"Control Service", 2097152, 0},
        {"Copy/Move Local Files", 0, 1048576},
        {"Install Files", 0, 0},
        {"Delete Files", 102400, 102400},
        {"Advertised File Type", 0, 0},
        {"Set Variable", 0, 0},
    };
    for (const auto& [action, queued, immediate] : cases) {
        EXPECT_EQ(QueuedActionWeight(action), queued) << action;
        EXPECT_EQ(ImmediateActionWeight(action), immediate) << action;
    }
}

// With ALLUSERS TRUE, root 4 becomes 2 instead of 1. NATIVE_ENGINE given in lower case still turns
// native mode on, since a record is produced.
TEST(NativeRecord, RegistryRootFourFollowsAllUsers) {
    RecordFixture f;
    f.RunWithHeaders({Set("NATIVE_ENGINE", "true"), Set("ALLUSERS", "TRUE"),
                      Cmd("Write Registry", {"", "4", "K", "N", "D", "TRUE", ""})});
    ASSERT_EQ(gRecords.size(), 1u);
    EXPECT_EQ(SplitCommaText(gRecords[0])[1], "2");
}

// Plain Run adds no command headers, so Install Files in native mode fails the run and logs the
// header message last.
TEST(NativeRecord, InstallFilesWithoutHeaderIsAnError) {
    RecordFixture f;
    f.Run({Set("NATIVE_ENGINE", "TRUE"), Cmd("Install Files", {"", "", "C:\\x"})});
    EXPECT_EQ(f.exitCode, kExitFailure);
    ASSERT_FALSE(f.host.log.empty());
    EXPECT_NE(f.host.log.back().find("Unable to obtain command headers"), std::string::npos);
}

TEST(InstallerRecord, PropertiesOfRegistryOnlyForReferences) {
    RecordFixture f;
    // In installer mode each command gets AH<n> = TRUE. Write Registry lists only its two
    // parameters that reference TITLE, expanded and with doubled backslashes folded, while Create
    // Folder lists its plain path.
    f.RunWithHeaders(
        {Set("TITLE", "Demo"),
         Cmd("Write Registry", {"", "2", "Software\\$TITLE$", "Name", "$TITLE$\\\\x", "TRUE", ""}),
         Cmd("Create Folder", {"C:\\Plain"})});
    ASSERT_EQ(gInstaller.size(), 2u);
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(gInstaller[0].properties,
              (P{{"AH1", "TRUE"}, {"PH1_1", "Software\\Demo"}, {"PH1_3", "Demo\\x"}}));
    EXPECT_EQ(gInstaller[1].properties, (P{{"AH2", "TRUE"}, {"PH2_1", "C:\\Plain"}}));

    TInstallerState state;
    // Record marks slot 1 of 3 as TRUE. Properties are found regardless of case (ph1_1 finds
    // PH1_1), and the property log writes a line break as $NEWLINE$.
    state.Record(1, 3, {"H1", {{"AH1", "TRUE"}, {"PH1_1", "a\r\nb"}}});
    EXPECT_EQ(state.enabled, (std::vector<std::string>{"", "TRUE", ""}));
    EXPECT_EQ(state.Property("ph1_1"), "a\r\nb");
    EXPECT_EQ(state.propertyLog, (std::vector<std::string>{"AH1", "TRUE", "PH1_1", "a$NEWLINE$b"}));
}

TEST(SpoolQueue, FourEntriesPerActionAndWeights) {
    TSpoolQueue queue;
    for (int k = 0; k < 3; ++k)
        queue.Append("Write Registry", 7 + k, "a,b", "x64", QueuedActionWeight("Write Registry"));
    EXPECT_EQ(queue.weight, 1536u);
    EXPECT_EQ(queue.entries.size(), 12u);
    const TSpoolQueue::Entry e = queue.At(2);
    EXPECT_EQ(e.action, "Write Registry");
    EXPECT_EQ(e.line, 9u);
    EXPECT_EQ(e.record, "a,b");
    EXPECT_EQ(e.bitness, "x64");
    EXPECT_EQ(QueuedActionWeight("Install Files"), 0u);
    EXPECT_EQ(QueuedActionWeight("Control Service"), 2097152u);
}

TEST(FileManifest, GroupsByHeader) {
    // A flat list: a header name, then NEWHEADER, then source/target pairs up to the next header.
    // H1 has two pairs, H2 one, H3 none because the list ends there, and an absent header gives an
    // empty group.
    const std::vector<std::string> manifest = {"H1",         "NEWHEADER", "a.txt", "",
                                               "sub\\b.txt", "sub",       "H2",    "NEWHEADER",
                                               "c.txt",      "doc",       "H3",    "NEWHEADER"};
    const auto g1 = FindFileGroup(manifest, "H1");
    ASSERT_EQ(g1.size(), 2u);
    EXPECT_EQ(g1[1].source, "sub\\b.txt");
    EXPECT_EQ(g1[1].target, "sub");
    ASSERT_EQ(FindFileGroup(manifest, "H2").size(), 1u);
    EXPECT_TRUE(FindFileGroup(manifest, "H3").empty());
    EXPECT_TRUE(FindFileGroup(manifest, "H9").empty());
}

TEST(FileManifest, ContainedPaths) {
    // Only relative paths that stay below their base pass. Parent steps, a leading .\, a root or
    // drive, an empty segment, UNC form and ? are refused; forward slashes and a trailing
    // backslash are allowed.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},
        {"sub\\b.txt", true},
        {"sub/b.txt", true},
        {"..\\x", false},
        {"sub\\..\\..\\x", false},
        {".\\x", false},
        {"\\abs", false},
        {"C:\\abs", false},
        {"a\\\\b", false},
        {"\\\\server\\s", false},
        {"a?b", false},
        {"sub\\", true},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(IsContainedRelativePath(path, false), ok) << path;
    // The second argument decides whether empty text counts as contained.
    EXPECT_TRUE(IsContainedRelativePath("", true));
    EXPECT_FALSE(IsContainedRelativePath("", false));
}

TEST(NativeLog, EntryFormats) {
    // A key with one missing subkey: the key itself is listed, weight 1,024.
    const TUndoEntry reg =
        DeleteRegistryEntry(-2147483646, "Software\\A\\B", "V", {"Software\\A\\B"}, "Win32");
    EXPECT_EQ(reg.data, "-2147483646,Software\\A\\B,V,Software\\A\\B");
    EXPECT_EQ(reg.weight, 1024u);
    // With no subkeys listed the weight is 512, half of the one-subkey case.
    EXPECT_EQ(DeleteRegistryEntry(-2147483647, "K", "", {}, "x64").weight, 512u);

    // A path with a blank is quoted. Two folders weigh 2048, and one folder weighs 1024 in the
    // flush test.
    const TUndoEntry folder = DeleteFolderEntry({"C:\\a b\\c", "C:\\a b"}, "Win32");
    EXPECT_EQ(folder.data, "\"C:\\a b\\c\",\"C:\\a b\"");
    EXPECT_EQ(folder.weight, 2048u);

    // The INI entry's data is a comma text quoted once more.
    const TUndoEntry ini = SingleFieldEntry(
        undo::kRemoveIniEntry, JoinCommaText({"C:\\x.ini", "S", "K", ""}), 10240, "Win32");
    EXPECT_EQ(ini.data, "\"C:\\x.ini,S,K,\"");
    // UndoFields splits the twice-quoted data back into the four INI fields, including the
    // trailing empty one.
    EXPECT_EQ(UndoFields(ini.action, ini.data),
              (std::vector<std::string>{"C:\\x.ini", "S", "K", ""}));
    // A single path with a blank stays one field.
    EXPECT_EQ(UndoFields(undo::kDeleteFile,
                         SingleFieldEntry(undo::kDeleteFile, "C:\\a b.txt", 1024, "").data),
              (std::vector<std::string>{"C:\\a b.txt"}));
}

TEST(NativeLog, FlushAppendsFourParallelFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "qv-native-log-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "{P}").string();
    TNativeLog log;
    // DropLast removes the second entry before the first Flush, which writes and empties the
    // pending list. The second Flush appends rather than replaces, so the elements file lists both
    // actions, each ended by CR LF.
    log.Collect(SingleFieldEntry(undo::kDeleteFile, "C:\\a.txt", 1024, "Win32"));
    log.Collect(SingleFieldEntry(undo::kDeleteFile, "C:\\dropped.txt", 1024, "Win32"));
    log.DropLast();
    ASSERT_TRUE(log.Flush(base));
    EXPECT_TRUE(log.Pending().empty());
    log.Collect(DeleteFolderEntry({"C:\\d"}, "x64"));
    ASSERT_TRUE(log.Flush(base));
    EXPECT_TRUE(NativeLogComplete(base));

    std::ifstream in(base + ".native.elements.log", std::ios::binary);
    const std::string elements((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(elements, "Delete File\r\nDelete Folder\r\n");
    const auto entries = ReadNativeLog(base).entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].data, "C:\\d");
    EXPECT_EQ(entries[1].weight, 1024u);
    EXPECT_EQ(entries[1].bitness, "x64");

    // Logging off: nothing is collected.
    TNativeLog off;
    // A disabled log ignores Collect.
    off.SetEnabled(false);
    off.Collect(SingleFieldEntry(undo::kDeleteFile, "C:\\a.txt", 1024, "Win32"));
    EXPECT_TRUE(off.Pending().empty());
    std::filesystem::remove_all(dir);
}

TEST(NativeLog, SwitchingTheLogBase) {
    const auto dir = std::filesystem::temp_directory_path() / "qv-native-log-switch";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fresh = (dir / "fresh").string(), partial = (dir / "partial").string();
    const std::string fallback = (dir / "default").string();
    std::ofstream(partial + ".native.data.log");

    TNativeLog log;
    log.Collect(SingleFieldEntry(undo::kDeleteFile, "C:\\a.txt", 1024, "Win32"));
    // Only some of the four files: refused, nothing flushed.
    EXPECT_EQ(AcceptNativeLogBase(log, partial, fallback), "");
    EXPECT_EQ(log.Pending().size(), 1u);
    EXPECT_EQ(NativeLogFilesPresent(partial), 1);
    // None: all four are created, and the pending entry goes there.
    EXPECT_EQ(AcceptNativeLogBase(log, fresh, fallback), fresh);
    EXPECT_TRUE(log.Pending().empty());
    EXPECT_EQ(ReadNativeLog(fresh).entries.size(), 1u);
    // A folder that is not there: refused.
    EXPECT_EQ(AcceptNativeLogBase(log, (dir / "no" / "x").string(), fallback), "");
    // The text false is returned as given, unlike a base in a folder that does not exist.
    EXPECT_EQ(AcceptNativeLogBase(log, "false", fallback), "false");
    // Empty: pending entries go to the default base.
    log.Collect(DeleteFolderEntry({"C:\\d"}, "Win32"));
    // Empty text returns empty, and the pending entry is flushed to the fallback base.
    EXPECT_EQ(AcceptNativeLogBase(log, "", fallback), "");
    EXPECT_EQ(ReadNativeLog(fallback).entries.size(), 1u);
    std::filesystem::remove_all(dir);
}

// The scoped undo entry: dropped unless kept, replaced by a second Collect, and
// kept when an exception leaves the change (its outcome is not known).
TEST(UndoEntryScope, KeepsOnlyWhatTheChangeKept) {
    auto entry = [](const char* path) {
        return SingleFieldEntry(undo::kDeleteFile, path, 1024, "Win32");
    };
    auto paths = [] {
        std::vector<std::string> data;
        for (const TUndoEntry& e : NativeLog().Pending()) data.push_back(e.data);
        return data;
    };
    // The global log is reset before and after, so entries from other tests neither show up here
    // nor are left behind.
    NativeLog() = TNativeLog();
    NativeLog().Collect(entry("C:\\before"));
    {
        // Held while the scope owns its entry; leaving the block without Keep drops it from the
        // log.
        TUndoEntryScope failed(entry("C:\\failed"));
        EXPECT_TRUE(failed.Held());
    }
    {
        TUndoEntryScope kept(entry("C:\\first"));
        // The second Collect replaces the first entry, and Keep leaves it in the log, after which
        // the scope no longer holds it.
        kept.Collect(entry("C:\\second"));
        kept.Keep();
        EXPECT_FALSE(kept.Held());
    }
    {
        TUndoEntryScope dropped;
        dropped.Collect(entry("C:\\dropped"));
        dropped.Drop();
        dropped.Drop();  // once only: the entry before it stays
    }
    try {
        // Unwinding through an exception keeps the entry.
        TUndoEntryScope unknown(entry("C:\\raised"));
        throw std::runtime_error("during the change");
    } catch (const std::runtime_error&) {
    }
    // Only the entry before, the kept second entry and the raised one remain, in that order.
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\before", "C:\\second", "C:\\raised"}));
    NativeLog() = TNativeLog();
}

TEST(NativeLog, DefaultBase) {
    // The base is the folder and the name joined by one backslash, whether or not the folder
    // already ends with one.
    EXPECT_EQ(NativeLogBase("C:\\Cache\\{R}\\", "{P}"), "C:\\Cache\\{R}\\{P}");
    EXPECT_EQ(NativeLogBase("C:\\Cache", "{P}"), "C:\\Cache\\{P}");
}

}  // namespace
}  // namespace qv::test
