// The update of an installed feature-selection file under Wine: the new text
// is moved over the old file in one step, so the folder always holds a whole
// setup.dat, and a move that fails leaves the old one as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "ScriptVariables.h"
#include "VariableManager.h"
#include "WideFiles.h"

namespace qv {
namespace {

bool MoveOverAnsi(const std::string& from, const std::string& to) {
    return win::MoveOver(win::Widen(from), win::Widen(to));
}

constexpr const char* kOld =
    "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\Old\\\r\n1\r\nGroup\r\n\r\nSTALE\r\nold\r\n";

class SelectionReplace : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH + 1, temp);
        folder = std::string(temp) + "qv-selection-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
        path = folder + "\\setup.dat";
        ASSERT_TRUE(win::WriteWholeFile(win::Widen(path), kOld));
        vars.SetVariable("FRESH", "new", "test");
        registry.Remember("FRESH");
    }
    void TearDown() override {
        DeleteFileA(path.c_str());
        DeleteFileA((path + ".dat").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string Content() const { return win::ReadWholeFile(win::Widen(path)); }

    std::string folder, path;
    TComponentRegistry registry;
    TVariableManager store;
    ScriptVariables vars{store};
};

TEST_F(SelectionReplace, TheNewTextReplacesTheOldFile) {
    ASSERT_TRUE(UpdateFeatureSelections(path, registry, vars, "x64", MoveOverAnsi));
    const std::string text = Content();
    EXPECT_EQ(text.rfind("A\r\n$\r\nTRUE\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nFRESH\r\nnew\r\nZEPH64WOW\r\nx64\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("STALE"), std::string::npos) << text;
    EXPECT_EQ(GetFileAttributesA((path + ".dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Held open by another program without delete sharing, the old file cannot be
// replaced: it stays whole, and the new text does not stay beside it.
TEST_F(SelectionReplace, AFailedMoveLeavesTheOldFileWhole) {
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(UpdateFeatureSelections(path, registry, vars, "x64", MoveOverAnsi),
                 EFeatureSelectionFile);
    CloseHandle(held);
    EXPECT_EQ(Content(), kOld);
    EXPECT_EQ(GetFileAttributesA((path + ".dat").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace qv
