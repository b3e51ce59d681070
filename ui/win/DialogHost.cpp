/*
 * Keeps the dialog pages of a run, each under an upper-cased key, and drives them. LoadDialog
 * builds a page from its dialog file and rule file, ShowDialog places and shows it and, when
 * modal, pumps messages until the page sets a result, and HideDialog hides it again. The host owns
 * the image list pool, which pumps messages and tracks the dialog window, and the binding, which
 * reaches the shown page through CurrentForm and so through currentKey_. current_, currentWindow_
 * and releasedWindow_ remember what is on screen, so each switch can hide the old page.
 */
#include "DialogHost.h"

#include <optional>
#include <stdexcept>

#include "CurrentDirectory.h"
#include "DialogLayout.h"
#include "ExternalNames.h"
#include "FormStream.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv {

namespace {

const char* const kOrigin = "ShowDesign";

}  // namespace

TDialogHost::TDialogHost(ScriptVariables& vars, std::wstring folder)
    : vars_(vars),
      folder_(std::move(folder)),
      pool_(vars),
      binding_(vars, pool_, win::Narrow(folder_), [this] { return CurrentForm(); }) {
    // The cancel flag starts as FALSE and is reset again by every ShowDialog.
    vars_.SetVariable(var::ZEPH_IsCancelled, "FALSE", kOrigin);
}

TDialogHost::~TDialogHost() {
    // The pool forgets the dialog window before the forms are destroyed, so its message routing no
    // longer targets them.
    pool_.SetDialogWindow(nullptr);
    dialogs_.clear();
}

HWND TDialogHost::LoadDialog(const std::string& key, const std::wstring& wideFile) {
    // Example: C:\d\Page.dlg splits into the folder C:\d\, slash included, and the file name
    // Page.dlg. A bare name gives an empty folder.
    const size_t slash = wideFile.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : wideFile.substr(0, slash + 1);
    const std::string file = win::Narrow(wideFile);  // for messages
    const std::string fileName =
        win::Narrow(wideFile.substr(slash == std::wstring::npos ? 0 : slash + 1));
    win::TDirectoryChange cd(folder);
    const std::string upper = AsciiUpperCase(key);
    // Keys compare upper-cased. A key that is already loaded keeps its slot and its place in the
    // list.
    auto entry = dialogs_.end();
    for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it)
        if (it->first == upper) entry = it;
    if (entry == dialogs_.end()) {
        dialogs_.emplace_back(upper, nullptr);
        entry = dialogs_.end() - 1;
    } else if (entry->second) {
        // The old form of a reloaded key is hidden, dropped as current and destroyed, and waiting
        // messages are pumped before the new form is built. If a later read fails, the slot stays
        // empty and FindDialog returns nullptr for it.
        if (entry->second->Window()) ShowWindow(entry->second->Window(), SW_HIDE);
        if (current_ == entry->second.get()) current_ = nullptr;
        entry->second.reset();
        pool_.PumpWaiting();
    }

    const std::optional<std::string> bytes = win::ReadWholeFileNoThrow(wideFile);
    if (!bytes) throw std::runtime_error("Cannot read the dialog file \"" + file + "\"");
    std::unique_ptr<TPoolTemplate> form;
    try {
        forms::DialogLayout layout = forms::BuildDialogLayout(forms::ReadDialogFile(*bytes).root);
        form = std::make_unique<TPoolTemplate>(std::move(layout), vars_);
    } catch (const forms::EFormError& e) {
        throw std::runtime_error("The dialog file \"" + fileName +
                                 "\" cannot be loaded: " + e.what());
    }
    // The rule file is the dialog file's full name with .vrof appended; its lines are joined into
    // one comma text.
    const std::optional<std::string> rulesText = win::ReadWholeFileNoThrow(wideFile + L".vrof");
    if (!rulesText) throw std::runtime_error("Cannot read the rule file \"" + file + ".vrof\"");
    form->rules = JoinCommaText(SplitLines(*rulesText));
    form->hint = fileName;
    form->events = &binding_;
    form->onCloseRefused = [this](HWND w) { pool_.RefuseDialogClose(w); };
    HWND window = nullptr;
    // A silent run keeps the layout and rules but creates no windows, so nullptr is returned.
    if (!vars_.Silent()) {
        try {
            window = form->CreateWindows();
        } catch (const forms::EFormError& e) {
            throw std::runtime_error("The dialog file \"" + fileName +
                                     "\" cannot be shown: " + e.what());
        }
    }
    entry->second = std::move(form);
    return window;
}

TPoolTemplate* TDialogHost::FindDialog(const std::string& key) {
    const std::string upper = AsciiUpperCase(key);
    for (auto& d : dialogs_)
        if (d.first == upper) return d.second.get();
    return nullptr;
}

TPoolTemplate* TDialogHost::CurrentForm() {
    return currentKey_.empty() ? nullptr : FindDialog(currentKey_);
}

void TDialogHost::PrepareDialog(const std::string& key) {
    if (vars_.Silent()) return;
    if (TPoolTemplate* form = FindDialog(key); form && form->Window())
        binding_.PrepareDialog(*form);
}

void TDialogHost::ReleaseDialog(const std::string& key) {
    if (vars_.Silent()) return;
    TPoolTemplate* form = FindDialog(key);
    if (!form || !form->Window()) return;
    // The released window is remembered so that the next Display or HideDialog hides it too.
    releasedWindow_ = form->Window();
    binding_.ReleaseDialog(*form);
}

void TDialogHost::RefreshProgress(std::string_view text, bool publishCancel, int64_t minimum,
                                  int64_t maximum, int64_t position) {
    binding_.RefreshProgress(text, publishCancel, minimum, maximum, position);
}

void TDialogHost::FreezeDrawing(const std::string& key, bool frozen) {
    if (vars_.Silent()) return;
    TPoolTemplate* form = FindDialog(key);
    if (!form || !form->Window() || !IsWindowVisible(form->Window())) return;
    // WM_SETREDRAW FALSE stops the page from painting. On thaw, the whole window with its children
    // is invalidated and erased, since nothing was drawn while frozen. Hidden pages are left
    // alone.
    SendMessageA(form->Window(), WM_SETREDRAW, frozen ? FALSE : TRUE, 0);
    if (!frozen)
        RedrawWindow(form->Window(), nullptr, nullptr,
                     RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TDialogHost::SetDialogWindow(uint64_t handle) {
    pool_.SetDialogWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)));
}

void TDialogHost::StorePosition(TPoolTemplate& form, bool left, bool top) {
    RECT r;
    if (!form.Window() || !GetWindowRect(form.Window(), &r)) return;
    if (left) lastPosition_.x = r.left;
    if (top) lastPosition_.y = r.top;
}

// The first page is centred; a page of the size of the last centred one opens
// where the previous page was last seen; a page of another size is centred again.
void TDialogHost::Place(TPoolTemplate& form) {
    const SIZE size = form.WindowSize();
    if (!centreNext_ && (size.cx != lastSize_.cx || size.cy != lastSize_.cy)) centreNext_ = true;
    int x = lastPosition_.x, y = lastPosition_.y;
    if (centreNext_) {
        // Example: a 500 by 400 page on a 1920 by 1080 screen goes to 710, 340. lastSize_ changes
        // only here, so the size compared is that of the last centred page.
        x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
        lastSize_ = size;
    }
    SetWindowPos(form.Window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    centreNext_ = false;
}

void TDialogHost::ShowForm(TPoolTemplate& form) {
    HWND w = form.Window();
    // Minimized to the tray: the dialog waits there until ShowFromTray.
    pool_.DeferDialog(pool_.MinimizedToTray() ? w : nullptr);
    if (pool_.MinimizedToTray()) return;
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    HWND focus = GetFocus();
    // Focus moves to the first tab stop only when it is not already inside the page.
    if (!focus || !IsChild(w, focus)) {
        if (HWND first = GetNextDlgTabItem(w, nullptr, FALSE)) SetFocus(first);
    }
    pool_.SetDialogWindow(w);
    pool_.ArmThumbnailButton();
    UpdateWindow(w);
    pool_.PumpWaiting();
}

// The new page is shown before the previous one is hidden, so the screen never
// shows a gap between pages.
void TDialogHost::Display(TPoolTemplate& form) {
    form.hidden = false;
    ShowForm(form);
    if (current_ && current_ != &form) {
        current_->hidden = true;
        for (HWND w : {current_->Window(), currentWindow_, releasedWindow_})
            if (w && w != form.Window()) ShowWindow(w, SW_HIDE);
        pool_.PumpWaiting();
    }
    current_ = &form;
    currentWindow_ = form.Window();
    ShowForm(form);
}

TDialogOutcome TDialogHost::ShowDialog(const std::string& key, bool modal) {
    vars_.SetVariable(var::ZEPH_IsCancelled, "FALSE", kOrigin);
    win::TDirectoryChange cd(folder_);
    currentKey_ = key;
    if (vars_.Silent()) return {kDialogNext, ""};
    TPoolTemplate* form = FindDialog(key);
    if (!form || !form->Window()) throw std::runtime_error("The dialog " + key + " is not loaded");
    Place(*form);
    vars_.SetVariable(var::ZEPH_IsCancelled, "FALSE", kOrigin);
    binding_.TakeTargetSnapshot();
    form->modeless = !modal;
    TDialogOutcome outcome;
    if (modal) {
        form->modalResult = -1;
        form->resultText.clear();
        Display(*form);
        while (form->modalResult == -1 && IsWindow(form->Window())) pool_.PumpOnce(nullptr);
        // modalResult is still -1 only when the pump loop ended because the window was destroyed,
        // and that is reported as Cancel. Only a Custom result carries the page's text.
        outcome.code = form->modalResult == -1 ? kDialogCancel : form->modalResult;
        if (outcome.code == kDialogCustom) outcome.text = form->resultText;
        currentKey_.clear();
    } else {
        // A modeless page returns at once, with its window handle as the outcome code.
        outcome.code = static_cast<int64_t>(reinterpret_cast<uintptr_t>(form->Window()));
        Display(*form);
    }
    StorePosition(*form, true, true);
    return outcome;
}

void TDialogHost::HideDialog(const std::string& name) {
    // The list holds copies taken before the loop, so clearing currentKey_ in the first pass does
    // not skip the second. Both the current page and the named one are hidden.
    for (const std::string& key : {currentKey_, name}) {
        TPoolTemplate* form = key.empty() ? nullptr : FindDialog(key);
        if (!form) continue;
        form->hidden = true;
        pool_.SetDialogWindow(nullptr);
        for (HWND w : {form->Window(), currentWindow_, releasedWindow_})
            if (w) ShowWindow(w, SW_HIDE);
        pool_.PumpWaiting();
        if (form == current_) {
            current_ = nullptr;
            currentWindow_ = nullptr;
        }
        currentKey_.clear();
        StorePosition(*form, true, true);
    }
}

}  // namespace qv
