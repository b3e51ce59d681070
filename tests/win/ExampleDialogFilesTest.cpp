// The dialog files of the example pages, as the win32 build made them, read by the
// Windows build of the reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DialogClasses.h"
#include "FormStream.h"

namespace qv::forms {
namespace {

class ExampleDialogFile : public testing::TestWithParam<const char*> {};

TEST_P(ExampleDialogFile, ReadsWithDialogClassesOnly) {
    std::ifstream in(std::string(QV_BUILT_FORMS_DIR) + "/" + GetParam() + ".dfm", std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    std::stringstream bytes;
    bytes << in.rdbuf();
    DialogFile file = ReadDialogFile(bytes.str());
    EXPECT_EQ(file.header.name, "TPOOLTEMPLATE");
    EXPECT_EQ(file.root.className, "TPoolTemplate");
    EXPECT_TRUE(UnknownDialogClasses(file.root).empty());
    EXPECT_FALSE(file.root.children.empty());
    std::ifstream rules(std::string(QV_BUILT_FORMS_DIR) + "/" + GetParam() + ".dfm.vrof");
    EXPECT_TRUE(rules) << "rule file missing";
}

INSTANTIATE_TEST_SUITE_P(Pages, ExampleDialogFile,
                         testing::Values("welcome", "license", "destination", "features",
                                         "progress", "finish"));

}  // namespace
}  // namespace qv::forms
