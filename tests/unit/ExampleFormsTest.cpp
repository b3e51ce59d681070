// The stock wizard pages: they compile, use only dialog classes, are
// written in the canonical text form, and carry the binding conventions
// (Hint = variable, Tag = role) that the dialog host acts on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DialogClasses.h"
#include "FormStream.h"
#include "FormText.h"

namespace qv::forms {
namespace {

// Reads a stock page in binary mode so the writer's output can be compared byte for byte; a
// missing file gives an empty string, which the first assertion catches.
std::string PageText(const std::string& page) {
    std::ifstream in(std::string(QV_STOCK_PAGES_DIR) + "/" + page + ".txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Depth-first search that checks the object itself before its children and returns the first
// object with that name, or nullptr.
const FormObject* FindControl(const FormObject& obj, std::string_view name) {
    if (obj.name == name) return &obj;
    for (const FormObject& child : obj.children)
        if (const FormObject* found = FindControl(child, name)) return found;
    return nullptr;
}

// A control without a Tag counts as 0.
int64_t TagOf(const FormObject& obj) {
    const FormProperty* tag = obj.FindProperty("Tag");
    return tag ? tag->value.integer : 0;
}

const char* const kPages[] = {"welcome",  "license", "destination", "features",
                              "progress", "finish",  "maintenance"};

class ExamplePage : public testing::TestWithParam<const char*> {};

// Each page must parse to a TPoolTemplate root built only from known dialog classes, survive a
// binary write and read unchanged, be exactly the text the text writer produces, and give Next,
// Back and Cancel the tags 1, 2 and 3.
TEST_P(ExamplePage, CompilesToACanonicalDialogWithNavigation) {
    std::string text = PageText(GetParam());
    ASSERT_FALSE(text.empty()) << GetParam();
    FormObject root = ParseFormText(text, GetParam());
    EXPECT_EQ(root.className, "TPoolTemplate");
    EXPECT_TRUE(UnknownDialogClasses(root).empty());
    EXPECT_EQ(ReadDialogFile(WriteDialogFile(root)).root, root);
    // A mismatch means the page file is not in the canonical text form, even though it parses.
    EXPECT_EQ(WriteFormText(root), text) << "not in the form qvform text writes";
    const FormObject* next = FindControl(root, "NextButton");
    const FormObject* back = FindControl(root, "BackButton");
    const FormObject* cancel = FindControl(root, "CancelButton");
    ASSERT_TRUE(next && back && cancel);
    EXPECT_EQ(TagOf(*next), 1);
    EXPECT_EQ(TagOf(*back), 2);
    EXPECT_EQ(TagOf(*cancel), 3);
}

INSTANTIATE_TEST_SUITE_P(Pages, ExamplePage, testing::ValuesIn(kPages));

// An empty hint in the table means the control has no Hint property or an empty one; a tag of 0
// likewise covers a missing Tag.
TEST(ExamplePages, BindTheirControls) {
    struct Binding {
        const char* page;
        const char* control;
        const char* className;
        int64_t tag;
        const char* hint;
    } bindings[] = {
        {"license", "LicenseMemo", "TMemo", 2, ""},
        {"license", "AcceptRadio", "TRzRadioButton", 0, "LICENSEACCEPTED"},
        {"destination", "TargetEdit", "TEdit", 2, "TARGETDIR"},
        {"destination", "BrowseButton", "TButton", 4, ""},
        {"destination", "AvailableSpace", "TStaticText", 5, ""},
        {"features", "FeatureTree", "TTreeView", 1, ""},
        {"features", "FeatureDescription", "TStaticText", 2, ""},
        {"features", "RequiredSpace", "TStaticText", 4, ""},
        {"progress", "ProgressBar", "TProgressBar", 1, ""},
        {"progress", "StatusText", "TStaticText", 1, ""},
        {"finish", "LaunchCheck", "TRzCheckBox", 0, "LAUNCHAPP"},
        {"maintenance", "ModifyRadio", "TRzRadioButton", 0, "MODIFY"},
        {"maintenance", "RepairRadio", "TRzRadioButton", 0, "REPAIR"},
        {"maintenance", "RemoveRadio", "TRzRadioButton", 0, "REMOVE"},
    };
    for (const Binding& b : bindings) {
        FormObject root = ParseFormText(PageText(b.page), b.page);
        const FormObject* control = FindControl(root, b.control);
        ASSERT_NE(control, nullptr) << b.page << " " << b.control;
        EXPECT_EQ(control->className, b.className) << b.control;
        EXPECT_EQ(TagOf(*control), b.tag) << b.control;
        const FormProperty* hint = control->FindProperty("Hint");
        EXPECT_EQ(hint ? hint->value.bytes : "", b.hint) << b.control;
    }
}

}  // namespace
}  // namespace qv::forms
