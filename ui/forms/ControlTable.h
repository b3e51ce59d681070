// The one table that maps each dialog component class to the window that the
// form runtime creates for it (docs/forms.md shows it with what each property does).
#pragma once

#include <string_view>
#include <vector>

namespace qv::forms {

// What the runtime builds; the window class follows from it.
enum class ControlKind {
    Label,        // static text of the system ("Static")
    Button,       // push button ("Button")
    CheckBox,     // automatic check box ("Button")
    RadioButton,  // automatic radio button ("Button")
    GroupBox,     // group frame holding child controls ("Button")
    Edit,         // single-line edit ("Edit")
    Memo,         // multi-line edit ("Edit")
    RichEdit,     // rich text ("RichEdit20A")
    ListBox,      // list ("ListBox")
    FileList,     // list of files of a folder ("ListBox")
    FolderList,   // list of the folders of a path ("ListBox")
    CheckList,    // list with check boxes ("SysListView32")
    ComboBox,     // drop-down ("ComboBox")
    DriveCombo,   // drop-down of the drives ("ComboBox")
    Panel,        // container ("QvPanel", our own)
    TabControl,   // page control ("SysTabControl32")
    Image,        // picture drawn by the runtime ("QvGraphic", our own)
    Bevel,        // frame or line drawn by the runtime ("QvGraphic")
    Shape,        // rectangle or ellipse drawn by the runtime ("QvGraphic")
    Gauge,        // percentage bar drawn by the runtime ("QvGraphic")
    ProgressBar,  // "msctls_progress32"
    TrackBar,     // "msctls_trackbar32"
    UpDown,       // "msctls_updown32"
    Animate,      // "SysAnimate32"
    TreeView,     // "SysTreeView32"
    ShellTree,    // the shell namespace as a tree ("SysTreeView32")
    ShellList,    // the desktop's items ("SysListView32")
    ShellCombo,   // drop-down of the desktop and the drives ("ComboBox")
    HtmlViewer,   // the system's browser control, else read-only rich text ("RichEdit20A")
    EmptyFrame,   // a frame that stays empty ("QvPanel")
};

struct ControlClass {
    std::string_view className;  // the component class of the dialog file
    ControlKind kind;
    std::string_view windowClass;  // the class of the window the runtime creates
    bool tabStop;                  // takes the focus with Tab by default
    bool container;                // child objects become child windows
};

// Every class that dialog files may use, in registration order.
const std::vector<ControlClass>& ControlClasses();
// The entry of a class (compared ignoring the case of A-Z), or nullptr.
const ControlClass* FindControlClass(std::string_view className);

}  // namespace qv::forms
