// "Edit XML File" through the interpreter under Wine, on files in the temporary
// folder, with the system's XML parser: every operation, the element path, all
// matches, missing levels, equality, attribute lists, new documents, backups,
// output formats and the failures that leave the file alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "RunFixture.h"
#include "XmlEdit.h"

namespace qv {
namespace {

using test::Cmd;
using test::Set;

// Each case builds its own XmlRun, so every run starts with fresh variables and empty host errors
// and log, and the fixture's dispatch knows the "Edit XML File" command.
struct XmlRun : test::ScriptRunFixture {
    XmlRun() { RegisterXmlEditCommand(dispatch); }
};

// GetTempPathA returns a folder ending in a backslash, and n is its length; the added subfolder
// also ends in one, so callers append file names directly. If the call fails, n is 0 and the
// result is the relative "qv-xml-edit\".
std::string TempFolder() {
    char buf[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    return std::string(buf, n) + "qv-xml-edit\\";
}

// Returns nullopt only when the file cannot be opened, so a missing file (kMissing) is told apart
// from an empty one. Binary mode keeps CRLF pairs, so comparisons are byte for byte.
std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode writes the CRLF pairs of kItems unchanged. The temporary stream is closed by the end
// of this statement, so the file is complete before any command reads it.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The files of the scratch folder, by name.
std::vector<std::string> FolderFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // The pattern folder + "*" matches every entry. A missing folder gives INVALID_HANDLE_VALUE
    // and an empty list.
    HANDLE h = FindFirstFileA((TempFolder() + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // Directories, including "." and "..", are skipped, so only files are counted.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // Sorting makes the comparisons with expected lists independent of enumeration order; for
    // example "settings.xml" sorts before "settings.xml.backup. 0".
    std::sort(names.begin(), names.end());
    return names;
}

class XmlEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the folder is left over from an earlier run, CreateDirectoryA fails and that is
        // ignored; the loop below then empties it.
        CreateDirectoryA(TempFolder().c_str(), nullptr);
        for (const std::string& name : FolderFiles()) {
            // DeleteFileA refuses read-only files, and one failure case makes the file read-only,
            // so the attribute is cleared first.
            SetFileAttributesA((TempFolder() + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((TempFolder() + name).c_str());
        }
    }
    void TearDown() override {
        // SetUp empties the folder here. RemoveDirectoryA succeeds only on an empty folder.
        SetUp();
        RemoveDirectoryA(TempFolder().c_str());
    }
    const std::string file = TempFolder() + "settings.xml";
};

// Parameters 2 to 10 of a command on the scratch file.
struct Edit {
    // Aggregate initializers fill these fields in declaration order: path, text, attributes,
    // operation, then allMatches, preserve and format. So {"p", "a", "", "2", "TRUE"} sets
    // allMatches to TRUE. This order differs from the command's parameter order.
    std::string path, text, attributes, operation;
    std::string allMatches = "FALSE", preserve = "FALSE", format = "2", encoding = "UTF-8";
    std::string backup = "FALSE";
};

// Maps the fields to the command's order: file, encoding, format, path, text, attributes,
// operation, all matches, preserve, backup.
test::FixtureCommand EditCommand(const std::string& file, const Edit& e) {
    return Cmd("Edit XML File", {file, e.encoding, e.format, e.path, e.text, e.attributes,
                                 e.operation, e.allMatches, e.preserve, e.backup});
}

// The declaration ends with LF. Every rewritten file in the expectations uses LF after it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Laid out as a person might write it; every case lays the result out afresh.
const std::string kItems = kDeclaration +
                           "<config>\r\n"
                           "  <items>\r\n"
                           "    <item id=\"1\">a</item>\r\n"
                           "    <item id=\"2\" kind=\"x\">b</item>\r\n"
                           "    <item>a</item>\r\n"
                           "  </items>\r\n"
                           "</config>\r\n";
// Two sibling <items> lists with no blanks between elements. Cases use them to show which list a
// first-match edit touches and which one an all-matches edit touches.
const std::string kTwoLists = kDeclaration +
                              "<config><items><item>first</item><item>more</item></items>"
                              "<items><item>second</item></items></config>";
// Matching <item> elements are split by <other/>, and only one of them has an attribute. This
// checks that deletes and updates touch only the elements that match.
const std::string kMixed = kDeclaration +
                           "<config><item>x</item><other/><item k=\"v\">y</item>"
                           "<item>z</item></config>";

// kItems after the edit: the items in the text given, laid out with two blanks a level.
std::string Items(const std::string& items) {
    // For example, Items(kItem1) yields the declaration, "<config>\n  <items>\n", the item line at
    // four blanks, then "  </items>\n</config>\n".
    return kDeclaration + "<config>\n  <items>\n" + items + "  </items>\n</config>\n";
}
const std::string kItem1 = "    <item id=\"1\">a</item>\n";
const std::string kItem2 = "    <item id=\"2\" kind=\"x\">b</item>\n";
const std::string kItem3 = "    <item>a</item>\n";

// Every real result starts with kDeclaration, so neither marker can equal an expected file text.
constexpr const char* kUnchanged = "(unchanged)";
constexpr const char* kMissing = "(missing)";

TEST_F(XmlEdit, EachOperationOnItsEdgeCases) {
    const struct {
        const char* name;
        const std::string* initial;  // nullptr: no file
        Edit edit;
        std::string expected;  // or kUnchanged, kMissing
    } cases[] = {
        // Add: a new last element, unless all matches finds an equal one.
        {"add equal, all matches",
         &kItems,
         {"config\\items\\item", "a", "", "2", "TRUE"},
         kUnchanged},
        {"add equal, first match",
         &kItems,
         {"config\\items\\item", "a", "", "2"},
         Items(kItem1 + kItem2 + kItem3 + "    <item>a</item>\n")},
        {"add, attributes differ",
         &kItems,
         {"config\\items\\item", "a", "\"id,1\",\"n,2\"", "2", "TRUE"},
         Items(kItem1 + kItem2 + kItem3 + "    <item id=\"1\" n=\"2\">a</item>\n")},
        {"add to a missing file",
         nullptr,
         {"config\\items\\item", "a", "", "2"},
         Items("    <item>a</item>\n")},
        {"add below a missing level",
         &kItems,
         {"config\\new\\deep", "d", "", "2"},
         kDeclaration + "<config>\n  <items>\n" + kItem1 + kItem2 + kItem3 +
             "  </items>\n  <new>\n    <deep>d</deep>\n  </new>\n</config>\n"},
        // Modify: existing elements and attributes only.
        {"modify every item's id",
         &kItems,
         {"config\\items\\item", "", "\"id,7\"", "1", "TRUE"},
         Items("    <item id=\"7\">a</item>\n    <item id=\"7\" kind=\"x\">b</item>\n" + kItem3)},
        {"modify the last item",
         &kItems,
         {"config\\items\\item", "z", "\"id,7\"", "1"},
         Items(kItem1 + kItem2 + "    <item>z</item>\n")},
        {"modify a missing level",
         &kItems,
         {"config\\nothing\\item", "z", "", "1", "TRUE"},
         Items(kItem1 + kItem2 + kItem3)},
        {"modify another root", &kItems, {"Config\\items\\item", "z", "", "1", "TRUE"}, kUnchanged},
        {"modify a missing file", nullptr, {"config\\items\\item", "z", "", "1"}, kMissing},
        {"modify the last list",
         &kTwoLists,
         {"config\\items\\item", "z", "", "1"},
         kDeclaration + "<config>\n  <items>\n    <item>first</item>\n    <item>more</item>\n"
                        "  </items>\n  <items>\n    <item>z</item>\n  </items>\n</config>\n"},
        {"modify all of the first list",
         &kTwoLists,
         {"config\\items\\item", "z", "", "1", "TRUE"},
         kDeclaration + "<config>\n  <items>\n    <item>z</item>\n    <item>z</item>\n"
                        "  </items>\n  <items>\n    <item>second</item>\n  </items>\n</config>\n"},
        // Delete: elements equal to the text and the attribute list.
        {"delete the last equal item",
         &kItems,
         {"config\\items\\item", "a", "", "3"},
         Items(kItem1 + kItem2)},
        {"delete with attributes",
         &kItems,
         {"config\\items\\item", "b", "\"kind,x\",\"id,2\"", "3"},
         Items(kItem1 + kItem3)},
        {"delete, one attribute short",
         &kItems,
         {"config\\items\\item", "b", "\"id,2\"", "3"},
         Items(kItem1 + kItem2 + kItem3)},
        {"delete every equal item",
         &kMixed,
         {"config\\item", "x", "", "3", "TRUE"},
         kDeclaration +
             "<config>\n  <other/>\n  <item k=\"v\">y</item>\n  <item>z</item>\n</config>\n"},
        {"delete from a missing file", nullptr, {"config\\items\\item", "a", "", "3"}, kMissing},
        // Remove attributes: the listed ones, or all.
        {"remove every attribute",
         &kItems,
         {"config\\items\\item", "", "", "4", "TRUE"},
         Items("    <item>a</item>\n    <item>b</item>\n" + kItem3)},
        {"remove the listed attribute",
         &kItems,
         {"config\\items\\item", "ignored", "\"kind\"", "4", "TRUE"},
         Items(kItem1 + "    <item id=\"2\">b</item>\n" + kItem3)},
        // Create or update: existing elements, or new ones; attributes set or added.
        {"update every item",
         &kMixed,
         {"config\\item", "u", "\"k,w\"", "0", "TRUE"},
         kDeclaration + "<config>\n  <item k=\"w\">u</item>\n  <other/>\n  <item k=\"w\">u</item>\n"
                        "  <item k=\"w\">u</item>\n</config>\n"},
        {"update appends a missing item",
         &kMixed,
         {"config\\none", "n", "", "5", "TRUE"},
         kDeclaration + "<config>\n  <item>x</item>\n  <other/>\n  <item k=\"v\">y</item>\n"
                        "  <item>z</item>\n  <none>n</none>\n</config>\n"},
        {"update the root's attributes",
         &kMixed,
         {"config", "", "\"version,2\"", "0"},
         kDeclaration + "<config version=\"2\">\n  <item>x</item>\n  <other/>\n"
                        "  <item k=\"v\">y</item>\n  <item>z</item>\n</config>\n"},
        {"empty path segments are skipped",
         &kMixed,
         {"\\config\\\\none\\", "n", "", "0"},
         kDeclaration + "<config>\n  <item>x</item>\n  <other/>\n  <item k=\"v\">y</item>\n"
                        "  <item>z</item>\n  <none>n</none>\n</config>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file left by the previous case, so nullptr cases start with no file.
        // DeleteFileA on a missing file simply fails.
        DeleteFileA(file.c_str());
        if (c.initial) Write(file, *c.initial);
        XmlRun f;
        // The Set runs only if the command did not end the script, so AFTER == "ran" shows no
        // run-time error.
        f.Run({EditCommand(file, c.edit), Set("AFTER", "ran")});
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when errors is not empty.
        EXPECT_TRUE(f.host.errors.empty()) << f.host.errors.front();
        EXPECT_EQ(f.Get("AFTER"), "ran");
        const std::optional<std::string> after = Read(file);
        if (c.expected == kMissing)
            EXPECT_FALSE(after);
        else if (c.expected == kUnchanged)
            EXPECT_EQ(after, *c.initial);
        else
            EXPECT_EQ(after, c.expected);
        // No temporary file stays beside the file.
        EXPECT_LE(FolderFiles().size(), 1u);
    }
}

// Failures end the script with a run-time error and leave the file as it was,
// without a backup copy or a temporary file beside it.
TEST_F(XmlEdit, FailuresLeaveTheFileAlone) {
    const std::string malformed = "PK this is not XML <<<   <config>";
    // The declaration names UTF-16, but the bytes written are single-byte text. The case expects
    // the same not-well-formed error as plain garbage.
    const std::string otherEncoding =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<config><item>x</item></config>";
    // kLocked keeps an exclusive handle open during the run. kReadOnly lets the file load but not
    // be saved.
    enum Hold { kNone, kLocked, kReadOnly };
    const struct {
        const char* name;
        const std::string* initial;
        Edit edit;
        Hold hold;
        const char* message;
    } cases[] = {
        {"malformed", &malformed, {"config\\item", "x", "", "1"}, kNone, "is not well-formed XML"},
        {"malformed, add",
         &malformed,
         {"config\\item", "x", "", "2"},
         kNone,
         "is not well-formed XML"},
        {"another encoding",
         &otherEncoding,
         {"config\\item", "y", "", "0"},
         kNone,
         "is not well-formed XML"},
        {"locked", &kItems, {"config\\item", "y", "", "0"}, kLocked, "is not well-formed XML"},
        {"another root, create",
         &kItems,
         {"settings\\item", "x", "", "0"},
         kNone,
         "has the root element <config>, not <settings>"},
        {"another root, add",
         &kItems,
         {"settings\\item", "x", "", "2"},
         kNone,
         "has the root element <config>, not <settings>"},
        {"delete the root", &kItems, {"config", "", "", "3"}, kNone, "would lose its root element"},
        {"read-only", &kItems, {"config\\item", "y", "", "0"}, kReadOnly, "cannot be saved"},
        {"format not a number",
         &kItems,
         {"config\\item", "y", "", "0", "FALSE", "FALSE", "x"},
         kNone,
         "not a valid integer"},
        {"format out of range",
         &kItems,
         {"config\\item", "y", "", "0", "FALSE", "FALSE", "3"},
         kNone,
         "the output format is not 0, 1 or 2"},
        {"operation not a number",
         &kItems,
         {"config\\item", "y", "", "one"},
         kNone,
         "not a valid integer"},
        {"element name",
         &kItems,
         {"config\\a b", "y", "", "0"},
         kNone,
         "would not read back as XML"},
        {"attribute name",
         &kItems,
         {"config\\item", "y", "\"\"\"a b\"\",1\"", "0"},
         kNone,
         "would not read back as XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder and clears any read-only attribute before each case, so the final
        // folder check sees only this case's files.
        SetUp();
        Write(file, *c.initial);
        HANDLE held = INVALID_HANDLE_VALUE;
        // Share mode 0 opens the file exclusively, so the command cannot read it; the table
        // expects the not-well-formed message for this case.
        if (c.hold == kLocked)
            held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.hold == kReadOnly) SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
        Edit edit = c.edit;
        // Asked for, a backup copy is made once the file has loaded and the edit
        // is not refused; a save that fails later leaves it (not looked at here).
        const std::string message = c.message;
        // These two messages come from failures at save time, where a backup would already exist
        // and would break the folder check. Every other case asks for a backup, which shows that a
        // refused edit or an unloaded file makes no copy.
        const bool atSave = message == "cannot be saved" || message == "would not read back as XML";
        edit.backup = atSave ? "FALSE" : "TRUE";
        XmlRun f;
        f.Run({EditCommand(file, edit), Set("AFTER", "ran")});
        // The exclusive handle must be closed before Read, or the ifstream could not open the
        // file.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(f.host.errors.size(), 1u);
        // Guards the index so a run with no error yields an empty string and a failed find, not a
        // crash.
        const std::string error = f.host.errors.empty() ? "" : f.host.errors[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(f.Get("AFTER"), "");
        EXPECT_EQ(Read(file), *c.initial);
        // One entry only: no backup copy and no temporary file beside the file.
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{"settings.xml"});
    }
}

TEST_F(XmlEdit, EachRunWithBackupKeepsTheFileAsItWasBefore) {
    Write(file, kMixed);
    // Operation "0" on "config\item" updates the existing items in kMixed. Backup is set to TRUE
    // on the next line for both edits.
    Edit first{"config\\item", "one", "", "0"}, second{"config\\item", "two", "", "0"};
    first.backup = second.backup = "TRUE";
    XmlRun f;
    f.Run({EditCommand(file, first)});
    const std::optional<std::string> afterFirst = Read(file);
    XmlRun g;
    g.Run({EditCommand(file, second)});
    EXPECT_TRUE(f.host.errors.empty() && g.host.errors.empty());
    // Backup names carry a number after ". ". The second run takes the next number, " 1", instead
    // of overwriting " 0".
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"settings.xml", "settings.xml.backup. 0",
                                                       "settings.xml.backup. 1"}));
    EXPECT_EQ(Read(file + ".backup. 0"), kMixed);
    // Each backup holds the file as it was just before its own run: " 0" is the original and " 1"
    // is the result of the first run.
    EXPECT_EQ(Read(file + ".backup. 1"), afterFirst);
    EXPECT_NE(Read(file)->find("<item>two</item>"), std::string::npos);
    // No backup of a file that is not there yet.
    DeleteFileA(file.c_str());
    // SetUp also removes both backups, so the folder is empty. The next run, with backup still
    // TRUE, has no existing file to copy.
    SetUp();
    XmlRun h;
    h.Run({EditCommand(file, first)});
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"settings.xml"});
}

TEST_F(XmlEdit, OutputFormatsAndPreservedBlanks) {
    const Edit add{"config\\items\\item", "new", "\"id,9\"", "2"};
    const struct {
        const char *format, *preserve;
        std::string expected;
    } cases[] = {
        // Without preserved blanks the parser drops those between elements.
        {"0", "FALSE",
         kDeclaration + "<config><items><item id=\"1\">a</item><item id=\"2\" kind=\"x\">b</item>"
                        "<item>a</item><item id=\"9\">new</item></items></config>\n"},
        {"1", "FALSE",
         kDeclaration + "<config><items><item id=\"1\">a</item><item id=\"2\" kind=\"x\">b</item>"
                        "<item>a</item><item id=\"9\">new</item></items></config>\n"},
        {"2", "FALSE", Items(kItem1 + kItem2 + kItem3 + "    <item id=\"9\">new</item>\n")},
        // Preserved blanks stay where they were, whatever the format.
        {"2", "TRUE",
         kDeclaration + "<config>\n  <items>\n    <item id=\"1\">a</item>\n"
                        "    <item id=\"2\" kind=\"x\">b</item>\n    <item>a</item>\n"
                        "  <item id=\"9\">new</item></items>\n</config>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.preserve);
        // Rewritten for each case because the previous case changed the file. ofstream truncates
        // the old text.
        Write(file, kItems);
        Edit edit = add;
        edit.format = c.format;
        edit.preserve = c.preserve;
        XmlRun f;
        f.Run({EditCommand(file, edit)});
        EXPECT_TRUE(f.host.errors.empty());
        // With preserve TRUE, kItems' CRLF pairs come back as LF, since XML end-of-line handling
        // reads them that way. The new item goes after the last blank text inside <items>, with no
        // blanks of its own.
        EXPECT_EQ(Read(file), c.expected);
    }
}

// Multi-line text and characters beyond ASCII: written as the declaration says
// and read back equal, so that adding the same element again adds nothing.
TEST_F(XmlEdit, NewDocumentsTakeTheEncodingAndTextsReadBackEqual) {
    const struct {
        const char* encoding;
        std::string declaration;
        std::string text;  // in the file, after the declaration
    } cases[] = {
        {"UTF-8", kDeclaration, "<c>\n  <i n=\"\xC3\xA9\">one\ntwo \xC3\xA9</i>\n</c>\n"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
         "<c>\n  <i n=\"\xE9\">one\ntwo \xE9</i>\n</c>\n"},
        {"", "<?xml version=\"1.0\"?>\n", "<c>\n  <i n=\"\xC3\xA9\">one\ntwo \xC3\xA9</i>\n</c>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Removing the file makes each case create a new document, whose declaration comes from
        // the encoding parameter. The empty encoding gives a declaration without one, and the file
        // is written as UTF-8 bytes.
        DeleteFileA(file.c_str());
        // "$CRLF$" is filled from the override list set below. "\xE9" is a single byte in the
        // script text, and the expected files show it written as C3 A9 in UTF-8 and as E9 in
        // ISO-8859-1. The fifth field sets allMatches to TRUE.
        Edit add{"c\\i", "one$CRLF$two \xE9", "\"n,\xE9\"", "2", "TRUE"};
        add.encoding = c.encoding;
        XmlRun f;
        f.vars.SetOverrideList({"CRLF", "\r\n"});
        // Both edits run in one script. The second finds the element equal to the first's and only
        // logs that, so the file holds one <i>.
        f.Run({EditCommand(file, add), EditCommand(file, add)});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(Read(file), c.declaration + c.text);
        bool second = false;
        for (const auto& line : f.host.log)
            second |= line.find("already holds an equal element") != std::string::npos;
        EXPECT_TRUE(second);
        // Deleting it finds it equal too.
        Edit remove = add;
        remove.operation = "3";
        XmlRun g;
        // g is a new fixture with its own variables, so CRLF must be set again for the text to
        // match.
        g.vars.SetOverrideList({"CRLF", "\r\n"});
        g.Run({EditCommand(file, remove)});
        EXPECT_EQ(Read(file), c.declaration + "<c/>\n");
    }
}

}  // namespace
}  // namespace qv
