#include "DialogBinding.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "BindingValues.h"
#include "ComponentRegistry.h"
#include "ControlText.h"
#include "DialogBindingFolders.h"
#include "DialogCommands.h"
#include "DialogRules.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "FolderBrowser.h"
#include "ImageListPool.h"
#include "MaskEditControl.h"
#include "PathText.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "ShellControls.h"
#include "ShellFolder.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "WindowTitle.h"
#include "WindowsVersion.h"
#include "WorkerProgress.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;

namespace {

const char* const kViewerProc = "QvViewerProc";
const char* const kViewerForm = "QvViewerForm";
constexpr LPARAM kReadMarker = 2147483647;  // a license viewer's text was seen to its end
constexpr WPARAM kContentLimit = 1048576;

using win::WindowText;

void SetTextIfDifferent(HWND w, const std::string& text) {
    if (WindowText(w) != text) SetWindowTextA(w, text.c_str());
}

bool IsFolder(const std::string& path) {
    return win::FolderExists(path);
}

std::optional<std::string> ReadFileText(const std::string& path) {
    return win::ReadWholeFileNoThrow(win::Widen(path));
}

bool IsClass(const ControlSpec& c, std::string_view name) {
    return c.cls->className == name;
}

// Controls whose clicks navigate. A glow label only when its file names the handler.
bool IsClickable(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::Button:
            return true;
        case ControlKind::Image:
            return IsClass(c, "TImage");
        case ControlKind::Shape:
            return IsClass(c, "TShape");
        case ControlKind::Label:
            if (IsClass(c, "TGlowLabel"))
                return forms::IdentProperty(*c.object, "OnClick", "") == "GlowLabel1Click";
            return IsClass(c, "TLabel");
        default:
            return false;
    }
}

// Classes with a caption that templates and progress refreshes keep current.
bool HasCaptionTemplate(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::Label:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
        case ControlKind::Panel:
            return true;
        case ControlKind::Button:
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

// The change handler of a folder or drive control that a command notification reaches.
const char* FolderHandlerName(const ControlSpec& c) {
    switch (c.cls->kind) {
        case ControlKind::FileList:
            return "FileListBox1Change";
        case ControlKind::FolderList:
            return "DirectoryListBox1Change";
        case ControlKind::DriveCombo:
            return "DriveComboBox1Change";
        default:
            return "PTShellCombo1Change";
    }
}

std::vector<std::string> ListItems(HWND w, ControlKind kind) {
    std::vector<std::string> items;
    if (kind == ControlKind::CheckList) {
        const int n = ListView_GetItemCount(w);
        for (int i = 0; i < n; ++i) {
            char buf[1024] = {};
            ListView_GetItemText(w, i, 0, buf, sizeof buf);
            items.emplace_back(buf);
        }
        return items;
    }
    const bool combo = kind == ControlKind::ComboBox;
    const int n = static_cast<int>(SendMessageA(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) items.push_back(win::ListItemText(w, i, combo));
    return items;
}

void SetListItems(HWND w, ControlKind kind, const std::vector<std::string>& items) {
    if (kind == ControlKind::CheckList) {
        ListView_DeleteAllItems(w);
        int n = 0;
        for (const std::string& item : items) {
            LVITEMA it = {};
            it.mask = LVIF_TEXT;
            it.iItem = n++;
            it.pszText = const_cast<char*>(item.c_str());
            SendMessageA(w, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        }
        return;
    }
    const bool combo = kind == ControlKind::ComboBox;
    SendMessageA(w, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageA(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(item.c_str()));
}

// The images of the component tree: an empty and a ticked box (state 0 and 1).
// comctl32 is bound at run time from the system folder (as for the control classes).
HIMAGELIST ComponentImages() {
    static HIMAGELIST list = []() -> HIMAGELIST {
        HMODULE comctl = LoadSystemLibrary("comctl32.dll");
        using Create = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
        using AddMasked = int(WINAPI*)(HIMAGELIST, HBITMAP, COLORREF);
        auto create = reinterpret_cast<Create>(
            reinterpret_cast<void*>(GetProcAddress(comctl, "ImageList_Create")));
        auto addMasked = reinterpret_cast<AddMasked>(
            reinterpret_cast<void*>(GetProcAddress(comctl, "ImageList_AddMasked")));
        if (!create || !addMasked) return nullptr;
        const int size = GetSystemMetrics(SM_CXSMICON);
        HIMAGELIST l = create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0);
        HDC screen = GetDC(nullptr);
        for (int ticked = 0; ticked < 2; ++ticked) {
            HDC dc = CreateCompatibleDC(screen);
            HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
            HGDIOBJ old = SelectObject(dc, bmp);
            RECT r = {0, 0, size, size};
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            InflateRect(&r, -2, -2);
            DrawFrameControl(dc, &r, DFC_BUTTON,
                             DFCS_BUTTONCHECK | DFCS_FLAT | (ticked ? DFCS_CHECKED : 0));
            SelectObject(dc, old);
            addMasked(l, bmp, RGB(255, 0, 255));
            DeleteObject(bmp);
            DeleteDC(dc);
        }
        ReleaseDC(nullptr, screen);
        return l;
    }();
    return list;
}

// Visual styles in use by the engine on Windows Vista or later (uxtheme bound at
// run time).
bool GlowShown() {
    if (!WindowsVersionAtLeast(6, 0, false)) return false;
    HMODULE theme = LoadSystemLibrary("uxtheme.dll");
    if (!theme) return false;
    // Styles are on for the system and allowed for the engine's controls.
    using Active = BOOL(WINAPI*)();
    using Properties = DWORD(WINAPI*)();
    auto active =
        reinterpret_cast<Active>(reinterpret_cast<void*>(GetProcAddress(theme, "IsThemeActive")));
    auto properties = reinterpret_cast<Properties>(
        reinterpret_cast<void*>(GetProcAddress(theme, "GetThemeAppProperties")));
    const bool on =
        active && properties && active() && (properties() & 2 /* STAP_ALLOW_CONTROLS */);
    FreeLibrary(theme);
    return on;
}

int64_t FreeSpaceOf(const std::string& target, const std::string& nearest) {
    if (target.empty()) return -1;
    ULARGE_INTEGER free = {};
    if (!GetDiskFreeSpaceExA(nearest.c_str(), &free, nullptr, nullptr))
        throw std::runtime_error("no free space for " + nearest);
    return static_cast<int64_t>(free.QuadPart);
}

std::string SpaceText(int64_t bytes) {
    return SizeText(bytes, EngineMessage(kMsgBytes), EngineMessage(kMsgKilobytes),
                    EngineMessage(kMsgMegabytes));
}

// The properties that rules read and write, on the controls' windows.
class TWindowProperties : public TRuleProperties {
  public:
    explicit TWindowProperties(TPoolTemplate& form) : form_(form) {}

    std::optional<std::string> Get(std::string_view component, std::string_view property) override {
        const int i = Find(component);
        if (i < 0) return std::nullopt;
        const ControlSpec& c = form_.Layout().controls[static_cast<size_t>(i)];
        HWND w = form_.ControlWindow(static_cast<size_t>(i));
        const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
        if (SameTextAscii(property, "Enabled")) return flag(IsWindowEnabled(w));
        if (SameTextAscii(property, "Visible"))
            return flag(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
        if (SameTextAscii(property, "Checked") &&
            (c.cls->kind == ControlKind::CheckBox || c.cls->kind == ControlKind::RadioButton))
            return flag(SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED);
        if (SameTextAscii(property, "MaxLength") && IsEditKind(c.cls->kind))
            return std::to_string(SendMessageA(w, EM_GETLIMITTEXT, 0, 0));
        if (SameTextAscii(property, "Caption") || SameTextAscii(property, "Text"))
            return WindowText(w);
        if (SameTextAscii(property, "Tag")) return std::to_string(c.tag);
        if (SameTextAscii(property, "Hint")) return c.hint;
        return std::nullopt;
    }

    void Set(std::string_view component, std::string_view property,
             std::string_view value) override {
        const int i = Find(component);
        if (i < 0) return;
        const ControlSpec& c = form_.Layout().controls[static_cast<size_t>(i)];
        HWND w = form_.ControlWindow(static_cast<size_t>(i));
        const bool on = SameTextAscii(value, "True");
        if (SameTextAscii(property, "Enabled")) {
            EnableWindow(w, on);
        } else if (SameTextAscii(property, "Visible")) {
            ShowWindow(w, on ? SW_SHOWNA : SW_HIDE);
        } else if (SameTextAscii(property, "Checked") &&
                   (c.cls->kind == ControlKind::CheckBox ||
                    c.cls->kind == ControlKind::RadioButton)) {
            SendMessageA(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (SameTextAscii(property, "MaxLength") && IsEditKind(c.cls->kind)) {
            if (auto n = ParseInt64(value))
                SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(*n), 0);
        } else if (SameTextAscii(property, "Caption") || SameTextAscii(property, "Text")) {
            SetWindowTextA(w, std::string(value).c_str());
        }
    }

  private:
    static bool IsEditKind(ControlKind k) {
        return k == ControlKind::Edit || k == ControlKind::Memo || k == ControlKind::RichEdit;
    }
    int Find(std::string_view name) const {
        const auto& controls = form_.Layout().controls;
        for (size_t i = 0; i < controls.size(); ++i)
            if (SameTextAscii(controls[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    TPoolTemplate& form_;
};

}  // namespace

TDialogBinding::TDialogBinding(ScriptVariables& vars, TImageListPool& pool, std::string folder,
                               CurrentForm current)
    : vars_(vars), pool_(pool), folder_(std::move(folder)), current_(std::move(current)) {}

void TDialogBinding::ApplyDialogRules(TPoolTemplate& form) {
    TWindowProperties properties(form);
    qv::ApplyDialogRules(form.rules, properties);
}

void TDialogBinding::TakeTargetSnapshot() {
    target_ = vars_.IsDefined(var::TARGETDIR) ? FoldPathBackslashes(vars_.ExpandText("$TARGETDIR$"))
                                           : std::string();
    targetTail_ = TargetTail(target_, NearestExistingFolder(target_, IsFolder));
}

std::string TDialogBinding::TextRule(TPoolTemplate& form, size_t index, std::string_view current) {
    const ControlSpec& c = form.Layout().controls[index];
    const bool language = vars_.LanguageActive();
    std::optional<std::string> translation;
    if (language && translate_) translation = translate_(form.hint, c.name);
    return ApplyTextRule(templates_, TTextTemplates::KeyOf(form.hint, c.name), current, translation,
                         language, vars_);
}

void TDialogBinding::PrepareDialog(TPoolTemplate& form) {
    const std::string nearest = NearestExistingFolder(
        FoldPathBackslashes(vars_.ExpandText(vars_.GetVariable(var::TARGETDIR))), IsFolder);
    {
        Suppress suppress(suppress_);
        form.bound = true;
        for (size_t i = 0; i < form.ControlCount(); ++i) {
            if (form.Layout().controls[i].name == "cmpFormDesigner") continue;
            PrepareControl(form, i, nearest);
        }
        // The form itself: its caption from its template.
        const std::string key = TTextTemplates::KeyOf(form.hint, form.hint);
        const bool language = vars_.LanguageActive();
        std::optional<std::string> translation;
        if (language && translate_) translation = translate_(form.hint, form.hint);
        form.SetCaption(
            ApplyTextRule(templates_, key, form.Layout().caption, translation, language, vars_));
        RefreshSpaceTexts(form);
        ApplyDialogRules(form);
    }
    // The initial selections of component lists go out to their variables and texts.
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        HWND w = form.ControlWindow(i);
        if (IsClass(c, "TTreeView")) {
            TreeChanged(form, i, TreeView_GetSelection(w));
        } else if (c.cls->kind == ControlKind::CheckList) {
            NMLISTVIEW change = {};
            change.iItem = ListView_GetNextItem(w, -1, LVNI_SELECTED);
            change.uChanged = LVIF_STATE;
            change.uNewState = LVIS_SELECTED;
            if (change.iItem >= 0) CheckListChanged(form, i, change);
            if (c.tag == 1 || !c.hint.empty()) {
                change.uNewState = INDEXTOSTATEIMAGEMASK(1);
                change.uOldState = INDEXTOSTATEIMAGEMASK(2);
                CheckListChanged(form, i, change);
            }
        }
    }
}

void TDialogBinding::PrepareControl(TPoolTemplate& form, size_t index, const std::string& nearest) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    const std::optional<std::string> value = HintValue(vars_, c.hint);
    switch (c.cls->kind) {
        case ControlKind::Label: {
            const std::string text = TextRule(form, index, WindowText(w));
            SetTextIfDifferent(w, IsProgressText(c) ? vars_.ExpandText("$PROGRESSTEXT$") : text);
            // A glow needs visual styles on Windows Vista or later; elsewhere a
            // glowing label stands out in bold.
            if (IsClass(c, "TGlowLabel") && forms::BoolProperty(*c.object, "Glow", false) &&
                !GlowShown())
                form.SetBold(index);
            break;
        }
        case ControlKind::Panel:
        case ControlKind::GroupBox:
        case ControlKind::Button:
        case ControlKind::EmptyFrame:
            if (HasCaptionTemplate(c)) SetTextIfDifferent(w, TextRule(form, index, WindowText(w)));
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            SetTextIfDifferent(w, TextRule(form, index, WindowText(w)));
            if (value)
                SendMessageA(w, BM_SETCHECK, TextToBool(*value) ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case ControlKind::ProgressBar:
            if (c.tag == 1)
                if (auto p = PreparedProgressPosition(vars_.ExpandText("$PROGRESS$")))
                    SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(*p), 0);
            break;
        case ControlKind::Gauge:
            if (c.tag == 1 && vars_.IsDefined(var::PROGRESS))
                if (auto p = PreparedProgressPosition(vars_.ExpandText("$PROGRESS$")))
                    form.SetGauge(index, forms::IntProperty(*c.object, "MinValue", 0),
                                  forms::IntProperty(*c.object, "MaxValue", 100), *p);
            break;
        case ControlKind::TrackBar:
            if (value) {
                const std::optional<int64_t> n = ParseInt64(*value);
                if (!n) throw std::runtime_error("'" + *value + "' is not a valid integer value");
                SendMessageA(w, TBM_SETPOS, TRUE, static_cast<LPARAM>(*n));
            }
            break;
        case ControlKind::Image: {
            const std::string file = vars_.ExpandText("$" + c.name + "$");
            if (win::FileExists(file))
                if (auto bytes = ReadFileText(file)) form.SetPicture(index, *bytes);
            break;
        }
        case ControlKind::Edit:
            PrepareEdit(form, index);
            break;
        case ControlKind::Memo:
        case ControlKind::RichEdit:
            PrepareMultiLine(form, index);
            break;
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
        case ControlKind::CheckList:
            PrepareItems(form, index);
            break;
        case ControlKind::TreeView:
            if (IsClass(c, "TTreeView")) PrepareComponentTree(form, index);
            break;
        case ControlKind::Animate:
            SendMessageA(w, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF));
            break;
        default:
            if (win::IsFolderControl(c.cls->kind))
                PrepareFolderControl(form, index, value, nearest);
            break;
    }
}

// Folder and drive controls show the folder of their Hint variable (the folder
// part of a file list's or shell list's value, the drive of a drive list's),
// then, with Tag 1, the nearest existing folder of TARGETDIR. Values that name
// nothing existing leave them as they are.
void TDialogBinding::PrepareFolderControl(TPoolTemplate& form, size_t index,
                                          const std::optional<std::string>& value,
                                          const std::string& nearest) {
    const ControlSpec& c = form.Layout().controls[index];
    const ControlKind kind = c.cls->kind;
    HWND w = form.ControlWindow(index);
    if (kind == ControlKind::ShellTree)
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | TVS_SHOWSELALWAYS);
    if (kind == ControlKind::ShellList)
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | LVS_SHOWSELALWAYS);
    if (value) {
        const bool folderPart = kind == ControlKind::FileList || kind == ControlKind::ShellList;
        win::ShowFolder(w, kind, folderPart ? FolderPart(*value) : *value);
    }
    if (c.tag == 1) win::ShowFolder(w, kind, nearest);
}

// FileListBox1Change, DirectoryListBox1Change, DriveComboBox1Change,
// PTShellTree1Change, PTShellList1Change, PTShellList1FolderChanged and
// PTShellCombo1Change: the value into the Hint variable, the mirrors follow,
// and with Tag 1 the folder goes into the target edits.
void TDialogBinding::FolderChanged(TPoolTemplate& form, size_t index, const std::string& value,
                                   const std::string& folder, const char* origin) {
    if (!form.bound || suppress_) return;
    const ControlSpec& c = form.Layout().controls[index];
    WriteHintValue(vars_, c.hint, value, origin);
    SyncMirrorControls(form);
    if (c.tag == 1) SetFolderEdits(form, folder);
    ApplyDialogRules(form);
}

// Edits: the template (or its translation), else the Hint variable, else the
// default of the Tag, expanded; doubled backslashes made single in paths.
void TDialogBinding::PrepareEdit(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    const bool mask = IsClass(c, "TMaskEdit");
    const std::string& stored =
        templates_.Remember(TTextTemplates::KeyOf(form.hint, c.name), c.caption);
    std::string text = stored;
    if (vars_.LanguageActive() && translate_)
        if (auto t = translate_(form.hint, c.name)) text = *t;
    if (auto value = HintValue(vars_, c.hint)) text = FoldPathBackslashes(*value);
    if (text.empty()) text = EmptyEditDefault(c.tag);
    text = vars_.ExpandText(text);
    if (!mask) text = FoldPathBackslashes(text);
    SetTextIfDifferent(w, win::MaskEditShownText(w, text));
}

void TDialogBinding::PrepareMultiLine(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    std::string designed;
    for (size_t i = 0; i < c.lines.size(); ++i) designed += (i ? "\r\n" : "") + c.lines[i];
    const std::string& stored =
        templates_.Remember(TTextTemplates::KeyOf(form.hint, c.name), designed);
    if (c.cls->kind == ControlKind::RichEdit) {
        SendMessageA(w, EM_SETEVENTMASK, 0, ENM_CHANGE);
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
    }
    if (c.tag == 1 || c.tag == 2) {
        const LRESULT limit = SendMessageA(w, EM_GETLIMITTEXT, 0, 0);
        if (limit >= 0 && static_cast<WPARAM>(limit) < kContentLimit)
            SendMessageA(w, EM_LIMITTEXT, kContentLimit, 0);
    }
    if (auto value = HintValue(vars_, c.hint))
        SetWindowTextA(w, MarkersToLineBreaks(FoldPathBackslashes(*value)).c_str());
    else
        SetWindowTextA(w, MarkersToLineBreaks(vars_.ExpandText(stored)).c_str());
    if (c.tag == 1 || c.tag == 2) LoadContent(form, index);
    if (forms::BoolProperty(*c.object, "ReadOnly", false)) WrapLicenseViewer(form, index);
    if (c.cls->kind == ControlKind::Memo)
        FitMemoScrollBars(form, index, forms::BoolProperty(*c.object, "WordWrap", true));
}

// A memo shows the scroll bars its text needs, measured with its font; the
// client area is taken as it is with both bars showing. An edit takes scroll bars
// only when it is created: the memo is made again with them (and stays a license
// viewer, whose read marker, the text limit, comes along).
void TDialogBinding::FitMemoScrollBars(TPoolTemplate& form, size_t index, bool wordWrap) {
    HWND w = form.ControlWindow(index);
    static const char kSample[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TMemoMeasure m;
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(w, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32A(dc, kSample, 62, &size);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    m.averageCharWidth = size.cx / 62.0;
    m.lineHeight = size.cy;
    const std::vector<std::string> lines = SplitLines(WindowText(w));
    m.lineCount = lines.size();
    for (const std::string& line : lines) m.longestLine = std::max(m.longestLine, line.size());
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    const int bars =
        (style & WS_HSCROLL ? kHorizontalBar : 0) | (style & WS_VSCROLL ? kVerticalBar : 0);
    RECT r = {};
    GetClientRect(w, &r);
    m.clientWidth = r.right - (style & WS_VSCROLL ? 0 : GetSystemMetrics(SM_CXVSCROLL));
    m.clientHeight = r.bottom - (style & WS_HSCROLL ? 0 : GetSystemMetrics(SM_CYHSCROLL));
    const int fitted = FittedScrollBars(bars, wordWrap, m);
    if (fitted == bars) return;
    const bool viewer = GetPropA(w, kViewerProc) != nullptr;
    if (viewer) {  // the wrapper leaves with the old window
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(w, kViewerProc)));
        RemovePropA(w, kViewerProc);
        RemovePropA(w, kViewerForm);
    }
    form.RecreateControl(index, (fitted & kHorizontalBar ? WS_HSCROLL : 0) |
                                    (fitted & kVerticalBar ? WS_VSCROLL : 0));
    if (viewer) WrapLicenseViewer(form, index);
}

// The readme (Tag 1) or license (Tag 2) file of the dialogs folder, in the
// language's version first; a placeholder names the files when none exists.
void TDialogBinding::LoadContent(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    const std::string base = c.tag == 1 ? "readme" : "license";
    const std::string lang = vars_.LanguageActive() ? vars_.GetVariable(var::LANGUAGE) : "";
    std::vector<std::string> names;
    if (c.cls->kind == ControlKind::RichEdit) names = {base + "." + lang + ".rtf", base + ".rtf"};
    names.push_back(base + "." + lang + ".txt");
    names.push_back(base + ".txt");
    for (const std::string& name : names)
        if (auto text =
                win::FileExists(folder_ + name) ? ReadFileText(folder_ + name) : std::nullopt) {
            // A text file with bare line feeds shows its lines too (an edit wants CR LF).
            SetWindowTextA(form.ControlWindow(index),
                           MarkersToLineBreaks(LineBreaksToMarkers(*text)).c_str());
            return;
        }
    std::string placeholder = "Add a " + base + "." + lang + ".txt or " + base + ".txt";
    if (c.cls->kind == ControlKind::RichEdit)
        placeholder = "Add a " + base + "." + lang + ".rtf or " + base + ".rtf, or " + base + "." +
                      lang + ".txt or " + base + ".txt";
    SetWindowTextA(
        form.ControlWindow(index),
        (placeholder + " file to your project as a support file/creative to display it here.")
            .c_str());
}

// A read-only memo or rich edit notices when the user has seen the end of its
// text: its maximum length becomes the read marker, which rules can test. The
// first of each kind on a dialog is watched.
void TDialogBinding::WrapLicenseViewer(TPoolTemplate& form, size_t index) {
    const ControlKind kind = form.Layout().controls[index].cls->kind;
    for (size_t i = 0; i < form.ControlCount(); ++i)
        if (form.Layout().controls[i].cls->kind == kind &&
            GetPropA(form.ControlWindow(i), kViewerProc))
            return;  // the slot of this kind is taken
    HWND w = form.ControlWindow(index);
    SetPropA(w, kViewerForm, reinterpret_cast<HANDLE>(&form));
    SetPropA(w, kViewerProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(w, GWLP_WNDPROC)));
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LicenseViewerProc));
    if (!(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL)) SendMessageA(w, EM_LIMITTEXT, kReadMarker, 0);
}

LRESULT CALLBACK TDialogBinding::LicenseViewerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kViewerProc));
    auto* form = reinterpret_cast<TPoolTemplate*>(GetPropA(w, kViewerForm));
    if (!old) return DefWindowProcA(w, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        RemovePropA(w, kViewerProc);
        RemovePropA(w, kViewerForm);
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        return CallWindowProcA(old, w, msg, wp, lp);
    }
    const LRESULT result = CallWindowProcA(old, w, msg, wp, lp);
    if (msg != WM_KEYDOWN && msg != WM_VSCROLL && msg != WM_MOUSEWHEEL) return result;
    if (SendMessageA(w, EM_GETLIMITTEXT, 0, 0) == kReadMarker) return result;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(w, SB_VERT, &info);
    const int distance = info.nMax - info.nPos;
    if (distance < 0 || distance <= static_cast<int>(info.nPage)) {
        SendMessageA(w, EM_LIMITTEXT, kReadMarker, 0);
        if (form && form->events)
            static_cast<TDialogBinding*>(form->events)->ApplyDialogRules(*form);
    }
    return result;
}

void TDialogBinding::PrepareItems(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    const ControlKind kind = c.cls->kind;
    // The items rule: the whole list as one text through the text rule, empty items dropped.
    std::string joined;
    const std::vector<std::string> current = ListItems(w, kind);
    for (size_t i = 0; i < current.size(); ++i) joined += (i ? "\n" : "") + current[i];
    Suppress filling(filling_);
    std::vector<std::string> items;
    for (std::string& item : SplitLines(TextRule(form, index, joined)))
        if (!item.empty()) items.push_back(std::move(item));
    if (kind == ControlKind::CheckList && c.tag == 1) {
        std::vector<TCheckItem> fill = Components().CheckListFill();
        items.clear();
        for (const TCheckItem& item : fill) items.push_back(item.text);
        SetListItems(w, kind, items);
        for (size_t i = 0; i < fill.size(); ++i)
            ListView_SetCheckState(w, static_cast<int>(i), fill[i].checked);
    } else if (items != current) {
        SetListItems(w, kind, items);
    }
    const std::optional<std::string> value = HintValue(vars_, c.hint);
    if (!value) return;
    if (kind == ControlKind::CheckList) {
        const std::vector<std::string> lines = SplitMarkedLines(*value);
        for (size_t i = 0; i < items.size(); ++i)
            if (std::find(lines.begin(), lines.end(), items[i]) != lines.end())
                ListView_SetCheckState(w, static_cast<int>(i), TRUE);
        return;
    }
    int match = -1;
    for (size_t i = 0; i < items.size() && match < 0; ++i)
        if (SameTextAscii(items[i], *value)) match = static_cast<int>(i);
    if (kind == ControlKind::ListBox) {
        if (match >= 0) {
            if (GetWindowLongA(w, GWL_STYLE) & LBS_EXTENDEDSEL)
                SendMessageA(w, LB_SETSEL, TRUE, match);
            else
                SendMessageA(w, LB_SETCURSEL, static_cast<WPARAM>(match), 0);
        }
    } else if ((GetWindowLongA(w, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
        if (match >= 0) SendMessageA(w, CB_SETCURSEL, static_cast<WPARAM>(match), 0);
    } else {
        SetWindowTextA(w, value->c_str());
    }
}

// Every node's text of a tree expanded, in place: a later preparation finds the
// expanded texts (they have no templates).
void TDialogBinding::ExpandNodeTexts(HWND tree) {
    std::vector<HTREEITEM> pending;
    for (HTREEITEM n = TreeView_GetRoot(tree); n; n = TreeView_GetNextSibling(tree, n))
        pending.push_back(n);
    while (!pending.empty()) {
        HTREEITEM node = pending.back();
        pending.pop_back();
        const std::string text = win::TreeText(tree, node);
        std::string expanded = vars_.ExpandText(text);
        if (expanded != text) {
            TVITEMA item = {};
            item.mask = TVIF_TEXT;
            item.hItem = node;
            item.pszText = expanded.data();
            SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        for (HTREEITEM n = TreeView_GetChild(tree, node); n; n = TreeView_GetNextSibling(tree, n))
            pending.push_back(n);
    }
}

// The component tree (Tag 1): the registry's tree, every node expanded, the
// first selected; node texts of other trees are expanded in place.
void TDialogBinding::PrepareComponentTree(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | TVS_SHOWSELALWAYS);
    if (c.tag != 1) {
        ExpandNodeTexts(w);
        return;
    }
    TreeView_SetImageList(w, ComponentImages(), TVSIL_NORMAL);
    TreeView_DeleteAllItems(w);
    std::vector<HTREEITEM> made;
    for (const TTreeNode& node : Components().TreeFill()) {
        std::string text = vars_.ExpandText(node.text);
        TVINSERTSTRUCTA insert = {};
        insert.hParent = node.parent < 0 ? TVI_ROOT : made[static_cast<size_t>(node.parent)];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = text.data();
        insert.item.iImage = insert.item.iSelectedImage = node.image;
        insert.item.lParam = static_cast<LPARAM>(node.data);
        made.push_back(reinterpret_cast<HTREEITEM>(
            SendMessageA(w, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
    }
    for (HTREEITEM node : made) TreeView_Expand(w, node, TVE_EXPAND);
    if (!made.empty()) TreeView_SelectItem(w, made.front());
}

void TDialogBinding::ReleaseDialog(TPoolTemplate& form) {
    {
        Suppress suppress(suppress_);
        form.bound = false;
        for (size_t i = 0; i < form.ControlCount(); ++i) {
            HWND w = form.ControlWindow(i);
            if (auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kViewerProc))) {
                SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
                RemovePropA(w, kViewerProc);
                RemovePropA(w, kViewerForm);
            }
        }
        RefreshSpaceTexts(form);
        ApplyDialogRules(form);
    }
}

void TDialogBinding::RefreshSpaceTexts(TPoolTemplate& form) {
    const TComponentRegistry& registry = Components();
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        if (!(IsClass(c, "TStaticText") || IsClass(c, "TGlowLabel")) || c.tag < 2 || c.tag > 6)
            continue;
        std::string text;
        try {
            const std::string target = FoldPathBackslashes(vars_.ExpandText("$TARGETDIR$"));
            const auto freeSpace = [&] {
                return FreeSpaceOf(target, NearestExistingFolder(target, IsFolder));
            };
            switch (c.tag) {
                case 2:
                    text = MarkersToLineBreaks(registry.DescriptionOf(form.selectedComponent));
                    break;
                case 3:
                    text = SpaceText(registry.SizeOf(form.selectedComponent));
                    break;
                case 4:
                    text = SpaceText(registry.RequiredSize());
                    break;
                case 5:
                    text = SpaceText(freeSpace());
                    break;
                default:
                    text = SpaceText(RemainingSpace(registry, freeSpace()));
                    break;
            }
        } catch (const std::exception&) {
            text.clear();
        }
        SetTextIfDifferent(form.ControlWindow(i), text);
    }
}

void TDialogBinding::SyncMirrorControls(TPoolTemplate& form) {
    Suppress suppress(suppress_);
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        if (c.tag != 100) continue;
        try {
            const std::string value = FoldPathBackslashes(HintValue(vars_, c.hint).value_or(""));
            if (c.cls->kind == ControlKind::Edit)
                SetTextIfDifferent(form.ControlWindow(i),
                                   win::MaskEditShownText(form.ControlWindow(i), value));
            else if (win::IsFolderControl(c.cls->kind))
                win::ShowFolder(form.ControlWindow(i), c.cls->kind, value);
        } catch (const std::exception&) {
            // A control that cannot follow keeps what it shows.
        }
    }
}

void TDialogBinding::SetFolderEdits(TPoolTemplate& form, const std::string& folder) {
    const std::string text = FolderEditText(target_, targetTail_, folder);
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        if (!IsClass(c, "TEdit") || c.tag != 2) continue;
        SetWindowTextA(form.ControlWindow(i), text.c_str());
        if (suppress_) ValueChanged(form, i, EN_CHANGE);  // the edit's own write, regardless
    }
    RefreshSpaceTexts(form);
    ApplyDialogRules(form);
}

void TDialogBinding::SetFolderVariable(TPoolTemplate& form, const std::string& folder,
                                       const std::string& name) {
    vars_.SetVariable(AsciiUpperCase(name), WithBackslash(folder),
                      "SetCustomDirectoryEditText");
    RefreshSpaceTexts(form);
    SyncMirrorControls(form);
    ApplyDialogRules(form);
}

std::optional<std::string> TDialogBinding::BrowseForFolder(HWND owner) {
    const uint64_t window = pool_.DialogWindowValue();
    pool_.Taskbar().SetTaskbarState(true, false, false, window);
    std::optional<std::string> folder = win::BrowseForFolder(owner, "");
    if (folder && folder->empty()) folder.reset();  // not a file-system folder
    pool_.Taskbar().SetTaskbarState(false, false, false, window);
    return folder;
}

void TDialogBinding::Command(TPoolTemplate& form, size_t index, int code) {
    const ControlSpec& c = form.Layout().controls[index];
    // MaskEdit1KeyUp, suppressed or not: past the mask's last position, the next control.
    if (code == win::kMaskEditKeyUp) {
        if (form.bound && win::SelectionLength(form.ControlWindow(index)) == 0)
            AutoAdvance(form, index);
        return;
    }
    switch (c.cls->kind) {
        case ControlKind::Button:
        case ControlKind::Label:
        case ControlKind::Image:
        case ControlKind::Shape:
            if ((code == BN_CLICKED || code == STN_CLICKED) && form.bound && IsClickable(c))
                Clicked(form, index);
            break;
        default:
            if (win::IsFolderControl(c.cls->kind)) {
                // The control moves first (a folder list opens a folder), bound or not.
                const std::optional<std::string> value =
                    win::FolderCommand(form.ControlWindow(index), c.cls->kind, code);
                if (value)
                    FolderChanged(
                        form, index, *value,
                        c.cls->kind == ControlKind::FileList ? FolderPart(*value) : *value,
                        FolderHandlerName(c));
            } else if (form.bound && !suppress_) {
                ValueChanged(form, index, code);
            }
            break;
    }
}

// The clickable controls' roles by Tag: Next, Back, Cancel after the question,
// folder browsing, a custom result named like the control, a folder variable.
void TDialogBinding::Clicked(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    form.modalResult = -1;
    if (suppress_) return;
    switch (c.tag) {
        case 1:
            form.modalResult = kDialogNext;
            break;
        case 2:
            form.modalResult = kDialogBack;
            break;
        case 3: {
            const uint64_t window = pool_.DialogWindowValue();
            pool_.Taskbar().SetTaskbarState(true, false, false, window);
            const std::string question = EngineMessage(kMsgCancelQuestion);
            if (MessageBoxA(form.Window(), question.c_str(), WizardTitle(vars_).c_str(),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
                vars_.SetVariable(var::ZEPH_IsCancelled, "TRUE", "ShowDesign");
                EnableWindow(form.ControlWindow(index), FALSE);
                form.modalResult = kDialogCancel;
            }
            pool_.Taskbar().SetTaskbarState(false, false, false, window);
            break;
        }
        case 4:
            if (auto folder = BrowseForFolder(form.Window())) SetFolderEdits(form, *folder);
            break;
        case 5:
            form.resultText = c.name;
            form.modalResult = kDialogCustom;
            break;
        case 6:
            if (auto folder = BrowseForFolder(form.Window()))
                SetFolderVariable(form, *folder, c.name);
            break;
        default:
            break;
    }
    ApplyDialogRules(form);
}

// The value handlers: the control's value into its Hint variable, then what
// depends on it.
void TDialogBinding::ValueChanged(TPoolTemplate& form, size_t index, int code) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    switch (c.cls->kind) {
        case ControlKind::Edit: {
            if (code != EN_CHANGE) return;
            const bool mask = IsClass(c, "TMaskEdit");
            const std::string text = win::MaskEditText(w);
            WriteHintValue(vars_, c.hint, text, mask ? "MaskEdit1Change" : "Edit1Change");
            RefreshSpaceTexts(form);
            SyncMirrorControls(form);
            ApplyDialogRules(form);
            // Auto-advance: a full edit moves the focus to the next tab stop.
            const LRESULT limit = SendMessageA(w, EM_GETLIMITTEXT, 0, 0);
            if (!mask && forms::IntProperty(*c.object, "MaxLength", 0) > 0 &&
                static_cast<LRESULT>(text.size()) == limit)
                AutoAdvance(form, index);
            return;
        }
        case ControlKind::Memo:
        case ControlKind::RichEdit:
            if (code != EN_CHANGE || c.hint.empty()) return;
            WriteHintValue(vars_, c.hint, LineBreaksToMarkers(WindowText(w)),
                           c.cls->kind == ControlKind::Memo ? "Memo1Change" : "RichEdit1Change");
            RefreshSpaceTexts(form);
            break;
        case ControlKind::CheckBox:
            if (code != BN_CLICKED) return;
            WriteHintValue(vars_, c.hint,
                           BoolToText(SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED),
                           "CheckBox1Click");
            break;
        case ControlKind::RadioButton:
            if (code != BN_CLICKED) return;
            for (size_t i = 0; i < form.ControlCount(); ++i) {
                const ControlSpec& r = form.Layout().controls[i];
                if (r.cls->kind != ControlKind::RadioButton || r.hint.empty()) continue;
                WriteHintValue(vars_, r.hint,
                               BoolToText(SendMessageA(form.ControlWindow(i), BM_GETCHECK, 0, 0) ==
                                          BST_CHECKED),
                               "RadioButton1Click");
            }
            break;
        case ControlKind::ListBox: {
            if (code != LBN_SELCHANGE) return;
            const std::vector<std::string> items = ListItems(w, c.cls->kind);
            std::vector<std::string> selected;
            for (size_t i = 0; i < items.size(); ++i)
                if (SendMessageA(w, LB_GETSEL, i, 0) > 0) selected.push_back(items[i]);
            WriteHintValue(vars_, c.hint, JoinMarkedLines(selected), "ListBox1Click");
            break;
        }
        case ControlKind::ComboBox: {
            std::string text;
            if (code == CBN_SELCHANGE) {
                const LRESULT sel = SendMessageA(w, CB_GETCURSEL, 0, 0);
                const std::vector<std::string> items = ListItems(w, c.cls->kind);
                if (sel >= 0 && static_cast<size_t>(sel) < items.size())
                    text = items[static_cast<size_t>(sel)];
            } else if (code == CBN_EDITCHANGE) {
                text = WindowText(w);
            } else {
                return;
            }
            WriteHintValue(vars_, c.hint, text,
                           code == CBN_SELCHANGE ? "ComboBox1Click" : "ComboBox1Change");
            break;
        }
        default:
            return;
    }
    ApplyDialogRules(form);
}

// Auto-advance: the focus to the dialog's direct child one further in the tab
// order; one that cannot take it is passed over.
void TDialogBinding::AutoAdvance(TPoolTemplate& form, size_t index) {
    const int64_t tabOrder = form.Layout().controls[index].tabOrder;
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& next = form.Layout().controls[i];
        HWND w = form.ControlWindow(i);
        if (next.parent == -1 && next.tabOrder == tabOrder + 1 && IsWindowEnabled(w) &&
            (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE))
            SetFocus(w);
    }
}

void TDialogBinding::Scroll(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    if (c.cls->kind != ControlKind::TrackBar || !form.bound || suppress_) return;
    const LRESULT position = SendMessageA(form.ControlWindow(index), TBM_GETPOS, 0, 0);
    WriteHintValue(vars_, c.hint, std::to_string(position), "TrackBar1Change");
    ApplyDialogRules(form);
}

LRESULT TDialogBinding::Notify(TPoolTemplate& form, size_t index, NMHDR* header) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    if (c.cls->kind == ControlKind::ShellTree &&
        (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)) {
        const std::string path =
            win::ShellTreePath(w, reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
        FolderChanged(form, index, path, path, "PTShellTree1Change");
    } else if (c.cls->kind == ControlKind::ShellList && header->code == LVN_ITEMCHANGED) {
        // A file (not a folder) newly selected.
        const auto& change = *reinterpret_cast<NMLISTVIEW*>(header);
        if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
            !(change.uOldState & LVIS_SELECTED)) {
            const std::string path = win::ShellListItemPath(w, change.iItem);
            if (!path.empty() && !IsFolder(path))
                FolderChanged(form, index, path, FolderPart(path), "PTShellList1Change");
        }
    } else if (c.cls->kind == ControlKind::ShellList && header->code == NM_DBLCLK) {
        // A double click opens a folder.
        const std::string path =
            win::ShellListItemPath(w, reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        if (!path.empty() && IsFolder(path) && win::ShowShellListFolder(w, path)) {
            const std::string folder = win::ShellListFolder(w);
            if (!folder.empty())
                FolderChanged(form, index, folder, folder, "PTShellList1FolderChanged");
        }
    } else if (c.cls->kind == ControlKind::CheckList && header->code == LVN_ITEMCHANGED &&
               !filling_) {
        CheckListChanged(form, index, *reinterpret_cast<NMLISTVIEW*>(header));
    } else if (IsClass(c, "TTreeView") && header->code == TVN_SELCHANGEDA) {
        if (form.bound && !suppress_)
            TreeChanged(form, index, reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
    } else if (IsClass(c, "TTreeView") && c.tag == 1 && header->code == NM_CLICK) {
        ComponentMenu(form, index, false);  // TreeView1MouseUp
    } else if (IsClass(c, "TTreeView") && c.tag == 1 && header->code == TVN_KEYDOWN &&
               reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_APPS) {
        ComponentMenu(form, index, true);  // TreeView1KeyUp
    }
    return 0;
}

// The component menu of the host form on the selected node of a component tree:
// by mouse only when released on the node's icon, by the context-menu key at the
// bottom-right of the node's text; never for a locked component.
void TDialogBinding::ComponentMenu(TPoolTemplate& form, size_t index, bool byKey) {
    HWND tree = form.ControlWindow(index);
    TVHITTESTINFO hit = {};
    if (!byKey) {
        GetCursorPos(&hit.pt);
        ScreenToClient(tree, &hit.pt);
        TreeView_HitTest(tree, &hit);
        // The system tree reports the click before it selects the node pressed
        // on; the node under the button is selected first, as a press selects it.
        if (hit.hItem && (hit.flags & TVHT_ONITEMICON) && hit.hItem != TreeView_GetSelection(tree))
            TreeView_SelectItem(tree, hit.hItem);
    }
    HTREEITEM node = TreeView_GetSelection(tree);
    if (!node || !pool_.Popup()) return;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    const size_t data = static_cast<size_t>(item.lParam);
    TComponentRegistry& registry = Components();
    if (data == 0 || data > registry.names.size() ||
        registry.IsLockedWithAncestors(registry.names[data - 1]))
        return;
    POINT at = {};
    if (byKey) {
        RECT r = {};
        if (!TreeView_GetItemRect(tree, node, &r, TRUE)) return;
        at = {r.right, r.bottom};
        ClientToScreen(tree, &at);
    } else {
        if (hit.hItem != node || !(hit.flags & TVHT_ONITEMICON)) return;
        GetCursorPos(&at);
    }
    pool_.Popup()->Open(form.Window(), tree, node, at, registry, [&] { RefreshSpaceTexts(form); });
    ApplyDialogRules(form);
}

// CheckListBox1ClickCheck (a tick changed; acts also while suppressed) and
// CheckListBox1Click (the selection changed).
void TDialogBinding::CheckListChanged(TPoolTemplate& form, size_t index, const NMLISTVIEW& change) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    if (!(change.uChanged & LVIF_STATE)) return;
    const bool tickChanged =
        ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) && change.uOldState != 0;
    const bool selected = (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
    if (tickChanged && (c.tag == 1 || !c.hint.empty())) {
        std::vector<TCheckItem> items;
        const int n = ListView_GetItemCount(w);
        for (int i = 0; i < n; ++i) {
            char buf[1024] = {};
            ListView_GetItemText(w, i, 0, buf, sizeof buf);
            items.push_back({buf, ListView_GetCheckState(w, i) != 0});
        }
        if (c.tag == 1) {
            Components().CheckListReadBack(items);
            Suppress filling(filling_);  // the snapped-back ticks are no user change
            for (int i = 0; i < n; ++i)
                if ((ListView_GetCheckState(w, i) != 0) != items[static_cast<size_t>(i)].checked)
                    ListView_SetCheckState(w, i, items[static_cast<size_t>(i)].checked);
            RefreshSpaceTexts(form);
        } else {
            std::vector<std::string> ticked;
            for (const TCheckItem& item : items)
                if (item.checked) ticked.push_back(item.text);
            WriteHintValue(vars_, c.hint, JoinMarkedLines(ticked), "CheckListBox1ClickCheck");
        }
        ApplyDialogRules(form);
    } else if (selected && form.bound && !suppress_) {
        if (c.tag == 1) {
            char buf[1024] = {};
            ListView_GetItemText(w, change.iItem, 0, buf, sizeof buf);
            form.selectedComponent = buf;
            RefreshSpaceTexts(form);
        }
        ApplyDialogRules(form);
    }
}

// TreeView1Change: the node's text into the Hint variable; the component tree
// also makes the node's path the selected component.
void TDialogBinding::TreeChanged(TPoolTemplate& form, size_t index, HTREEITEM node) {
    if (!node) return;
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    WriteHintValue(vars_, c.hint, win::TreeText(w, node), "TreeView1Change");
    if (c.tag == 1) {
        std::string path;
        for (HTREEITEM n = node; n; n = TreeView_GetParent(w, n))
            path = win::TreeText(w, n) + (path.empty() ? "" : "\\" + path);
        form.selectedComponent = path;
        RefreshSpaceTexts(form);
    }
    ApplyDialogRules(form);
}

void TDialogBinding::Timer(TPoolTemplate& form) {
    KillTimer(form.Window(), kProgressTimer);
    if (pool_.Busy()) RefreshProgress("$ZEPH$", true, 0, 0, 0);
    SetTimer(form.Window(), kProgressTimer, kProgressInterval, nullptr);
}

void TDialogBinding::CaptionRefresh(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    if (!HasCaptionTemplate(c)) return;
    const std::string* stored = templates_.Find(TTextTemplates::KeyOf(form.hint, c.name));
    SetTextIfDifferent(form.ControlWindow(index), stored ? vars_.ExpandText(*stored) : "");
}

void TDialogBinding::ShowBar(TPoolTemplate& form, size_t index, int64_t minimum, int64_t maximum,
                             int64_t position) {
    HWND w = form.ControlWindow(index);
    const bool marquee = SameTextAscii(vars_.ExpandText("$PROGRESSMODE$"), "MARQUEE");
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    if (!WindowsVersionAtLeast(5, 1, true)) {
        // Before Windows XP bars have no marquee: the bar steps on every tenth refresh.
        if (!marquee) {
            if (const std::optional<TBarRange> r = BarRangeOf(minimum, maximum, position)) {
                SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(r->minimum),
                             static_cast<LPARAM>(r->maximum));
                SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(r->position), 0);
            }
        } else if (const std::optional<int> step = MarqueeStep(
                       marqueeSteps_, static_cast<int>(SendMessageA(w, PBM_GETRANGE, TRUE, 0)),
                       static_cast<int>(SendMessageA(w, PBM_GETRANGE, FALSE, 0)),
                       static_cast<int>(SendMessageA(w, PBM_GETPOS, 0, 0)))) {
            SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(*step), 0);
        }
        return;
    }
    if (marquee) {
        if (!(style & PBS_MARQUEE)) {
            SetWindowLongA(w, GWL_STYLE, style | PBS_MARQUEE);
            SendMessageA(w, PBM_SETMARQUEE, TRUE, 100);
        }
        return;
    }
    if (style & PBS_MARQUEE) {
        SendMessageA(w, PBM_SETMARQUEE, FALSE, 0);
        SetWindowLongA(w, GWL_STYLE, style & ~PBS_MARQUEE);
    }
    if (const std::optional<TBarRange> r = BarRangeOf(minimum, maximum, position)) {
        SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(r->minimum),
                     static_cast<LPARAM>(r->maximum));
        SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(r->position), 0);
    } else {
        SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(SendMessageA(w, PBM_GETRANGE, FALSE, 0)),
                     0);
    }
}

void TDialogBinding::RefreshProgress(std::string_view text, bool publishCancel, int64_t minimum,
                                     int64_t maximum, int64_t position) {
    const bool cancelled = IsCancelled(vars_);
    if (publishCancel)
        vars_.SetVariable(var::ZEPH_thCancelled, BoolToText(cancelled), "RefreshProgress");
    if (vars_.Silent()) return;
    std::string shown(text);
    if (shown == "$ZEPH$") {
        const auto number = [&](const char* name) {
            return ParseInt64(vars_.GetVariable(name)).value_or(0);
        };
        shown = vars_.GetVariable(var::ZEPH_thProgressText);
        minimum = number(var::ZEPH_thMin);
        maximum = number(var::ZEPH_thMax);
        position = number(var::ZEPH_thProgress);
    }
    TPoolTemplate* form = current_();
    if (!form || !form->Window()) return;
    pool_.Taskbar().ShowProgress(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(form->Window())),
                                 position, maximum);
    for (size_t i = 0; i < form->ControlCount(); ++i) {
        const ControlSpec& c = form->Layout().controls[i];
        if (c.name == "cmpFormDesigner") continue;
        HWND w = form->ControlWindow(i);
        switch (c.cls->kind) {
            case ControlKind::ProgressBar:
            case ControlKind::Gauge: {
                const bool bar = c.cls->kind == ControlKind::ProgressBar;
                if (c.tag == 1) {
                    if (bar)
                        ShowBar(*form, i, minimum, maximum, position);
                    else
                        form->SetGauge(i, minimum, maximum, position);
                } else if (c.tag == 100) {
                    // A percentage read from the Hint variable; text shows the maximum.
                    const int64_t percent =
                        ParseInt64(vars_.ExpandText("$" + c.hint + "$")).value_or(100);
                    if (bar) {
                        SendMessageA(w, PBM_SETRANGE32, 0, 100);
                        if (SendMessageA(w, PBM_GETPOS, 0, 0) != percent)
                            SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
                    } else {
                        form->SetGauge(i, 0, 100, percent);
                    }
                }
                break;
            }
            case ControlKind::Label:
            case ControlKind::Panel:
            case ControlKind::Button:
            case ControlKind::EmptyFrame:
                if (IsProgressText(c))
                    SetTextIfDifferent(w, shown);
                else
                    CaptionRefresh(*form, i);
                break;
            default:
                break;
        }
    }
    ApplyDialogRules(*form);
}

}  // namespace qv
