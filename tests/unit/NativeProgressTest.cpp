// The native progress scale that qvscript writes when the source does not set one.
#include <gtest/gtest.h>

#include <fstream>

#include "DataFolder.h"
#include "NativeProgress.h"
#include "ScriptCompiler.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Setup section shared by both scripts; the second test appends its own NativeProgressTotal line
// to it before [Script].
const std::string kSetup = "[Setup]\nProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n";

TEST(NativeProgressTotal, ChangeCommandWeightsPlusShippedBytes) {
    const fs::path dir = fs::temp_directory_path() / "qv-native-progress";
    fs::remove_all(dir);
    fs::create_directories(dir / "product");
    // Files of 3000 and 700 bytes make up the shipped part of the total.
    std::ofstream(dir / "product" / "a.bin") << std::string(3000, 'a');
    std::ofstream(dir / "product" / "b.bin") << std::string(700, 'b');

    const CompileResult r = CompileScriptSource(kSetup +
                                                    "[Script]\n"
                                                    "Set Variable: A | 1\n"
                                                    "Write Registry: | 2 | Software\\Q | v | 1\n"
                                                    "Create Folder: C:\\x\n"
                                                    "//Create Shortcut: a | b\n"  // never runs
                                                    "Control Service: s | 1\n"    // 0 at once
                                                    "Copy/Move Local Files: C:\\a | C:\\b\n"
                                                    "@files product\n"
                                                    "Install Files: | | C:\\App\n",
                                                (dir / "s.qvs").string());
    ASSERT_TRUE(r.ok()) << r.errors[0];
    // The source has no NativeProgressTotal line, so the flag is false and the scale is estimated.
    EXPECT_FALSE(r.nativeProgressTotalGiven);
    std::vector<std::string> manifest;
    const auto shipped = ResolveShippedFiles(r.files, "s.qvs", dir, manifest, r.image.CodePage);
    // The total is 512 for Write Registry, 1024 for Create Folder, 1048576 for Copy/Move Local
    // Files and 3700 shipped bytes. These match the immediate weights in the Weights test, where
    // Copy/Move's queued weight is 0 and Control Service's immediate weight is 0.
    EXPECT_EQ(EstimatedNativeProgressTotal(r.image, shipped), 512 + 1024 + 1048576 + 3000 + 700);
    fs::remove_all(dir);
}

// When the source sets the scale, the compiler records that it was given and keeps the value 5 as
// written.
TEST(NativeProgressTotal, AGivenScaleIsKept) {
    const CompileResult r = CompileScriptSource(
        kSetup + "NativeProgressTotal = 5\n[Script]\nCreate Folder: C:\\x\n", "s.qvs");
    ASSERT_TRUE(r.ok()) << r.errors[0];
    EXPECT_TRUE(r.nativeProgressTotalGiven);
    EXPECT_EQ(r.image.NativeProgressTotal, 5);
}

}  // namespace
}  // namespace qv
