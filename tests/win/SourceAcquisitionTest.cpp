// The setup's sources before a payload command: the data folder marker looked
// for in real folders, the folder browser answered by the test.
#include "SourceAcquisition.h"

#include <gtest/gtest.h>

#include "NativeExecutorFixture.h"

namespace qv {
namespace {

// The product code doubles as the marker's file name, sought directly in a candidate folder and in
// its data subfolder.
constexpr const char* kCode = "{0D5E2B7A-3C41-4F68-9A12-B3C4D5E6F708}";

// Only a maintenance run whose build kind is not 2 and whose DATADIR lacks the marker asks; build
// kinds 0 and 3 both ask.
TEST(SourceAcquisitionTest, AsksOnlyInAMaintenanceRunWithoutTheMarker) {
    const std::string root = TempFolder();
    struct Case {
        const char* what;
        bool markerInDataDir;
        bool maintenance;
        int buildKind;
        bool silent;
        // Each string is appended to root directly, so root must end with a separator.
        std::vector<std::string> answers;  // folders below root; "<cancel>" cancels
        bool ok;
        int questions;
        // The expected DATADIR ends with a backslash even though the browser's answer has none, so
        // EnsureSources appends it.
        std::string dataDir;  // below root, afterwards
    };
    const Case cases[] = {
        {"marker present", true, true, 0, false, {}, true, 0, "data\\"},
        {"absent, first installation", false, false, 0, false, {}, true, 0, "data\\"},
        {"absent, build of kind 2", false, true, 2, false, {}, true, 0, "data\\"},
        // A silent run cannot ask: it fails at once, before any change.
        {"absent, silent", false, true, 0, true, {}, false, 0, "data\\"},
        {"present, silent", true, true, 0, true, {}, true, 0, "data\\"},
        {"the chosen folder holds it", false, true, 0, false, {"media"}, true, 1, "media\\"},
        {"its data subfolder holds it", false, true, 0, false, {"copy"}, true, 1, "copy\\data\\"},
        {"asked again until found",
         false,
         true,
         3,
         false,
         {"empty", "folder-named-like-it", "media"},
         true,
         3,
         "media\\"},
        {"cancelled", false, true, 0, false, {"empty", "<cancel>"}, false, 2, "data\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty tree so that no marker from an earlier case is found.
        RemoveTree(root);
        // The empty name creates root itself, and every parent comes before its child ("copy"
        // before "copy\\data").
        for (const char* folder : {"", "data", "media", "copy", "copy\\data", "empty",
                                   "folder-named-like-it", "folder-named-like-it\\data"})
            CreateDirectoryA((root + folder).c_str(), nullptr);
        Write(root + "media\\" + kCode, "");
        Write(root + "copy\\data\\" + kCode, "");
        // Directories named like the marker, in a folder and in its data subfolder: the "asked
        // again" case expects this folder to be refused, so only a file counts as the marker.
        CreateDirectoryA((root + "folder-named-like-it\\" + kCode).c_str(), nullptr);
        CreateDirectoryA((root + "folder-named-like-it\\data\\" + kCode).c_str(), nullptr);
        if (c.markerInDataDir) Write(root + "data\\" + kCode, "");

        TVariableManager store;
        ScriptVariables vars{store};
        vars.SetSilent(c.silent);
        vars.SetVariable("DATADIR", root + "data\\", "Test");
        vars.SetVariable("MAINTENANCE", c.maintenance ? "TRUE" : "FALSE", "Test");
        // LASTERROR starts empty so that a successful run can be checked for leaving it empty.
        vars.SetVariable("LASTERROR", "", "Test");
        TScriptImage image;
        image.ProductCode = kCode;
        image.BuildKind = c.buildKind;
        size_t questions = 0;
        const bool ok = EnsureSources(
            vars, image, [&](const std::string& prompt) -> std::optional<std::string> {
                EXPECT_EQ(prompt,
                          "Please locate your original setup sources to continue operation");
                // The guard stops an extra question from reading past the list of answers and
                // reports it as a failure.
                if (questions >= c.answers.size()) {
                    ADD_FAILURE() << "asked once too often";
                    return std::nullopt;
                }
                const std::string answer = c.answers[questions++];
                if (answer == "<cancel>") return std::nullopt;
                // For example, "media" becomes root + "media", and DATADIR is then expected to be
                // root + "media\\".
                return root + answer;  // the browser's folder, without a trailing backslash
            });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(questions, static_cast<size_t>(c.questions));
        // A failed or cancelled run leaves DATADIR as it was (root + "data\\").
        EXPECT_EQ(vars.GetVariable("DATADIR"), root + c.dataDir);
        EXPECT_EQ(vars.GetVariable("LASTERROR"),
                  c.ok ? ""
                       : "Original setup sources required to complete operation, sources "
                         "not found");
    }
    RemoveTree(root);
}

}  // namespace
}  // namespace qv
