// Preparing a page's controls from the script variables and writing what the
// user changes back (the other concepts of the binding have their own files:
// progress, components, license viewer, rules, space texts).
#include "DialogBinding.h"

#include <commctrl.h>
#include <richedit.h>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "BindingValues.h"
#include "ComponentRegistry.h"
#include "ControlRoles.h"
#include "ControlText.h"
#include "DialogBindingFolders.h"
#include "DialogCommands.h"
#include "EngineMessages.h"
#include "ExternalNames.h"
#include "FolderBrowser.h"
#include "ImageListPool.h"
#include "MaskEditControl.h"
#include "PathText.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "ShellControls.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "WindowTitle.h"
#include "WindowsVersion.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::FolderHandlerName;
using win::HasCaptionTemplate;
using win::IsClass;
using win::IsClickable;
using win::IsProgressText;
using win::SetTextIfDifferent;
using win::WindowText;

namespace {

// The text limit, in characters, that multi-line controls with Tag 1 or 2 are raised to before
// their content loads; a larger existing limit is kept.
constexpr WPARAM kContentLimit = 1048576;

// Reads the current item texts in order: a check list is a list view whose first-column texts are
// read through a 1024-byte buffer each, while list and combo boxes use their count and per-item
// text messages.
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

// Replaces all items with the given texts; check-list rows are inserted at increasing indexes so
// they keep the vector's order.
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

// Visual styles in use by the engine on Windows Vista or later (uxtheme bound at
// run time).
bool GlowShown() {
    // Before version 6.0 there is no glow, so the answer is false without loading the library.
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
    // Both exports must be found, the theme must be active and the application's theme flags must
    // allow themed controls.
    const bool on =
        active && properties && active() && (properties() & 2 /* STAP_ALLOW_CONTROLS */);
    // The library is only needed for this check; the function pointers are not used after it is
    // released.
    FreeLibrary(theme);
    return on;
}

}  // namespace

TDialogBinding::TDialogBinding(ScriptVariables& vars, TImageListPool& pool, std::string folder,
                               CurrentForm current)
    : vars_(vars), pool_(pool), folder_(std::move(folder)), current_(std::move(current)) {}

bool TDialogBinding::IsFolder(const std::string& path) {
    return win::FolderExists(path);
}

void TDialogBinding::TakeTargetSnapshot() {
    // An undefined TARGETDIR leaves an empty target; the target and the tail derived from it and
    // its nearest existing folder are kept for FolderEditText when folder edits are rewritten.
    target_ = vars_.IsDefined(var::TARGETDIR) ? FoldPathBackslashes(vars_.ExpandText("$TARGETDIR$"))
                                              : std::string();
    targetTail_ = TargetTail(target_, NearestExistingFolder(target_, IsFolder));
}

// Gives the text a control should show: a translation is asked for only while a language is active
// and a translator is set, and ApplyTextRule combines it with the template stored under the form
// hint and control name and with the current text.
std::string TDialogBinding::TextRule(TPoolTemplate& form, size_t index, std::string_view current) {
    const ControlSpec& c = form.Layout().controls[index];
    const bool language = vars_.LanguageActive();
    std::optional<std::string> translation;
    if (language && translate_) translation = translate_(form.hint, c.name);
    return ApplyTextRule(templates_, TTextTemplates::KeyOf(form.hint, c.name), current, translation,
                         language, vars_);
}

void TDialogBinding::PrepareDialog(TPoolTemplate& form) {
    // Computed once before the controls are prepared, so every Tag 1 folder control starts at the
    // same nearest existing folder of the expanded TARGETDIR.
    const std::string nearest = NearestExistingFolder(
        FoldPathBackslashes(vars_.ExpandText(vars_.GetVariable(var::TARGETDIR))), IsFolder);
    {
        // Holds suppress_ for this block, so FolderChanged, ValueChanged, Scroll and the tree
        // handler ignore the notifications that filling the controls raises.
        Suppress suppress(suppress_);
        form.bound = true;
        for (size_t i = 0; i < form.ControlCount(); ++i) {
            if (form.Layout().controls[i].name == "cmpFormDesigner") continue;
            PrepareControl(form, i, nearest);
        }
        // The form itself: its caption from its template.
        const std::string key = TTextTemplates::KeyOf(form.hint, form.hint);
        // The same translation rule as TextRule, with the form hint serving as both form and
        // control name because the form is not one of its controls.
        const bool language = vars_.LanguageActive();
        std::optional<std::string> translation;
        if (language && translate_) translation = translate_(form.hint, form.hint);
        form.SetCaption(
            ApplyTextRule(templates_, key, form.Layout().caption, translation, language, vars_));
        // Space texts and rules run only after every control has been prepared.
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
            // ListView_GetNextItem returns -1 when no row is selected; then no selection change is
            // reported.
            if (change.iItem >= 0) CheckListChanged(form, i, change);
            // For Tag 1 or a check list with a Hint, a second synthetic change is sent whose state
            // image goes from 2 to 1, the list view's checked and unchecked images, so
            // CheckListChanged sees a check-state change.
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
    // An empty optional leaves checks, positions and selections as designed in the cases below.
    const std::optional<std::string> value = HintValue(vars_, c.hint);
    switch (c.cls->kind) {
        case ControlKind::Label: {
            const std::string text = TextRule(form, index, WindowText(w));
            // A progress text shows the expanded PROGRESSTEXT instead of the rule's result, though
            // the rule is still evaluated.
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
            // Only the Tag 1 bar follows PROGRESS, and only when PreparedProgressPosition yields a
            // position.
            if (c.tag == 1)
                if (auto p = PreparedProgressPosition(vars_.ExpandText("$PROGRESS$")))
                    SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(*p), 0);
            break;
        case ControlKind::Gauge:
            // A gauge also needs PROGRESS to be defined, and takes its range from its MinValue and
            // MaxValue properties, 0 and 100 when absent.
            if (c.tag == 1 && vars_.IsDefined(var::PROGRESS))
                if (auto p = PreparedProgressPosition(vars_.ExpandText("$PROGRESS$")))
                    form.SetGauge(index, forms::IntProperty(*c.object, "MinValue", 0),
                                  forms::IntProperty(*c.object, "MaxValue", 100), *p);
            break;
        case ControlKind::TrackBar:
            if (value) {
                const std::optional<int64_t> n = ParseInt64(*value);
                // A value that is not an integer stops preparation with an exception naming it;
                // TBM_SETPOS with TRUE redraws the thumb.
                if (!n) throw std::runtime_error("'" + *value + "' is not a valid integer value");
                SendMessageA(w, TBM_SETPOS, TRUE, static_cast<LPARAM>(*n));
            }
            break;
        case ControlKind::Image: {
            // The picture file is named by the variable called like the control, e.g. control
            // Image1 reads $Image1$; a missing or unreadable file leaves the designed picture.
            const std::string file = vars_.ExpandText("$" + c.name + "$");
            if (win::FileExists(file))
                if (auto bytes = win::ReadWholeFileNoThrow(win::Widen(file)))
                    form.SetPicture(index, *bytes);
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
            // Of this kind, only the TTreeView class becomes a component tree.
            if (IsClass(c, "TTreeView")) PrepareComponentTree(form, index);
            break;
        case ControlKind::Animate:
            // Plays from frame 0 to the last frame (0xFFFF as the end) and repeats without end (-1
            // as the count).
            SendMessageA(w, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF));
            break;
        default:
            // The remaining kinds are either folder and drive controls or have nothing to prepare.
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
    // Keeps the selection visible when the control loses focus, so the shown folder stays
    // highlighted.
    if (kind == ControlKind::ShellTree)
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | TVS_SHOWSELALWAYS);
    if (kind == ControlKind::ShellList)
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | LVS_SHOWSELALWAYS);
    if (value) {
        const bool folderPart = kind == ControlKind::FileList || kind == ControlKind::ShellList;
        win::ShowFolder(w, kind, folderPart ? FolderPart(*value) : *value);
    }
    // This step runs after the Hint value, so with Tag 1 the nearest folder of TARGETDIR wins when
    // both apply.
    if (c.tag == 1) win::ShowFolder(w, kind, nearest);
}

// FileListBox1Change, DirectoryListBox1Change, DriveComboBox1Change,
// PTShellTree1Change, PTShellList1Change, PTShellList1FolderChanged and
// PTShellCombo1Change: the value into the Hint variable, the mirrors follow,
// and with Tag 1 the folder goes into the target edits.
void TDialogBinding::FolderChanged(TPoolTemplate& form, size_t index, const std::string& value,
                                   const std::string& folder, const char* origin) {
    // Changes while preparing or releasing, or on an unbound form, are ignored; the control itself
    // has already moved.
    if (!form.bound || suppress_) return;
    const ControlSpec& c = form.Layout().controls[index];
    WriteHintValue(vars_, c.hint, value, origin);
    // Mirror controls are refreshed only after the variable is written, so they show the new
    // value.
    SyncMirrorControls(form);
    // The folder argument, not the value, goes into the target edits; for a file the caller passes
    // its folder part.
    if (c.tag == 1) SetFolderEdits(form, folder);
    ApplyDialogRules(form);
}

// Edits: the template (or its translation), else the Hint variable, else the
// default of the Tag, expanded; doubled backslashes made single in paths.
void TDialogBinding::PrepareEdit(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    const bool mask = IsClass(c, "TMaskEdit");
    // Remember files the designed caption under the form-and-control key and returns the template
    // stored there.
    const std::string& stored =
        templates_.Remember(TTextTemplates::KeyOf(form.hint, c.name), c.caption);
    std::string text = stored;
    if (vars_.LanguageActive() && translate_)
        if (auto t = translate_(form.hint, c.name)) text = *t;
    // Precedence: a Hint value beats the translation, which beats the template; a value with
    // doubled backslashes shows them single.
    if (auto value = HintValue(vars_, c.hint)) text = FoldPathBackslashes(*value);
    // Only an empty result falls back to the tag's default.
    if (text.empty()) text = EmptyEditDefault(c.tag);
    text = vars_.ExpandText(text);
    // Expansion can bring doubled backslashes back, so plain edits fold again after it; mask edits
    // keep the expanded text.
    if (!mask) text = FoldPathBackslashes(text);
    // The text goes through MaskEditShownText before it is compared and set.
    SetTextIfDifferent(w, win::MaskEditShownText(w, text));
}

void TDialogBinding::PrepareMultiLine(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    std::string designed;
    // The designed lines are joined with CRLF, the line break of edit controls.
    for (size_t i = 0; i < c.lines.size(); ++i) designed += (i ? "\r\n" : "") + c.lines[i];
    const std::string& stored =
        templates_.Remember(TTextTemplates::KeyOf(form.hint, c.name), designed);
    if (c.cls->kind == ControlKind::RichEdit) {
        // A rich edit sends EN_CHANGE only for events in its mask, so without this ValueChanged
        // would never hear of typing.
        SendMessageA(w, EM_SETEVENTMASK, 0, ENM_CHANGE);
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
    }
    if (c.tag == 1 || c.tag == 2) {
        const LRESULT limit = SendMessageA(w, EM_GETLIMITTEXT, 0, 0);
        // Only a smaller limit is raised, so large content for Tag 1 or 2 is not cut off when it
        // is loaded.
        if (limit >= 0 && static_cast<WPARAM>(limit) < kContentLimit)
            SendMessageA(w, EM_LIMITTEXT, kContentLimit, 0);
    }
    // A Hint value replaces the template; line-break markers in either become real line breaks.
    if (auto value = HintValue(vars_, c.hint))
        SetWindowTextA(w, MarkersToLineBreaks(FoldPathBackslashes(*value)).c_str());
    else
        SetWindowTextA(w, MarkersToLineBreaks(vars_.ExpandText(stored)).c_str());
    // LoadContent runs after the text is set, so for Tag 1 or 2 it is the last step to touch the
    // text.
    if (c.tag == 1 || c.tag == 2) LoadContent(form, index);
    // Read-only multi-line controls are treated as license viewers.
    if (forms::BoolProperty(*c.object, "ReadOnly", false)) WrapLicenseViewer(form, index);
    if (c.cls->kind == ControlKind::Memo)
        FitMemoScrollBars(form, index, forms::BoolProperty(*c.object, "WordWrap", true));
    // Runs last, after the text and scroll bars are final.
    MarkShortLicenseRead(form, index);
}

void TDialogBinding::PrepareItems(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    const ControlKind kind = c.cls->kind;
    // The items rule: the whole list as one text through the text rule, empty items dropped.
    std::string joined;
    const std::vector<std::string> current = ListItems(w, kind);
    // Items A and B, for example, become the text A, line feed, B; the rule's result is split into
    // lines again.
    for (size_t i = 0; i < current.size(); ++i) joined += (i ? "\n" : "") + current[i];
    // Lasts to the end of the method, so Notify ignores the list-view item changes raised by
    // refilling and by the check-state updates below.
    Suppress filling(filling_);
    std::vector<std::string> items;
    for (std::string& item : SplitLines(TextRule(form, index, joined)))
        if (!item.empty()) items.push_back(std::move(item));
    // A Tag 1 check list drops the rule's items and shows the component registry's list, with each
    // row checked as the registry says.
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
    // For a check list the value is a marked-lines list; each row whose text appears in it is
    // checked, and the other rows keep their state.
    if (kind == ControlKind::CheckList) {
        const std::vector<std::string> lines = SplitMarkedLines(*value);
        for (size_t i = 0; i < items.size(); ++i)
            if (std::find(lines.begin(), lines.end(), items[i]) != lines.end())
                ListView_SetCheckState(w, static_cast<int>(i), TRUE);
        return;
    }
    // The first item equal to the value in ASCII case-insensitive comparison is chosen; value yes
    // matches item Yes.
    int match = -1;
    for (size_t i = 0; i < items.size() && match < 0; ++i)
        if (SameTextAscii(items[i], *value)) match = static_cast<int>(i);
    if (kind == ControlKind::ListBox) {
        if (match >= 0) {
            // A multi-selection list box marks the row with LB_SETSEL, the index in lParam; a
            // single-selection one uses LB_SETCURSEL.
            if (GetWindowLongA(w, GWL_STYLE) & LBS_EXTENDEDSEL)
                SendMessageA(w, LB_SETSEL, TRUE, match);
            else
                SendMessageA(w, LB_SETCURSEL, static_cast<WPARAM>(match), 0);
        }
    } else if ((GetWindowLongA(w, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
        // The low two style bits give the combo type; a drop-down list can only select a matching
        // item.
        if (match >= 0) SendMessageA(w, CB_SETCURSEL, static_cast<WPARAM>(match), 0);
    } else {
        // An editable combo shows the value as its text even when no item matches.
        SetWindowTextA(w, value->c_str());
    }
}

void TDialogBinding::ReleaseDialog(TPoolTemplate& form) {
    {
        Suppress suppress(suppress_);
        // bound is cleared first so the handlers ignore the form, then license viewers are
        // unwrapped and space texts and rules are brought up to date for the released form.
        form.bound = false;
        for (size_t i = 0; i < form.ControlCount(); ++i) {
            UnwrapLicenseViewer(form.ControlWindow(i));
        }
        RefreshSpaceTexts(form);
        ApplyDialogRules(form);
    }
}

void TDialogBinding::SyncMirrorControls(TPoolTemplate& form) {
    // Mirror controls are those with Tag 100: each re-reads its Hint variable, an absent value
    // showing as empty, and suppress_ keeps these updates from being written back.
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
    // FolderEditText builds the text from the target snapshot and the chosen folder; every TEdit
    // with Tag 2 receives it.
    const std::string text = FolderEditText(target_, targetTail_, folder);
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        if (!IsClass(c, "TEdit") || c.tag != 2) continue;
        SetWindowTextA(form.ControlWindow(i), text.c_str());
        // While suppressed, Command does not pass the edit's EN_CHANGE to ValueChanged, so the
        // variable write is made here directly.
        if (suppress_) ValueChanged(form, i, EN_CHANGE);  // the edit's own write, regardless
    }
    RefreshSpaceTexts(form);
    ApplyDialogRules(form);
}

void TDialogBinding::SetFolderVariable(TPoolTemplate& form, const std::string& folder,
                                       const std::string& name) {
    // The variable is the control's name in ASCII upper case, e.g. control MyDir sets MYDIR, and
    // the folder gets a trailing backslash.
    vars_.SetVariable(AsciiUpperCase(name), WithBackslash(folder), "SetCustomDirectoryEditText");
    RefreshSpaceTexts(form);
    SyncMirrorControls(form);
    ApplyDialogRules(form);
}

std::optional<std::string> TDialogBinding::BrowseForFolder(HWND owner) {
    const uint64_t window = pool_.DialogWindowValue();
    // The taskbar state is switched on for the modal browse and off after it, whatever the result.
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
        // Advances only with an empty selection in the mask edit.
        if (form.bound && win::SelectionLength(form.ControlWindow(index)) == 0)
            AutoAdvance(form, index);
        return;
    }
    switch (c.cls->kind) {
        case ControlKind::Button:
        case ControlKind::Label:
        case ControlKind::Image:
        case ControlKind::Shape:
            // Static controls report clicks as STN_CLICKED and buttons as BN_CLICKED;
            // non-clickable controls and unbound forms ignore both.
            if ((code == BN_CLICKED || code == STN_CLICKED) && form.bound && IsClickable(c))
                Clicked(form, index);
            break;
        default:
            if (win::IsFolderControl(c.cls->kind)) {
                // The control moves first (a folder list opens a folder), bound or not.
                const std::optional<std::string> value =
                    win::FolderCommand(form.ControlWindow(index), c.cls->kind, code);
                // A value comes back only when the notification moved the control; a file list
                // passes its folder part as the folder for the target edits.
                if (value)
                    FolderChanged(
                        form, index, *value,
                        c.cls->kind == ControlKind::FileList ? FolderPart(*value) : *value,
                        FolderHandlerName(c));
            } else if (form.bound && !suppress_) {
                // Other controls write their value only for a bound form outside suppression.
                ValueChanged(form, index, code);
            }
            break;
    }
}

// The clickable controls' roles by Tag: Next, Back, Cancel after the question,
// folder browsing, a custom result named like the control, a folder variable.
void TDialogBinding::Clicked(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    // Reset on every click, before the suppression check, so even a suppressed click clears an
    // earlier result.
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
            // MB_DEFBUTTON2 makes No the default; on Yes the cancel variable is set, the clicked
            // control is disabled and the dialog ends with the cancel result.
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
            // The custom result carries the control's name, e.g. a button named btnRepair returns
            // the text btnRepair.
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
    // Every unsuppressed click ends with the rules, whatever its tag.
    ApplyDialogRules(form);
}

// The value handlers: the control's value into its Hint variable, then what
// depends on it.
void TDialogBinding::ValueChanged(TPoolTemplate& form, size_t index, int code) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    switch (c.cls->kind) {
        case ControlKind::Edit: {
            // Edits react only to EN_CHANGE; other edit notifications are dropped.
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
            // A memo or rich edit without a Hint writes nothing; otherwise line breaks become
            // markers, so several lines are stored as one text.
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
            // Every radio button of the form that has a Hint writes its current check, so the one
            // this click unchecked is updated too.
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
            // LB_GETSEL is positive for selected rows; the selection is stored as marked lines in
            // item order.
            for (size_t i = 0; i < items.size(); ++i)
                if (SendMessageA(w, LB_GETSEL, i, 0) > 0) selected.push_back(items[i]);
            WriteHintValue(vars_, c.hint, JoinMarkedLines(selected), "ListBox1Click");
            break;
        }
        case ControlKind::ComboBox: {
            std::string text;
            if (code == CBN_SELCHANGE) {
                // CB_GETCURSEL is -1 with no selection; then an empty text is written.
                const LRESULT sel = SendMessageA(w, CB_GETCURSEL, 0, 0);
                const std::vector<std::string> items = ListItems(w, c.cls->kind);
                if (sel >= 0 && static_cast<size_t>(sel) < items.size())
                    text = items[static_cast<size_t>(sel)];
            } else if (code == CBN_EDITCHANGE) {
                // While the user types, the edit field's text is the value.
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
    // Memo, check box, radio, list and combo changes end with the rules; edits applied them above
    // and returned.
    ApplyDialogRules(form);
}

// Auto-advance: the focus to the dialog's direct child one further in the tab
// order; one that cannot take it is passed over.
void TDialogBinding::AutoAdvance(TPoolTemplate& form, size_t index) {
    // Every top-level control (parent -1) whose tab order is exactly one more and which is enabled
    // and itself visible gets the focus; if several match, the last in layout order keeps it, and
    // if none match the focus stays.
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
    // Only track bars of a bound form outside suppression write their position, as a decimal text
    // such as 7.
    if (c.cls->kind != ControlKind::TrackBar || !form.bound || suppress_) return;
    const LRESULT position = SendMessageA(form.ControlWindow(index), TBM_GETPOS, 0, 0);
    WriteHintValue(vars_, c.hint, std::to_string(position), "TrackBar1Change");
    ApplyDialogRules(form);
}

LRESULT TDialogBinding::Notify(TPoolTemplate& form, size_t index, NMHDR* header) {
    const ControlSpec& c = form.Layout().controls[index];
    HWND w = form.ControlWindow(index);
    // A shell tree may send the ANSI or the wide selection notification; itemNew.hItem sits at the
    // same place in both structures, so the ANSI view is read.
    if (c.cls->kind == ControlKind::ShellTree &&
        (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)) {
        const std::string path =
            win::ShellTreePath(w, reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
        FolderChanged(form, index, path, path, "PTShellTree1Change");
    } else if (c.cls->kind == ControlKind::ShellList && header->code == LVN_ITEMCHANGED) {
        // A file (not a folder) newly selected.
        const auto& change = *reinterpret_cast<NMLISTVIEW*>(header);
        // Only a row newly entering the selected state counts, so deselections and focus-only
        // changes are skipped; folders are left to double clicks.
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
        // The list must open the folder and then report a non-empty current folder before the
        // change is passed on.
        if (!path.empty() && IsFolder(path) && win::ShowShellListFolder(w, path)) {
            const std::string folder = win::ShellListFolder(w);
            if (!folder.empty())
                FolderChanged(form, index, folder, folder, "PTShellList1FolderChanged");
        }
    } else if (c.cls->kind == ControlKind::CheckList && header->code == LVN_ITEMCHANGED &&
               !filling_) {
        // filling_ hides the item changes raised while PrepareItems refills the list.
        CheckListChanged(form, index, *reinterpret_cast<NMLISTVIEW*>(header));
    } else if (IsClass(c, "TTreeView") && header->code == TVN_SELCHANGEDA) {
        // Only the ANSI selection notification is handled, and only for a bound form outside
        // suppression.
        if (form.bound && !suppress_)
            TreeChanged(form, index, reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
    } else if (IsClass(c, "TTreeView") && c.tag == 1 && header->code == NM_CLICK) {
        // Tag 1 trees open the component menu on a mouse click and on the context-menu key; the
        // last argument tells ComponentMenu which of the two it was.
        ComponentMenu(form, index, false);  // TreeView1MouseUp
    } else if (IsClass(c, "TTreeView") && c.tag == 1 && header->code == TVN_KEYDOWN &&
               reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_APPS) {
        ComponentMenu(form, index, true);  // TreeView1KeyUp
    }
    return 0;
}

}  // namespace qv
