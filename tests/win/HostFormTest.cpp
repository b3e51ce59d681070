// The host form's tray icon and balloon, thumbnail button and application
// message hook, the component pop-up menu, the keyboard in page controls and the
// shell browsing controls, as real windows under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BrowserControl.h"
#include "ComponentPopup.h"
#include "ComponentRegistry.h"
#include "DialogLayout.h"
#include "FormText.h"
#include "ImageListPool.h"
#include "MessageWindows.h"
#include "PoolTemplate.h"
#include "ScriptVariables.h"
#include "VariableManager.h"

namespace qv {
namespace {

// Every test's pool and forms read this store. PROGRESSMODE starts as NORMAL so that the balloon
// test can watch it go to PAUSE and back.
struct Fixture {
    TVariableManager store;
    ScriptVariables vars{store};
    Fixture() {
        vars.SetVariable("TITLE", "Host Form Test", "test");
        vars.SetVariable("PROGRESSMODE", "NORMAL", "test");
    }
};

// Records the taskbar calls; the thumbnail button fails as often as told.
class RecordingList : public TTaskbarList {
  public:
    // Progress modes in call order, as the pool applied them.
    std::vector<TaskbarMode> modes;
    int thumbnailFailures = 0, thumbnailCalls = 0;
    std::wstring tooltip;
    bool SetProgressState(uint64_t, TaskbarMode mode) override {
        modes.push_back(mode);
        return true;
    }
    bool AddThumbnailButton(uint64_t, const std::wstring& tip) override {
        ++thumbnailCalls;
        tooltip = tip;
        // Fails the first thumbnailFailures calls, then succeeds. With 2, calls 1 and 2 return
        // false and call 3 returns true.
        return thumbnailCalls > thumbnailFailures;
    }
    std::vector<bool> overlays;
    // Records only the on/off flag of each overlay call, in order.
    bool SetOverlayIcon(uint64_t, bool on, const std::string&) override {
        overlays.push_back(on);
        return true;
    }
};

// Pumps the host form's messages until the condition holds (at most 10 s).
template <class Condition>
bool PumpUntil(TImageListPool& pool, Condition done) {
    // The unsigned tick difference stays correct when GetTickCount wraps. The condition is checked
    // after each pump so it sees the effects of the latest messages.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(5)) {
        pool.PumpWaiting();
        if (done()) return true;
    }
    return false;
}

// Whether the shell has the host form's icon: modifying an icon that is not
// there fails.
bool ShellHasIcon(HWND owner) {
    NOTIFYICONDATAA d = {};
    // The V2 size is enough for a tooltip change. The icon is found by the owner window and id 1.
    d.cbSize = NOTIFYICONDATAA_V2_SIZE;
    d.hWnd = owner;
    d.uID = 1;
    d.uFlags = NIF_TIP;
    lstrcpyA(d.szTip, "probe");
    // NIM_MODIFY succeeds only for an icon that already exists, so the probe never adds one. It
    // does overwrite the icon's tip with "probe".
    return Shell_NotifyIconA(NIM_MODIFY, &d) != FALSE;
}

HWND PlainWindow() {
    // An unowned popup created without WS_VISIBLE, so it starts hidden and the tests can watch
    // visibility change.
    return CreateWindowExA(0, "Static", "dialog", WS_POPUP, 10, 10, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

TEST(HostForm, TrayIconComesAndGoesAndItsBalloonPausesTheTaskbarForItsTime) {
    Fixture f;
    // The raw reference is taken before ownership moves into the pool. It stays valid for as long
    // as the pool lives, which lets the test read the recorded calls.
    auto list = std::make_unique<RecordingList>();
    RecordingList& calls = *list;
    TImageListPool pool(f.vars, std::move(list));
    ASSERT_FALSE(ShellHasIcon(pool.Window())) << "no icon before it is shown";
    pool.ShowTrayIcon();
    EXPECT_TRUE(pool.TrayIconVisible());
    EXPECT_TRUE(ShellHasIcon(pool.Window()));
    pool.HideTrayIcon();
    EXPECT_FALSE(pool.TrayIconVisible());
    EXPECT_FALSE(ShellHasIcon(pool.Window()));

    // A balloon makes the icon visible and pauses the taskbar until its time is up.
    pool.ShowBalloon("Balloon title", "Balloon text", win::BalloonIcon::Warning, 300);
    EXPECT_TRUE(ShellHasIcon(pool.Window()));
    EXPECT_EQ(f.vars.GetVariable("PROGRESSMODE"), "PAUSE");
    EXPECT_TRUE(PumpUntil(pool, [&] { return f.vars.GetVariable("PROGRESSMODE") == "NORMAL"; }))
        << "the paused state outlived the balloon";
    // Exactly two mode calls: one on the pause and one on the restore.
    EXPECT_EQ(calls.modes, (std::vector<TaskbarMode>{TaskbarMode::Paused, TaskbarMode::Normal}));
    EXPECT_TRUE(pool.TrayIconVisible()) << "the icon stays after its balloon";
}

TEST(HostForm, TrayClickShowsTheDeferredDialogOrBringsBackTheCurrentOne) {
    Fixture f;
    TImageListPool pool(f.vars);
    // The deferred window stands for a dialog that was displayed while the current one sat
    // minimized in the tray.
    HWND minimized = PlainWindow(), deferred = PlainWindow();
    pool.SetDialogWindow(minimized);
    pool.ShowTrayIcon();
    pool.SetMinimizedToTray(true);
    pool.DeferDialog(deferred);
    // Both a single click and a double click are sent as the lParam of the tray callback message,
    // with wParam 1 as the icon id. In the second round, deferred is already current and nothing
    // is minimized, so the same assertions check the plain "bring back the current dialog" path.
    for (LPARAM click : {LPARAM(WM_LBUTTONUP), LPARAM(WM_LBUTTONDBLCLK)}) {
        SCOPED_TRACE(click);
        PostMessageA(pool.Window(), TImageListPool::kTrayMessage, 1, click);
        ASSERT_TRUE(PumpUntil(pool, [&] { return IsWindowVisible(deferred) != FALSE; }));
        EXPECT_FALSE(IsWindowVisible(minimized)) << "the dialog that was minimized stays away";
        EXPECT_EQ(pool.DialogWindow(), deferred);
        EXPECT_FALSE(pool.MinimizedToTray());
        EXPECT_EQ(pool.DeferredDialog(), nullptr);
        // The second round: no longer minimized, the current dialog is shown again.
        ShowWindow(deferred, SW_HIDE);
    }
    DestroyWindow(minimized);
    DestroyWindow(deferred);
}

TEST(HostForm, ClosingAnUnhiddenDialogBringsItBackFromTheTray) {
    Fixture f;
    TImageListPool pool(f.vars);
    // A minimal 80x50 form with no controls, created only for its window's close handling.
    TPoolTemplate form{
        forms::BuildDialogLayout(forms::ParseFormText(
            "object Page: TPoolTemplate\n  ClientHeight = 50\n  ClientWidth = 80\nend\n")),
        f.vars};
    form.CreateWindows();
    // Refused closes are forwarded to the pool, and that is what gives the tray's dialogs back.
    form.onCloseRefused = [&](HWND w) { pool.RefuseDialogClose(w); };
    HWND deferred = PlainWindow();
    pool.SetDialogWindow(form.Window());
    pool.ShowTrayIcon();
    pool.SetMinimizedToTray(true);
    pool.DeferDialog(deferred);
    // With hidden cleared, the form is expected to refuse WM_CLOSE and call onCloseRefused, as the
    // following checks assume.
    form.hidden = false;
    SendMessageA(form.Window(), WM_CLOSE, 0, 0);
    // IsWindow shows the window was not destroyed by the close.
    EXPECT_TRUE(IsWindow(form.Window())) << "the close was not refused";
    EXPECT_TRUE(IsWindowVisible(deferred)) << "the tray did not give the deferred dialog back";
    EXPECT_FALSE(pool.MinimizedToTray());
    // Without the tray icon the dialog itself comes back.
    pool.HideTrayIcon();
    // The second close happens with no tray icon, so the refusal must show the form's own window.
    SendMessageA(form.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(form.Window()));
    DestroyWindow(deferred);
}

// "System Tray" and "MessageBox" on the host form: the icon with the taskbar's
// overlay, the dialog hidden to the tray and back, a box whose owner is gone.
TEST(HostForm, SystemTrayHidesTheDialogAndBringsItOrTheDeferredOneBack) {
    Fixture f;
    auto list = std::make_unique<RecordingList>();
    RecordingList& calls = *list;
    TImageListPool pool(f.vars, std::move(list));
    TSystemMessageWindows windows(pool);
    HWND dialog = PlainWindow(), deferred = PlainWindow();
    // The dialog is shown first so that hiding it to the tray can be observed.
    ShowWindow(dialog, SW_SHOW);
    pool.SetDialogWindow(dialog);
    windows.ShowTrayIcon();
    windows.MinimizeToTray();
    EXPECT_TRUE(ShellHasIcon(pool.Window()));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_TRUE(pool.MinimizedToTray());
    // A dialog displayed meanwhile waited in the tray: restoring shows it.
    pool.DeferDialog(deferred);
    windows.RestoreFromTray();
    EXPECT_TRUE(IsWindowVisible(deferred));
    EXPECT_EQ(pool.DialogWindow(), deferred);
    EXPECT_FALSE(pool.MinimizedToTray());
    // Not in the tray: removing the icon restores the current dialog.
    ShowWindow(deferred, SW_MINIMIZE);
    windows.HideTrayIcon();
    windows.RestoreFromTray();
    EXPECT_TRUE(IsWindowVisible(deferred));
    EXPECT_FALSE(IsIconic(deferred));
    EXPECT_FALSE(ShellHasIcon(pool.Window()));
    // Exactly two overlay calls over the whole sequence: on, then off.
    EXPECT_EQ(calls.overlays, (std::vector<bool>{true, false}));
    DestroyWindow(dialog);
    DestroyWindow(deferred);
}

TEST(HostForm, MessageBoxWhoseOwnerIsGoneIsShownWithoutOne) {
    Fixture f;
    TImageListPool pool(f.vars);
    TSystemMessageWindows windows(pool);
    // A destroyed handle is used as the dialog window, so the box must not take it as its owner.
    HWND gone = PlainWindow();
    DestroyWindow(gone);
    pool.SetDialogWindow(gone);
    std::atomic<bool> done{false};
    // The box is modal on this thread, so a second thread plays the user. It polls every 50 ms, up
    // to 400 times (about 20 s), for a window titled "Owner Test" and answers No. The done flag
    // stops the polling if the box returns by another route.
    std::thread user([&] {
        for (int i = 0; i < 400 && !done; ++i, Sleep(50))
            if (HWND box = FindWindowA(nullptr, "Owner Test")) {
                PostMessageA(box, WM_COMMAND, IDNO, 0);
                return;
            }
    });
    // Blocks until the box is closed, either by the helper's IDNO or otherwise.
    const int answer = windows.ShowMessageBox("Owner Test", "Shown?", MB_YESNO | MB_ICONQUESTION);
    done = true;
    user.join();
    EXPECT_EQ(answer, IDNO);
}

TEST(HostForm, ThumbnailButtonIsRetriedUntilTheTaskbarTakesIt) {
    Fixture f;
    auto list = std::make_unique<RecordingList>();
    RecordingList& calls = *list;
    // Two refusals and then success, so the third call is the first one the taskbar accepts.
    calls.thumbnailFailures = 2;
    TImageListPool pool(f.vars, std::move(list));
    HWND dialog = PlainWindow();
    pool.SetDialogWindow(dialog);
    pool.SetTaskbarState(true, true, false);  // an override and an overlay that the
    pool.SetTaskbarOverlay(true, false);      // button's installation re-applies
    pool.ArmThumbnailButton();
    // Retries happen only while messages are pumped, so the condition waits for the third call.
    ASSERT_TRUE(PumpUntil(pool, [&] { return calls.thumbnailCalls == 3; }));
    // The overlay is set once by SetTaskbarOverlay and once more when the button is installed.
    EXPECT_EQ(calls.overlays, (std::vector<bool>{true, true}));
    EXPECT_EQ(calls.tooltip, L"About Quorvane");
    // Waiting and then pumping again gives any leftover retry timer the chance to fire. A fourth
    // call would fail the next check.
    Sleep(800);
    pool.PumpWaiting();
    EXPECT_EQ(calls.thumbnailCalls, 3) << "the timer goes on after the button was added";
    EXPECT_EQ(calls.modes.back(), TaskbarMode::Error) << "the override is applied again";
    DestroyWindow(dialog);
}

TEST(HostForm, ThumbnailClickShowsTheAboutBoxAndOtherMessagesPassOn) {
    Fixture f;
    TImageListPool pool(f.vars);
    HWND dialog = PlainWindow();
    pool.SetDialogWindow(dialog);
    // A BN_CLICKED with id 0 from the dialog is not the thumbnail command, so it is passed on
    // (false).
    MSG other = {dialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0, 0, {}};
    EXPECT_FALSE(pool.ApplicationEventsMessage(other));
    // The right command id is also ignored when the message comes from the pool's own window
    // instead of the dialog.
    MSG elsewhere = {
        pool.Window(), WM_COMMAND, MAKEWPARAM(0, TImageListPool::kThumbnailClick), 0, 0, {}};
    EXPECT_FALSE(pool.ApplicationEventsMessage(elsewhere)) << "only the dialog's button counts";

    std::string caption, text;
    // The about box is modal, so a helper thread finds it by the dialog class "#32770" and its
    // caption. It collects the caption and the text of every Static child, then clicks OK. It
    // stops once a caption is recorded, after at most 500 tries of 20 ms.
    std::thread user([&] {
        for (int i = 0; i < 500 && caption.empty(); ++i, Sleep(20)) {
            HWND box = FindWindowA("#32770", "Quorvane Wizard");
            if (!box) continue;
            char buffer[512] = {};
            GetWindowTextA(box, buffer, sizeof buffer);
            caption = buffer;
            for (HWND c = FindWindowExA(box, nullptr, "Static", nullptr); c;
                 c = FindWindowExA(box, c, "Static", nullptr)) {
                GetWindowTextA(c, buffer, sizeof buffer);
                text += buffer;
            }
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        }
    });
    MSG click = {dialog, WM_COMMAND, MAKEWPARAM(0, TImageListPool::kThumbnailClick), 0, 0, {}};
    // Returns true, meaning the message was handled, after the box has been closed.
    EXPECT_TRUE(pool.ApplicationEventsMessage(click));
    user.join();
    EXPECT_EQ(caption, "Quorvane Wizard");
    // rfind(..., 0) == 0 is a starts-with test on the joined Static texts.
    EXPECT_EQ(text.rfind("Quorvane Wizard", 0), 0u) << text;
    DestroyWindow(dialog);
}

// A tree view filled like the dialogs' component tree: lParam the component's
// 1-based index, 0 for a node that only stands for a path segment.
std::vector<HTREEITEM> FillTree(HWND tree, const TComponentRegistry& r) {
    // A node's parent index looks into items already inserted, so TreeFill must list every parent
    // before its children. Each item's position in items equals its node's index.
    std::vector<HTREEITEM> items;
    for (const TTreeNode& n : r.TreeFill()) {
        TVINSERTSTRUCTA insert = {};
        insert.hParent = n.parent < 0 ? TVI_ROOT : items[static_cast<size_t>(n.parent)];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<char*>(n.text.c_str());
        insert.item.lParam = static_cast<LPARAM>(n.data);
        insert.item.iImage = insert.item.iSelectedImage = n.image;
        // TVM_INSERTITEM returns the new item's handle.
        items.push_back(reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
    }
    return items;
}

int ImageOf(HWND tree, HTREEITEM item) {
    TVITEMA it = {};
    it.mask = TVIF_IMAGE | TVIF_HANDLE;
    it.hItem = item;
    // TVIF_HANDLE selects the item through hItem, and only iImage is read back.
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.iImage;
}

TEST(HostForm, ComponentMenuOffersItsItemsAndActsOnTheTreeAndTheRegistry) {
    Fixture f;
    TImageListPool pool(f.vars);
    ASSERT_NE(pool.Popup(), nullptr);
    // Captions are read by position; the separator reads as an empty string.
    HMENU menu = pool.Popup()->Menu();
    std::vector<std::string> captions;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        captions.push_back(text);
    }
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Will be &installed on local hard drive",
                                        "&Entire feature will be installed on local hard drive", "",
                                        "Entire feature will be &unavailable"}));

    InitCommonControls();
    HWND owner = PlainWindow();
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 180, 90, owner,
                                nullptr, nullptr, nullptr);
    TComponentRegistry r;
    // Three nested components. The state checks below tie items[1] to App\Docs and items[2] to
    // App\Docs\Api.
    r.Define("App", "", false);
    r.Define("App\\Docs", "", false);
    r.Define("App\\Docs\\Api", "", false);
    const std::vector<HTREEITEM> items = FillTree(tree, r);
    ShowWindow(owner, SW_SHOW);
    SetForegroundWindow(owner);
    // The user picks the second item with the keyboard.
    for (WPARAM key : {WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_RETURN)}) {
        PostMessageA(owner, WM_KEYDOWN, key, 0);
        // The 0xC0000001 lParam gives a repeat count of 1 with the previous-state and transition
        // bits set, as a real key release has.
        PostMessageA(owner, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
    bool refreshed = false;
    // Open returns true once a choice has been made, and it runs the refresh callback.
    EXPECT_TRUE(
        pool.Popup()->Open(owner, tree, items[1], POINT{50, 50}, r, [&] { refreshed = true; }));
    EXPECT_TRUE(refreshed) << "the space texts are refreshed after a choice";
    EXPECT_TRUE(r.GetState("App"));
    EXPECT_TRUE(r.GetState("App\\Docs"));
    EXPECT_TRUE(r.GetState("App\\Docs\\Api"));
    // Image 1 marks an installed component, and the child follows its parent.
    EXPECT_EQ(ImageOf(tree, items[2]), 1);

    // Run applies an action directly, without showing the menu. Here it applies it to App\Docs and
    // its descendants while App keeps its state.
    TComponentPopup::Run(tree, items[1], ComponentMenuAction::DoNotInstallComponentOrSubComponents,
                         r);
    EXPECT_TRUE(r.GetState("App"));
    EXPECT_FALSE(r.GetState("App\\Docs"));
    EXPECT_FALSE(r.GetState("App\\Docs\\Api"));
    EXPECT_EQ(ImageOf(tree, items[1]), 0);
    EXPECT_EQ(ImageOf(tree, items[2]), 0);
    DestroyWindow(owner);
}

// The form has an edit, a page control with two sheets (two controls on the first and one on the
// second), and an OK button. The tab orders are 0, 1 and 2 at the top level.
const char* const kPagesForm = R"(object PagesDialog: TPoolTemplate
  ClientHeight = 200
  ClientWidth = 300
  object FirstEdit: TEdit
    Left = 8
    Top = 8
    Width = 100
    Height = 21
    TabOrder = 0
  end
  object Pages: TPageControl
    Left = 8
    Top = 40
    Width = 280
    Height = 110
    TabOrder = 1
    object SheetOne: TTabSheet
      Caption = 'One'
      object OneEdit: TEdit
        Left = 8
        Top = 8
        Width = 100
        Height = 21
        TabOrder = 0
      end
      object OneCheck: TRzCheckBox
        Left = 8
        Top = 40
        Width = 100
        Height = 17
        Caption = 'Check'
        TabOrder = 1
      end
    end
    object SheetTwo: TTabSheet
      Caption = 'Two'
      object TwoEdit: TEdit
        Left = 8
        Top = 8
        Width = 100
        Height = 21
        TabOrder = 0
      end
    end
  end
  object OkButton: TButton
    Left = 8
    Top = 160
    Width = 75
    Height = 25
    Caption = 'OK'
    TabOrder = 2
  end
end
)";

struct PagesPage {
    Fixture f;
    // Members are initialized in declaration order, so f is ready before pool and form use f.vars.
    TImageListPool pool{f.vars};
    TPoolTemplate form{forms::BuildDialogLayout(forms::ParseFormText(kPagesForm)), f.vars};
    PagesPage() {
        form.CreateWindows();
        form.hidden = false;
        ShowWindow(form.Window(), SW_SHOW);
        SetForegroundWindow(form.Window());
        pool.SetDialogWindow(form.Window());
    }
    // A linear search by name. ControlWindow(i) belongs to the layout's control at the same index.
    HWND Named(const std::string& name) {
        for (size_t i = 0; i < form.Layout().controls.size(); ++i)
            if (form.Layout().controls[i].name == name) return form.ControlWindow(i);
        return nullptr;
    }
    std::string NameOf(HWND w) {
        for (size_t i = 0; i < form.Layout().controls.size(); ++i)
            if (form.ControlWindow(i) == w) return form.Layout().controls[i].name;
        // "?" means the focus is outside the form's controls.
        return "?";
    }
    // Presses the key (with Shift or Ctrl held) and returns the focused control.
    std::string Press(WPARAM key, bool shift = false, bool control = false) {
        BYTE keys[256] = {};
        // This thread's keyboard state is faked so that the form's key handling sees Shift or Ctrl
        // as held. Both are set back to up after pumping so later presses are not affected.
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = control ? 0x80 : 0;
        SetKeyboardState(keys);
        // The lParam of 1 is a repeat count of one. The key goes to whichever control has focus.
        PostMessageA(GetFocus(), WM_KEYDOWN, key, 1);
        pool.PumpWaiting();
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        return NameOf(GetFocus());
    }
};

TEST(HostForm, TabEntersTheShownPageOfAPageControlAndPageKeysTurnIt) {
    PagesPage p;
    SetFocus(p.Named("FirstEdit"));
    std::string order = p.NameOf(GetFocus());
    // Tab wraps from OkButton back to FirstEdit. TwoEdit is skipped because its sheet is hidden.
    for (int i = 0; i < 5; ++i) order += " " + p.Press(VK_TAB);
    EXPECT_EQ(order, "FirstEdit Pages OneEdit OneCheck OkButton FirstEdit");
    std::string back = p.NameOf(GetFocus());
    // Shift+Tab visits the same controls in reverse.
    for (int i = 0; i < 5; ++i) back += " " + p.Press(VK_TAB, true);
    EXPECT_EQ(back, "FirstEdit OkButton OneCheck OneEdit Pages FirstEdit");

    // Ctrl+Tab from inside the page turns to the next one; the focus leaves the
    // hidden page for the page control, and Tab enters the new page.
    SetFocus(p.Named("OneCheck"));
    EXPECT_EQ(p.Press(VK_TAB, false, true), "Pages");
    // TCM_GETCURSEL reports the selected tab, so 1 means the second sheet.
    EXPECT_EQ(SendMessageA(p.Named("Pages"), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(p.Named("SheetOne")));
    EXPECT_TRUE(IsWindowVisible(p.Named("SheetTwo")));
    EXPECT_EQ(p.Press(VK_TAB), "TwoEdit");
    // VK_PRIOR is Page Up.
    EXPECT_EQ(p.Press(VK_PRIOR, false, true), "Pages") << "Ctrl+Page Up turns back";
    EXPECT_EQ(SendMessageA(p.Named("Pages"), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(p.Named("SheetOne")));
}

TEST(HostForm, ClickOnATabShowsItsPage) {
    PagesPage p;
    HWND tabs = p.Named("Pages");
    RECT second = {};
    // The second tab's rectangle, in the tab control's client coordinates; the click lands at its
    // centre.
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    const LPARAM at =
        MAKELPARAM((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    PostMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(tabs, WM_LBUTTONUP, 0, at);
    p.pool.PumpWaiting();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(IsWindowVisible(p.Named("SheetTwo")));
    EXPECT_FALSE(IsWindowVisible(p.Named("SheetOne")));
}

TEST(HostForm, ShellControlsShowTheShellNamespace) {
    Fixture f;
    TPoolTemplate form{
        forms::BuildDialogLayout(forms::ParseFormText(R"(object ShellDialog: TPoolTemplate
  ClientHeight = 300
  ClientWidth = 400
  object Tree: TPTShellTree
    Left = 0
    Top = 0
    Width = 200
    Height = 250
  end
  object List: TPTShellList
    Left = 200
    Top = 0
    Width = 200
    Height = 250
  end
  object Combo: TPTShellCombo
    Left = 0
    Top = 260
    Width = 200
    Height = 21
  end
  object Html: THTMLViewer
    Left = 200
    Top = 260
    Width = 200
    Height = 40
  end
end
)")),
        f.vars};
    form.CreateWindows();
    // ControlWindow indices follow the order of the form text.
    HWND tree = form.ControlWindow(0), list = form.ControlWindow(1), combo = form.ControlWindow(2);
    // The desktop at the top, opened, with the computer among its folders.
    const auto root = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_NE(root, 0);
    std::vector<std::string> folders;
    HTREEITEM computer = nullptr;
    for (auto c = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, root); c;
         c = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, c)) {
        char text[260] = {};
        TVITEMA it = {};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = reinterpret_cast<HTREEITEM>(c);
        it.pszText = text;
        it.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        folders.push_back(text);
        // The computer is found by its display name in Wine's shell.
        if (std::string(text) == "My Computer") computer = it.hItem;
    }
    ASSERT_NE(computer, nullptr) << "desktop folders: " << testing::PrintToString(folders);
    // Opening the computer reads its drives.
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(computer)),
              0);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(computer));
    EXPECT_NE(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(computer)),
              0)
        << "expanding the computer shows no drives";
    // The shell list must show at least one item.
    EXPECT_GT(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    // The desktop and at least the drive C:.
    ASSERT_GE(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    // Entry 0 is the desktop, and it starts selected.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    bool driveC = false;
    // The loop starts at 1 to skip the desktop entry.
    for (int i = 1; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
        char text[260] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        driveC = driveC || std::string(text).find("C:") != std::string::npos;
    }
    EXPECT_TRUE(driveC);
    // The HTML viewer is the browser control exactly where it can be made.
    char cls[64] = {};
    GetClassNameA(form.ControlWindow(3), cls, sizeof cls);
    // The class shows which HTML control was created: the browser host when it is available, a
    // rich edit otherwise.
    EXPECT_STREQ(cls, win::BrowserControlAvailable() ? "AtlAxWin" : "RichEdit20A");
    std::printf("the HTML viewer here: %s\n", cls);
    // The other half of the browser's path is there whatever the HTML engine.
    EXPECT_TRUE(win::ControlHostRegistered()) << "atl.dll's control host";
}

}  // namespace
}  // namespace qv
