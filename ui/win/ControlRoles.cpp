/*
 * Sorts a form control into the roles the dialog binding acts on, using its class kind, class name
 * and tag: whether clicks on it navigate, whether its caption comes from a text template, whether
 * it shows the progress text, and which change-handler name a folder or drive control reports.
 */
#include "ControlRoles.h"

namespace qv::win {

using forms::ControlKind;
using forms::ControlSpec;

// Exact, case-sensitive comparison with the class name.
bool IsClass(const ControlSpec& c, std::string_view name) {
    return c.cls->className == name;
}

bool IsClickable(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::Button:
            return true;
        case ControlKind::Image:
            return IsClass(c, "TImage");
        case ControlKind::Shape:
            return IsClass(c, "TShape");
        case ControlKind::Label:
            // A glow label counts as clickable only when its OnClick property names
            // GlowLabel1Click; with no such property the empty default fails the test.
            if (IsClass(c, "TGlowLabel"))
                return forms::IdentProperty(*c.object, "OnClick", "") == "GlowLabel1Click";
            return IsClass(c, "TLabel");
        default:
            return false;
    }
}

bool HasCaptionTemplate(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::Label:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
        case ControlKind::Panel:
            return true;
        case ControlKind::Button:
            // Among buttons, the two Aero classes are left out of templating.
            return !IsClass(c, "TAeroBackButton") && !IsClass(c, "TAeroPngButton");
        case ControlKind::EmptyFrame:
            return IsClass(c, "TTabSheet");
        default:
            return false;
    }
}

bool IsProgressText(const ControlSpec& c) {
    return c.tag == 1 && (IsClass(c, "TStaticText") || IsClass(c, "TGlowLabel"));
}

const char* FolderHandlerName(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::FileList:
            return "FileListBox1Change";
        case ControlKind::FolderList:
            return "DirectoryListBox1Change";
        case ControlKind::DriveCombo:
            return "DriveComboBox1Change";
        default:
            // Every kind not listed above, such as the shell combo, reports this name.
            return "PTShellCombo1Change";
    }
}

}  // namespace qv::win
