// A silent setup that edits XML files with every operation of "Edit XML File";
// the test reads the files it left. The last edit meets a file that is not XML:
// the run ends as failed and that file stays byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {0A1B2C3D-1818-2222-3333-444455556666}
ProductTitle = XML Edits
[Script]
)";

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kItems = kDeclaration +
                           "<config>\r\n  <items>\r\n"
                           "    <item id=\"1\">a</item>\r\n"
                           "    <item id=\"2\" kind=\"x\">b</item>\r\n"
                           "    <item>a</item>\r\n"
                           "  </items>\r\n</config>\r\n";
const std::string kMalformed = "<config><item>unclosed</config>\r\n";

std::string Items(const std::string& items) {
    return kDeclaration + "<config>\n  <items>\n" + items + "  </items>\n</config>\n";
}

class XmlEditSetupTest : public ::testing::Test {
  protected:
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    SupportFolderSweeper sweeper;
    ScratchDir dir{"xmledit"};
};

TEST_F(XmlEditSetupTest, EachOperationOnFilesAndAFileThatIsNotXml) {
    for (const char* name : {"add.xml", "modify.xml", "remove.xml", "delete.xml", "update.xml"})
        Put(name, kItems);
    Put("malformed.xml", kMalformed);
    const fs::path system64 = WinePrefix() / "drive_c" / "windows" / "system32" / "qv-e2e.xml";
    const fs::path system32 = WinePrefix() / "drive_c" / "windows" / "syswow64" / "qv-e2e.xml";
    fs::remove(system64);
    fs::remove(system32);
    // Parameters: file | encoding | format | path | text | attributes | operation |
    // all matches | keep blanks | backup.
    const std::string script = kHeader + "Set Variable: DIR | " + WinPath(dir.path()) + "\\\n" + R"(
Set Variable: ID | 3
Edit XML File: $DIR$add.xml | UTF-8 | 2 | config\items\item | a | | 2 | TRUE | FALSE | FALSE
Edit XML File: $DIR$add.xml | UTF-8 | 2 | config\items\item | c | """id,$ID$""" | 2 | TRUE | FALSE | FALSE
Edit XML File: $DIR$new.xml | UTF-8 | 2 | config\items\item | a | | 2 | FALSE | FALSE | FALSE
Edit XML File: $DIR$modify.xml | UTF-8 | 2 | config\items\item | | """id,7""" | 1 | TRUE | FALSE | FALSE
Edit XML File: $DIR$remove.xml | UTF-8 | 2 | config\items\item | | | 4 | TRUE | FALSE | FALSE
Edit XML File: $DIR$delete.xml | UTF-8 | 2 | config\items\item | b | """id,2"",""kind,x""" | 3 | FALSE | FALSE | FALSE
Edit XML File: $DIR$update.xml | UTF-8 | 2 | config\items\item | u | """id,0""" | 0 | TRUE | FALSE | TRUE
Edit XML File: $DIR$nothing.xml | UTF-8 | 2 | config\items\item | u | | 1 | TRUE | FALSE | FALSE
Set 64 Bit Mode: | | TRUE
Edit XML File: C:\windows\system32\qv-e2e.xml | UTF-8 | 0 | config | native | | 0 | FALSE | FALSE | FALSE
Set 64 Bit Mode: TRUE | |
Edit XML File: $DIR$malformed.xml | UTF-8 | 2 | config\item | x | | 0 | FALSE | FALSE | TRUE
Set Variable: AFTER | ran
Write to Text File: $DIR$after.txt | $AFTER$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe"));
    const fs::path log = dir / "setup.log";
    RunResult r = RunWine(dir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 120);

    // The run fails at the file that is not XML, which stays as it was, without a copy.
    EXPECT_EQ(r.exitCode, 1603) << r.output;
    EXPECT_EQ(ReadFile(dir / "malformed.xml"), kMalformed);
    EXPECT_FALSE(fs::exists(dir / "malformed.xml.backup. 0"));
    EXPECT_FALSE(fs::exists(dir / "after.txt"));
    const std::vector<std::string> lines = LogLines(log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Runtime error in setup script") != std::string::npos &&
               line.find("malformed.xml\" is not well-formed XML (line ") != std::string::npos &&
               line.find("the file is left as it is") != std::string::npos;
    })) << ReadUtf16File(log);
    EXPECT_EQ(lines.back(), "</Quorvane>");

    const std::string item1 = "    <item id=\"1\">a</item>\n";
    const std::string item2 = "    <item id=\"2\" kind=\"x\">b</item>\n";
    const std::string item3 = "    <item>a</item>\n";
    // An equal "a" is there already; "c" with its attribute is not.
    EXPECT_EQ(ReadFile(dir / "add.xml"),
              Items(item1 + item2 + item3 + "    <item id=\"3\">c</item>\n"));
    EXPECT_EQ(ReadFile(dir / "new.xml"), Items("    <item>a</item>\n"));
    EXPECT_EQ(
        ReadFile(dir / "modify.xml"),
        Items("    <item id=\"7\">a</item>\n    <item id=\"7\" kind=\"x\">b</item>\n" + item3));
    EXPECT_EQ(ReadFile(dir / "remove.xml"),
              Items("    <item>a</item>\n    <item>b</item>\n" + item3));
    EXPECT_EQ(ReadFile(dir / "delete.xml"), Items(item1 + item3));
    EXPECT_EQ(ReadFile(dir / "update.xml"),
              Items("    <item id=\"0\">u</item>\n    <item id=\"0\" kind=\"x\">u</item>\n"
                    "    <item id=\"0\">u</item>\n"));
    EXPECT_EQ(ReadFile(dir / "update.xml.backup. 0"), kItems);
    EXPECT_FALSE(fs::exists(dir / "nothing.xml"));
    // In x64 mode the file goes to the 64-bit system folder.
    EXPECT_EQ(ReadFile(system64), kDeclaration + "<config>native</config>\n");
    EXPECT_FALSE(fs::exists(system32));
    fs::remove(system64);
}

}  // namespace
}  // namespace qv::e2e
