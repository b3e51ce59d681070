// The files an installation leaves in its engine cache, byte for byte: the
// instance data file (setup.dat, written whole and by the update at the end of
// a run), instance.dat and the .par, .lnk and .lan lists, against the golden
// files in tests/unit/fixtures/golden/ (docs/instance-data.md describes them);
// each golden file reads back to what was written. To regenerate them after a
// deliberate format change, see GoldenFile.h.
#include <gtest/gtest.h>

#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "GoldenFile.h"
#include "InstanceData.h"
#include "PinList.h"
#include "ScriptVariables.h"

namespace qv::test {
namespace {

std::string ReadGolden(const std::string& name) {
    std::ifstream in(GoldenPath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An installed product: two components (one deleted, one hidden and locked),
// sizes, the folders, and two remembered variables, one of them multi-line.
struct Installed {
    TVariableManager store;
    ScriptVariables vars{store};
    TComponentRegistry registry;

    Installed() {
        registry.Define(kPredefinedComponent, "", true);
        registry.Define("Core", "core files", true);
        registry.Define("Extras", "", false);
        registry.SetSpace("Core", "1048576");
        registry.Delete("Extras");
        registry.SetVisibility("Core", false);
        registry.SetChoice("Core", false);
        vars.SetVariable("TARGETDIR", "C:\\Program Files (x86)\\Golden Product\\", "test");
        vars.SetVariable("ALLUSERS", "TRUE", "test");
        vars.SetVariable("STARTMENU", "Golden Product", "test");
        vars.SetVariable("SERIAL", "1234-5678", "test");
        vars.SetVariable("NOTES", "first\r\nsecond", "test");
        vars.SetVariable("OVERRIDECACHE", "", "test");
        vars.SetVariable("NATIVE_ENGINE", "TRUE", "test");
        registry.Remember("SERIAL");
        registry.Remember("NOTES");
    }
};

TEST(InstanceDataGolden, TheInstanceDataFileIsWrittenByteForByte) {
    Installed product;
    ExpectGolden("setup.dat", FeatureSelectionText(product.registry, product.vars,
                                                   "C:\\QVSEED~1\\DATA\\", "x64"));
}

TEST(InstanceDataGolden, TheInstanceDataFileReadsBack) {
    const Installed product;
    TVariableManager store;
    ScriptVariables vars(store);
    TComponentRegistry registry;
    const TLoadedSelection loaded = ApplyFeatureSelectionText(ReadGolden("setup.dat"), registry,
                                                              vars, TSelectionLoad::Direct);
    EXPECT_EQ(registry.names, product.registry.names);
    EXPECT_EQ(registry.states, (std::vector<std::string>{"TRUE", "TRUE", "FALSE"}));
    EXPECT_EQ(registry.deleted, product.registry.deleted);
    EXPECT_EQ(registry.hidden, product.registry.hidden);
    EXPECT_EQ(registry.locked, product.registry.locked);
    EXPECT_EQ(registry.sizes, product.registry.sizes);
    EXPECT_EQ(registry.remembered, product.registry.remembered);
    EXPECT_EQ(loaded.fourthLine, "C:\\QVSEED~1\\DATA\\");
    EXPECT_EQ(loaded.mode, "x64");
    for (const char* name : {"TARGETDIR", "ALLUSERS", "STARTMENU", "SERIAL", "NATIVE_ENGINE"})
        EXPECT_EQ(vars.GetVariable(name), product.vars.GetVariable(name)) << name;
    // Stored with its marker; the marker turns into a line break where it is used.
    EXPECT_EQ(vars.GetVariable("NOTES"), "first$NEWLINE$second");
}

// The end of a run that made no full save rewrites only the variable part.
TEST(InstanceDataGolden, TheUpdateKeepsTheListsAndRewritesTheVariables) {
    Installed product;
    product.vars.SetVariable("SERIAL", "9999-0000", "test");
    product.registry.Remember("EDITION");
    product.vars.SetVariable("EDITION", "Pro", "test");
    product.vars.SetVariable("TARGETDIR", "D:\\Elsewhere\\", "test");  // not taken: a folder line
    ExpectGolden("setup-updated.dat", UpdatedFeatureSelectionText(ReadGolden("setup.dat"),
                                                                  product.registry, product.vars,
                                                                  "Win32"));
}

TEST(InstanceDataGolden, TheSmallFilesAreWrittenByteForByte) {
    ExpectGolden("instance.dat", InstanceFileText({"{5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}",
                                                   "{C3D4E5F6-A7B8-4C9D-8E0F-112233445566}",
                                                   "Golden Product"}));
    ExpectGolden("setup.par", ListFileText({"SKIP", "TRUE", "FALSE", "TRUE"}));
    ExpectGolden("setup.lnk",
                 ListFileText({PinEntry("C:\\Menu\\Golden.lnk", "7X", "C:\\Golden\\golden.exe"),
                               PinEntry("C:\\Menu\\Help.lnk", "", "C:\\Golden\\help.chm")}));
    ExpectGolden("setup.lan", ListFileText({"German"}));
}

TEST(InstanceDataGolden, TheSmallFilesReadBack) {
    const auto identity = ParseInstanceFile(ReadGolden("instance.dat"));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->productCode, "{5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}");
    EXPECT_EQ(identity->revisionCode, "{C3D4E5F6-A7B8-4C9D-8E0F-112233445566}");
    EXPECT_EQ(identity->title, "Golden Product");
    TPinLists lists;
    lists.stored = ParsePinList(ReadGolden("setup.lnk"));
    EXPECT_EQ(PinningStepLog(false, lists),
              (std::vector<std::string>{"      <NATIVE UNPIN>",
                                        "        < C:\\Menu\\Golden.lnk|7X|C:\\Golden\\golden.exe >",
                                        "      </NATIVE UNPIN>"}));
}

// instance.dat gives the run its product code, revision code and title, which
// name the engine cache folder, the default target folder and registry keys:
// anything else than two GUIDs and a plain name is no instance file.
TEST(InstanceFile, OnlyTwoGuidsAndAPlainTitleAreAnIdentity) {
    const std::string p = "{5A1F6C0E-2B7D-4E8A-9F31-0C6D2E4B8A17}";
    const std::string r = "{c3d4e5f6-a7b8-4c9d-8e0f-112233445566}";
    struct Case {
        std::string text;
        bool accepted;
    };
    for (const Case& c : {
             Case{p + "\r\n" + r + "\r\nSecond Copy\r\n", true},
             Case{p + "\n" + r + "\nSecond Copy", true},
             Case{p + "\r\n" + r + "\r\nTitle\r\nmore lines are ignored\r\n", true},
             Case{p + "\r\n" + r + "\r\n", false},
             Case{"", false},
             Case{p + "\r\n..\\..\\Windows\r\nTitle\r\n", false},
             Case{p + "\r\n" + r.substr(0, 37) + "\r\nTitle\r\n", false},
             Case{"PRODUCT\r\n" + r + "\r\nTitle\r\n", false},
             Case{p + "\r\n" + r + "\r\n\r\n", false},
             Case{p + "\r\n" + r + "\r\n..\r\n", false},
             Case{p + "\r\n" + r + "\r\n..\\..\\Windows\r\n", false},
             Case{p + "\r\n" + r + "\r\nC:/Windows\r\n", false},
         })
        EXPECT_EQ(ParseInstanceFile(c.text).has_value(), c.accepted) << c.text;
}

}  // namespace
}  // namespace qv::test
