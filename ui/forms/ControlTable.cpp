/*
 * Holds the table of dialog component classes and finds a class by name with a linear scan that
 * ignores case. Several component classes share one ControlKind and window class; for instance,
 * nine rows give a Button that builds a "Button" window. The table is built once, on the first
 * call, and lives until the program ends, so the pointers returned by FindControlClass stay valid.
 */
#include "ControlTable.h"

#include "TextUtil.h"

namespace qv::forms {

const std::vector<ControlClass>& ControlClasses() {
    using K = ControlKind;
    // A function-local static is initialized once, thread-safely, on the first call, so it does
    // not depend on the order of global initialization. Only four rows are containers: the group
    // box, the panel, the page control and the tab sheet. The other frame rows build an empty
    // "QvPanel" without child windows.
    static const std::vector<ControlClass> table = {
        {"TLabel", K::Label, "Static", false, false},
        {"TEdit", K::Edit, "Edit", true, false},
        {"TMemo", K::Memo, "Edit", true, false},
        {"TButton", K::Button, "Button", true, false},
        {"TRzCheckBox", K::CheckBox, "Button", true, false},
        {"TRzRadioButton", K::RadioButton, "Button", true, false},
        {"TListBox", K::ListBox, "ListBox", true, false},
        {"TComboBox", K::ComboBox, "ComboBox", true, false},
        {"TGroupBox", K::GroupBox, "Button", false, true},
        {"TPanel", K::Panel, "QvPanel", false, true},
        {"TBitBtn", K::Button, "Button", true, false},
        {"TSpeedButton", K::Button, "Button", false, false},
        {"TMaskEdit", K::Edit, "Edit", true, false},
        {"TImage", K::Image, "QvGraphic", false, false},
        {"TShape", K::Shape, "QvGraphic", false, false},
        {"TBevel", K::Bevel, "QvGraphic", false, false},
        {"TStaticText", K::Label, "Static", false, false},
        {"TGauge", K::Gauge, "QvGraphic", false, false},
        {"TPageControl", K::TabControl, "SysTabControl32", true, true},
        {"TTabSheet", K::EmptyFrame, "QvPanel", false, true},
        {"TRichEdit", K::RichEdit, "RichEdit20A", true, false},
        {"TTrackBar", K::TrackBar, "msctls_trackbar32", true, false},
        {"TProgressBar", K::ProgressBar, "msctls_progress32", false, false},
        {"TUpDown", K::UpDown, "msctls_updown32", false, false},
        {"TAnimate", K::Animate, "SysAnimate32", false, false},
        {"TCheckListBox", K::CheckList, "SysListView32", true, false},
        {"TTreeView", K::TreeView, "SysTreeView32", true, false},
        {"THTMLViewer", K::HtmlViewer, "RichEdit20A", true, false},
        {"TFileListBox", K::FileList, "ListBox", true, false},
        {"TDirectoryListBox", K::FolderList, "ListBox", true, false},
        {"TDriveComboBox", K::DriveCombo, "ComboBox", true, false},
        {"TFilterComboBox", K::ComboBox, "ComboBox", true, false},
        {"TPTShellTree", K::ShellTree, "SysTreeView32", true, false},
        {"TPTShellList", K::ShellList, "SysListView32", true, false},
        {"TPTShellCombo", K::ShellCombo, "ComboBox", true, false},
        {"TFlashFrame", K::EmptyFrame, "QvPanel", false, false},
        {"TRzFormShape", K::Shape, "QvGraphic", false, false},
        {"TRzBmpButton", K::Button, "Button", true, false},
        {"TVistaGlass", K::EmptyFrame, "QvPanel", false, false},
        {"TGlowLabel", K::Label, "Static", false, false},
        {"TAeroButton", K::Button, "Button", true, false},
        {"TAeroPngImage", K::Image, "QvGraphic", false, false},
        {"TAeroBackButton", K::Button, "Button", true, false},
        {"TAeroPngButton", K::Button, "Button", true, false},
    };
    return table;
}

const ControlClass* FindControlClass(std::string_view className) {
    // The first match in table order wins, and an unknown or empty name gives nullptr.
    for (const ControlClass& c : ControlClasses())
        if (SameTextAscii(c.className, className)) return &c;
    return nullptr;
}

}  // namespace qv::forms
