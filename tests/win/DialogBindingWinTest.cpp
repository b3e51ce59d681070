// The binding and the progress display on real windows under Wine: pages made
// from text forms, prepared as "Display Dialog" prepares them, driven through the
// controls' own messages; the progress page followed by a worker and the timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "ComponentRegistry.h"
#include "ControlText.h"
#include "DialogBinding.h"
#include "DialogCommands.h"
#include "DialogLayout.h"
#include "FormText.h"
#include "ImageListPool.h"
#include "PoolTemplate.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "ShellControls.h"
#include "VariableManager.h"
#include "WorkerThread.h"

namespace qv {
namespace {

struct Page {
    TVariableManager store;
    ScriptVariables vars{store};
    TImageListPool pool{vars};
    std::unique_ptr<TPoolTemplate> form;
    TDialogBinding binding{vars, pool, "C:\\", [this] { return form.get(); }};

    // A page holding the controls of the text (objects of a TPoolTemplate).
    explicit Page(const std::string& controls) {
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "test");
        const std::string text = "object TestPage: TPoolTemplate\n" + controls + "end\n";
        form = std::make_unique<TPoolTemplate>(forms::BuildDialogLayout(forms::ParseFormText(text)),
                                               vars);
        form->hint = "test.dfm";
        form->events = &binding;
        form->CreateWindows();
        ShowWindow(form->Window(), SW_SHOW);  // clicks and focus need a visible page
    }
    HWND Control(const std::string& name) {
        for (size_t i = 0; i < form->ControlCount(); ++i)
            if (form->Layout().controls[i].name == name) return form->ControlWindow(i);
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }
    std::string Text(const std::string& name) {
        char buf[512] = {};
        GetWindowTextA(Control(name), buf, sizeof buf);
        return buf;
    }
    void Click(const std::string& name) { SendMessageA(Control(name), BM_CLICK, 0, 0); }
};

TEST(DialogBinding, PreparationShowsVariablesDefaultsAndTemplates) {
    Page p(R"(
  object Title: TLabel
    Caption = '$TITLE$ Setup'
  end
  object Target: TEdit
    Tag = 2
  end
  object Bound: TEdit
    Tag = 2
    Hint = 'INSTALLDIR'
  end
  object Accept: TRzCheckBox
    Caption = 'Accept'
    Hint = 'accepted'
  end
  object Choice: TComboBox
    Style = csDropDownList
    Items.Strings = ('alpha' 'beta' '' 'gamma')
    Hint = 'CHOICE'
  end
  object Bar: TProgressBar
    Tag = 1
  end
  object Picture: TImage
  end
)");
    p.vars.SetVariable("TITLE", "Acme", "test");
    p.vars.SetVariable("TARGETDIR", "C:\\\\Acme\\\\", "test");
    p.vars.SetVariable("INSTALLDIR", "D:\\\\Elsewhere\\\\", "test");
    p.vars.SetVariable("ACCEPTED", "true", "test");
    p.vars.SetVariable("CHOICE", "GAMMA", "test");
    p.vars.SetVariable("PROGRESS", "150", "test");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(p.Text("Title"), "Acme Setup");
    EXPECT_EQ(p.Text("Target"), "C:\\Acme\\");  // the Tag-2 default, backslashes single
    EXPECT_EQ(p.Text("Bound"), "D:\\Elsewhere\\");
    EXPECT_EQ(SendMessageA(p.Control("Accept"), BM_GETCHECK, 0, 0), BST_CHECKED);
    HWND choice = p.Control("Choice");
    EXPECT_EQ(SendMessageA(choice, CB_GETCOUNT, 0, 0), 3);  // the empty item went
    EXPECT_EQ(SendMessageA(choice, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(p.Control("Bar"), PBM_GETPOS, 0, 0), 100);  // clamped
    // Preparing again shows the current values in the designed text, and the
    // edits are loaded again: what was typed goes unless a Hint variable kept it.
    p.vars.SetVariable("TITLE", "Zenith", "test");
    SetWindowTextA(p.Control("Target"), "typed");
    SetWindowTextA(p.Control("Bound"), "kept");
    EXPECT_EQ(p.vars.GetVariable("INSTALLDIR"), "kept");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(p.Text("Title"), "Zenith Setup");
    EXPECT_EQ(p.Text("Target"), "C:\\Acme\\");
    EXPECT_EQ(p.Text("Bound"), "kept");
    // A track bar bound to a text that is not an integer fails the preparation.
    Page bad(R"(
  object Slider: TTrackBar
    Hint = 'LEVEL'
  end
)");
    bad.vars.SetVariable("LEVEL", "high", "test");
    EXPECT_THROW(bad.binding.PrepareDialog(*bad.form), std::runtime_error);
}

// Memos get the scroll bars their text needs once it is loaded, and keep those
// they were designed with.
TEST(DialogBinding, MemosGetTheScrollBarsTheirTextNeeds) {
    Page p(R"(
  object Short: TMemo
    Width = 200
    Height = 60
    Lines.Strings = ('one line')
  end
  object Tall: TMemo
    Top = 70
    Width = 200
    Height = 60
    Lines.Strings = ('1' '2' '3' '4' '5' '6' '7' '8' '9' '10')
  end
  object Wide: TMemo
    Top = 140
    Width = 200
    Height = 60
    WordWrap = False
    Lines.Strings = ('a line far too long for a memo only two hundred pixels wide')
  end
  object Designed: TMemo
    Top = 210
    Width = 200
    Height = 60
    ScrollBars = ssVertical
  end
)");
    p.binding.PrepareDialog(*p.form);
    const struct {
        const char* memo;
        LONG bars;
    } cases[] = {
        {"Short", 0},
        {"Tall", WS_VSCROLL},
        {"Wide", WS_HSCROLL},
        {"Designed", WS_VSCROLL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWindowLongA(p.Control(c.memo), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), c.bars)
            << c.memo;
    // A bar given to a memo follows its text, and the memo keeps its text and its
    // place in the tab order.
    HWND tall = p.Control("Tall");
    EXPECT_EQ(p.Text("Tall").substr(0, 4), "1\r\n2");
    EXPECT_EQ(GetWindow(tall, GW_HWNDNEXT), p.Control("Wide"));
    SendMessageA(tall, WM_VSCROLL, SB_BOTTOM, 0);
    SCROLLINFO info = {sizeof info, SIF_POS | SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(tall, SB_VERT, &info);
    EXPECT_GT(info.nPos, 0);
    EXPECT_GE(info.nPos + static_cast<int>(info.nPage), info.nMax);
}

// A read-only memo with a vertical bar is a license viewer: a text that shows
// whole counts as read when its page is prepared; a longer one once the user has
// scrolled to its end, not before.
TEST(DialogBinding, LicenseViewerCountsAWholeShownTextAsRead) {
    const struct {
        const char* lines;
        bool readAtOnce;
    } cases[] = {
        {"'Two short lines' 'of a license.'", true},
        {"'1' '2' '3' '4' '5' '6' '7' '8' '9' '10' '11' '12' '13' '14' '15'", false},
    };
    constexpr LRESULT kRead = 2147483647;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Page p(std::string(R"(
  object Viewer: TMemo
    Width = 200
    Height = 60
    ReadOnly = True
    ScrollBars = ssVertical
    Lines.Strings = ()") + c.lines + R"()
  end
)");
        p.binding.PrepareDialog(*p.form);
        HWND viewer = p.Control("Viewer");
        EXPECT_EQ(SendMessageA(viewer, EM_GETLIMITTEXT, 0, 0) == kRead, c.readAtOnce);
        SendMessageA(viewer, WM_VSCROLL, SB_BOTTOM, 0);
        EXPECT_EQ(SendMessageA(viewer, EM_GETLIMITTEXT, 0, 0), kRead);
        p.binding.ReleaseDialog(*p.form);
    }
}

// Without visual styles (switched off for the process here) a glowing label is
// bold instead of glowing.
TEST(DialogBinding, GlowingLabelsAreBoldWithoutVisualStyles) {
    HMODULE theme = LoadLibraryA("uxtheme.dll");
    ASSERT_NE(theme, nullptr);
    auto themed = reinterpret_cast<BOOL(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(theme, "IsThemeActive")));
    auto setProperties = reinterpret_cast<void(WINAPI*)(DWORD)>(
        reinterpret_cast<void*>(GetProcAddress(theme, "SetThemeAppProperties")));
    ASSERT_TRUE(themed && setProperties);
    const char* const page = R"(
  object Glowing: TGlowLabel
    Caption = 'glowing'
    Glow = True
  end
  object Plain: TGlowLabel
    Top = 20
    Caption = 'plain'
  end
)";
    const auto weight = [](Page& p, const char* name) {
        LOGFONTA font = {};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(p.Control(name), WM_GETFONT, 0, 0)),
                   sizeof font, &font);
        return font.lfWeight;
    };
    if (themed()) {
        Page p(page);
        p.binding.PrepareDialog(*p.form);
        EXPECT_EQ(weight(p, "Glowing"), FW_NORMAL);
    }
    setProperties(0);  // no visual styles for this process
    Page p(page);
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(weight(p, "Glowing"), FW_BOLD);
    EXPECT_EQ(weight(p, "Plain"), FW_NORMAL);
    setProperties(STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT);
}

TEST(DialogBinding, HandlersWriteTheirVariablesAndNavigate) {
    Page p(R"(
  object Name: TEdit
    Hint = 'username'
    MaxLength = 5
    TabOrder = 0
  end
  object After: TEdit
    TabOrder = 1
  end
  object Mirror: TEdit
    Tag = 100
    Hint = 'USERNAME'
  end
  object RadioA: TRzRadioButton
    Caption = 'A'
    Hint = 'OPTA'
    Width = 80
    Height = 17
    Checked = True
  end
  object RadioB: TRzRadioButton
    Caption = 'B'
    Hint = 'OPTB'
    Top = 20
    Width = 80
    Height = 17
  end
  object Items: TListBox
    MultiSelect = True
    Hint = 'PICKED'
    Items.Strings = ('a' 'b' 'c')
  end
  object Ticks: TCheckListBox
    Hint = 'TICKED'
    Items.Strings = ('a' 'b' 'c')
  end
  object NextLabel: TLabel
    Caption = 'Next'
    Tag = 1
  end
  object Custom1: TImage
    Tag = 5
  end
)");
    p.vars.SetVariable("TICKED", "a$NEWLINE$c", "test");
    p.binding.PrepareDialog(*p.form);
    HWND ticks = p.Control("Ticks");
    EXPECT_TRUE(ListView_GetCheckState(ticks, 0));
    EXPECT_FALSE(ListView_GetCheckState(ticks, 1));
    EXPECT_TRUE(ListView_GetCheckState(ticks, 2));

    // Typing: the variable, its mirror, and the focus moves on at the fifth character.
    SetFocus(p.Control("Name"));
    for (char c : std::string("alice")) SendMessageA(p.Control("Name"), WM_CHAR, c, 1);
    EXPECT_EQ(p.vars.GetVariable("USERNAME"), "alice");
    EXPECT_EQ(p.Text("Mirror"), "alice");
    EXPECT_EQ(GetFocus(), p.Control("After"));

    // One radio button writes the state of every bound radio button.
    p.Click("RadioB");
    EXPECT_EQ(SendMessageA(p.Control("RadioB"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(p.vars.GetVariable("OPTA"), "FALSE");
    EXPECT_EQ(p.vars.GetVariable("OPTB"), "TRUE");

    HWND items = p.Control("Items");
    SendMessageA(items, LB_SETSEL, TRUE, 0);
    SendMessageA(items, LB_SETSEL, TRUE, 1);
    SendMessageA(p.form->Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(items), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(items));
    EXPECT_EQ(p.vars.GetVariable("PICKED"), "a$NEWLINE$b");

    ListView_SetCheckState(ticks, 1, TRUE);
    EXPECT_EQ(p.vars.GetVariable("TICKED"), "a$NEWLINE$b$NEWLINE$c");

    // Clickable controls navigate: a label with Tag 1, an image with Tag 5.
    SendMessageA(p.form->Window(), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(p.Control("NextLabel")), STN_CLICKED),
                 reinterpret_cast<LPARAM>(p.Control("NextLabel")));
    EXPECT_EQ(p.form->modalResult, kDialogNext);
    SendMessageA(p.Control("Custom1"), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(p.form->modalResult, kDialogCustom);
    EXPECT_EQ(p.form->resultText, "Custom1");

    // After the release the handlers write nothing.
    p.binding.ReleaseDialog(*p.form);
    p.Click("RadioA");
    EXPECT_EQ(p.vars.GetVariable("OPTA"), "FALSE");
}

// Keys typed into a masked edit as a user types them: the character, then the release.
void TypeKeys(HWND w, const std::string& keys) {
    for (char c : keys) {
        SendMessageA(w, WM_CHAR, static_cast<unsigned char>(c), 1);
        SendMessageA(w, WM_KEYUP, 0, 0xC0000001);
    }
}

std::pair<DWORD, DWORD> Selection(HWND w) {
    DWORD start = 0, end = 0;
    SendMessageA(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// Masked edits hold their mask while typed into, write their Text, and pass the
// focus on once the caret has passed the mask's last position.
TEST(DialogBinding, MaskedEditsKeepTheirMaskAndMoveOn) {
    Page p(R"(
  object Serial: TMaskEdit
    EditMask = '0000-0000;1;_'
    Hint = 'SERIAL'
    TabOrder = 0
  end
  object Key: TMaskEdit
    EditMask = '>AAA-AAA;0;*'
    Text = '$KEYSTART$'
    Hint = 'PRODUCTKEY'
    TabOrder = 1
  end
  object Plain: TMaskEdit
    Hint = 'PLAIN'
    TabOrder = 2
  end
  object After: TEdit
    TabOrder = 3
  end
  object Mirror: TMaskEdit
    EditMask = '0000-0000'
    Tag = 100
    Hint = 'SERIAL'
    TabOrder = 4
  end
  object Fixed: TMaskEdit
    EditMask = '00-00'
    Text = '1234'
    ReadOnly = True
    TabOrder = 5
  end
)");
    p.vars.SetVariable("SERIAL", "12", "test");
    p.vars.SetVariable("KEYSTART", "abc", "test");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(p.Text("Serial"), "12__-____");
    EXPECT_EQ(p.Text("Key"), "ABC-***");  // the template expanded, upper-cased
    EXPECT_EQ(p.Text("Mirror"), "12__-____");
    EXPECT_EQ(SendMessageA(p.Control("Serial"), EM_GETLIMITTEXT, 0, 0), 9);

    // The focus puts the caret on the first blank position, that one selected.
    HWND serial = p.Control("Serial");
    SetFocus(serial);
    EXPECT_EQ(Selection(serial), std::make_pair(DWORD{2}, DWORD{3}));
    // Letters are refused; the caret passes the literal.
    TypeKeys(serial, "3x4");
    EXPECT_EQ(p.Text("Serial"), "1234-____");
    EXPECT_EQ(p.vars.GetVariable("SERIAL"), "1234-    ");
    EXPECT_EQ(Selection(serial), std::make_pair(DWORD{5}, DWORD{6}));
    EXPECT_EQ(GetFocus(), serial);
    // The last digit: nothing selected, and the release moves the focus on.
    TypeKeys(serial, "5678");
    EXPECT_EQ(p.vars.GetVariable("SERIAL"), "1234-5678");
    EXPECT_EQ(p.Text("Mirror"), "1234-5678");
    EXPECT_EQ(GetFocus(), p.Control("Key"));

    // Editing keys stay inside the mask.
    SendMessageA(serial, WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(p.Text("Serial"), "1234-567_");
    EXPECT_EQ(Selection(serial), std::make_pair(DWORD{8}, DWORD{9}));
    for (int i = 0; i < 4; ++i) SendMessageA(serial, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(Selection(serial), std::make_pair(DWORD{3}, DWORD{4}));  // past the literal
    SendMessageA(serial, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(p.Text("Serial"), "123_-567_");
    EXPECT_EQ(p.vars.GetVariable("SERIAL"), "123 -567 ");
    SendMessageA(serial, WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(Selection(serial), std::make_pair(DWORD{8}, DWORD{9}));

    // Pasted text is typed in from the caret: refused characters are passed over.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const char pasted[] = "98x76-5432";
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
    CopyMemory(GlobalLock(data), pasted, sizeof pasted);
    GlobalUnlock(data);
    SetClipboardData(CF_TEXT, data);
    CloseClipboard();
    SendMessageA(serial, EM_SETSEL, 0, 0);
    SendMessageA(serial, WM_PASTE, 0, 0);
    EXPECT_EQ(p.Text("Serial"), "9876-5432");
    EXPECT_EQ(p.vars.GetVariable("SERIAL"), "9876-5432");

    // Without literals in Text; the printed dash is taken as read.
    HWND key = p.Control("Key");
    EXPECT_EQ(Selection(key), std::make_pair(DWORD{4}, DWORD{5}));
    TypeKeys(key, "-d#ef");
    EXPECT_EQ(p.Text("Key"), "ABC-DEF");
    EXPECT_EQ(p.vars.GetVariable("PRODUCTKEY"), "ABCDEF");
    EXPECT_EQ(GetFocus(), p.Control("Plain"));

    // A mask edit without a mask is a plain edit that stays where it is.
    TypeKeys(p.Control("Plain"), "x-1");
    EXPECT_EQ(p.vars.GetVariable("PLAIN"), "x-1");
    EXPECT_EQ(GetFocus(), p.Control("Plain"));

    // A read-only masked edit shows its text in the mask and keeps it.
    HWND fixed = p.Control("Fixed");
    EXPECT_EQ(p.Text("Fixed"), "12-34");
    SetFocus(fixed);
    TypeKeys(fixed, "9");
    SendMessageA(fixed, WM_KEYDOWN, VK_DELETE, 1);
    SendMessageA(fixed, WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(p.Text("Fixed"), "12-34");

    // Released, the page no longer moves the focus on.
    p.binding.ReleaseDialog(*p.form);
    SetFocus(serial);
    SendMessageA(serial, EM_SETSEL, 9, 9);
    SendMessageA(serial, WM_KEYUP, '8', 0xC0000001);
    EXPECT_EQ(GetFocus(), serial);
}

// The tree's nodes as "level:text", in document order, joined by "|".
std::string TreeOutline(HWND tree, HTREEITEM first = nullptr, int level = 0) {
    std::string out;
    for (HTREEITEM n = first ? first : TreeView_GetRoot(tree); n;
         n = TreeView_GetNextSibling(tree, n)) {
        out += (out.empty() ? "" : "|") + std::to_string(level) + ":" + win::TreeText(tree, n);
        if (HTREEITEM child = TreeView_GetChild(tree, n))
            out += "|" + TreeOutline(tree, child, level + 1);
    }
    return out;
}

// A designed tree: its nodes nested as written, their texts expanded once and
// for good, the selected node's text written to the Hint variable.
TEST(DialogBinding, DesignedTreeNodesAreExpandedAndWriteTheSelection) {
    Page p(R"(
  object Files: TTreeView
    Width = 200
    Height = 120
    Hint = 'PICKEDNODE'
    Items.Strings = (
      '$TITLE$ files'
      '  Program'
      '    bin'
      '  Help for $TITLE$'
      'Shared')
  end
)");
    HWND tree = p.Control("Files");
    EXPECT_EQ(TreeOutline(tree), "0:$TITLE$ files|1:Program|2:bin|1:Help for $TITLE$|0:Shared");
    p.vars.SetVariable("TITLE", "Acme", "test");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(TreeOutline(tree), "0:Acme files|1:Program|2:bin|1:Help for Acme|0:Shared");
    EXPECT_FALSE(p.vars.IsDefined("PICKEDNODE"));  // nothing selected yet
    // Every node is open: the deepest one has a place on screen.
    HTREEITEM bin = TreeView_GetChild(tree, TreeView_GetChild(tree, TreeView_GetRoot(tree)));
    RECT r = {};
    EXPECT_TRUE(TreeView_GetItemRect(tree, bin, &r, TRUE));

    // Prepared again with another title, the nodes keep the first expansion.
    p.vars.SetVariable("TITLE", "Zenith", "test");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(TreeOutline(tree), "0:Acme files|1:Program|2:bin|1:Help for Acme|0:Shared");

    TreeView_SelectItem(tree, bin);
    EXPECT_EQ(p.vars.GetVariable("PICKEDNODE"), "bin");
    TreeView_SelectItem(tree, TreeView_GetRoot(tree));
    EXPECT_EQ(p.vars.GetVariable("PICKEDNODE"), "Acme files");
    // Released, the selection writes nothing.
    p.binding.ReleaseDialog(*p.form);
    TreeView_SelectItem(tree, bin);
    EXPECT_EQ(p.vars.GetVariable("PICKEDNODE"), "Acme files");
}

TEST(DialogBinding, FolderBrowsingKeepsTheTargetsMissingFolders) {
    Page p(R"(
  object Target: TEdit
    Tag = 2
    Hint = 'TARGETDIR'
  end
)");
    CreateDirectoryA("C:\\Program Files", nullptr);
    RemoveDirectoryA("C:\\Program Files\\Acme\\App");
    p.vars.SetVariable("TARGETDIR", "C:\\Program Files\\Acme\\App\\", "test");
    p.binding.PrepareDialog(*p.form);
    p.binding.TakeTargetSnapshot();
    const struct {
        const char* folder;
        const char* text;
    } cases[] = {
        {"D:\\Tools", "D:\\Tools\\Acme\\App\\"},
        {"C:\\", "C:\\Program Files\\Acme\\App\\"},
    };
    for (const auto& c : cases) {
        p.binding.SetFolderEdits(*p.form, c.folder);
        EXPECT_EQ(p.Text("Target"), c.text) << c.folder;
        EXPECT_EQ(p.vars.GetVariable("TARGETDIR"), c.text) << c.folder;
    }
}

TEST(DialogBinding, ComponentListTicksChangeTheRegistryAndTheSpaceTexts) {
    TComponentRegistry& r = Components();
    r.Clear();
    r.Define("Core", "The core.", true);
    r.Define("Extras", "More things.", true);
    r.SetSpace("Core", "2097152");
    r.SetSpace("Extras", "1048576");
    r.SetChoice("Core", false);  // locked: its tick snaps back
    Page p(R"(
  object Features: TCheckListBox
    Tag = 1
  end
  object Description: TStaticText
    Tag = 2
  end
  object Required: TStaticText
    Tag = 4
  end
)");
    p.binding.PrepareDialog(*p.form);
    HWND list = p.Control("Features");
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(p.Text("Required"), "3,072 KB");
    ListView_SetCheckState(list, 1, FALSE);
    EXPECT_FALSE(r.GetState("Extras"));
    EXPECT_EQ(p.Text("Required"), "2,048 KB");
    ListView_SetCheckState(list, 0, FALSE);
    EXPECT_TRUE(r.GetState("Core"));
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(p.form->selectedComponent, "Extras");
    EXPECT_EQ(p.Text("Description"), "More things.");
    r.Clear();
}

TEST(DialogBinding, ComponentTreeShowsTheRegistryAndItsSelection) {
    TComponentRegistry& r = Components();
    r.Clear();
    r.Define("Program", "The program.", true);
    r.Define("Program\\Plugins", "Plug-ins for $TITLE$.", false);
    r.Define("Hidden", "Not shown.", true);
    r.SetVisibility("Hidden", false);
    r.SetSpace("Program\\Plugins", "4096");
    Page p(R"(
  object Tree: TTreeView
    Tag = 1
    Hint = 'NODE'
  end
  object Description: TStaticText
    Tag = 2
  end
  object Size: TStaticText
    Tag = 3
  end
)");
    p.binding.PrepareDialog(*p.form);
    HWND tree = p.Control("Tree");
    EXPECT_EQ(TreeView_GetCount(tree), 2u);
    HTREEITEM first = TreeView_GetRoot(tree);
    EXPECT_EQ(TreeView_GetSelection(tree), first);  // the first node, published at once
    EXPECT_EQ(p.form->selectedComponent, "Program");
    EXPECT_EQ(p.vars.GetVariable("NODE"), "Program");
    EXPECT_EQ(p.Text("Description"), "The program.");
    HTREEITEM child = TreeView_GetChild(tree, first);
    ASSERT_NE(child, nullptr);
    TreeView_SelectItem(tree, child);
    EXPECT_EQ(p.form->selectedComponent, "Program\\Plugins");
    EXPECT_EQ(p.vars.GetVariable("NODE"), "Plugins");
    EXPECT_EQ(p.Text("Size"), "4,096 bytes");
    r.Clear();
}

// The lines of a list box or of a combo box's list.
std::vector<std::string> ListLines(HWND w, bool combo) {
    std::vector<std::string> out;
    const LRESULT count = SendMessageA(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[MAX_PATH] = {};
        SendMessageA(w, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// The folder and drive controls on a page whose target folder exists only in
// part: preparation shows the nearest existing folder (Tag 1) or the folder of
// the Hint variable; the user's choices go into the variables, the target edit
// keeps the missing folders, and a Tag-100 file list follows its variable.
TEST(DialogBinding, FolderAndDriveControlsFollowAndWriteTheirFolders) {
    const std::string root = "C:\\qvfolders\\";
    for (const char* folder : {"", "a", "a\\b", "a\\b\\sub"})
        CreateDirectoryA((root + folder).c_str(), nullptr);
    for (const char* file : {"a\\one.txt", "a\\b\\sub\\two.txt"})
        CloseHandle(CreateFileA((root + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    Page p(R"(
  object Target: TEdit
    Tag = 2
    Hint = 'TARGETDIR'
    Width = 300
  end
  object Files: TFileListBox
    Hint = 'FILE'
    Top = 30
    Height = 60
  end
  object Folders: TDirectoryListBox
    Tag = 1
    Hint = 'FOLDER'
    Top = 100
    Width = 200
    Height = 120
  end
  object Drives: TDriveComboBox
    Tag = 1
    Hint = 'DRIVE'
    Top = 230
  end
  object Mirror: TFileListBox
    Tag = 100
    Hint = 'FOLDER'
    Top = 260
    Height = 60
  end
  object ShellTree: TPTShellTree
    Tag = 1
    Hint = 'SHELLDIR'
    Left = 300
    Height = 200
    Width = 200
  end
  object ShellList: TPTShellList
    Hint = 'SHELLFILE'
    Left = 300
    Top = 210
    Height = 100
  end
  object ShellCombo: TPTShellCombo
    Tag = 1
    Left = 300
    Top = 320
  end
)");
    p.vars.SetVariable("TARGETDIR", root + "a\\b\\missing\\deeper\\", "test");
    p.vars.SetVariable("FILE", root + "a\\one.txt", "test");
    p.vars.SetVariable("SHELLFILE", root + "a\\one.txt", "test");
    p.binding.PrepareDialog(*p.form);
    p.binding.TakeTargetSnapshot();
    const auto items = [&](const std::string& name) { return ListLines(p.Control(name), false); };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(items("Files"), Lines{"one.txt"});  // the folder part of FILE
    EXPECT_EQ(items("Folders"), (Lines{"C:\\", "  qvfolders", "    a", "      b", "        sub"}));
    EXPECT_EQ(SendMessageA(p.Control("Folders"), LB_GETCURSEL, 0, 0), 3);
    char drive[16] = {};
    HWND drives = p.Control("Drives");
    SendMessageA(drives, CB_GETLBTEXT, SendMessageA(drives, CB_GETCURSEL, 0, 0),
                 reinterpret_cast<LPARAM>(drive));
    EXPECT_STREQ(drive, "[-c-]");
    HWND shellTree = p.Control("ShellTree");
    EXPECT_EQ(win::ShellTreePath(shellTree, TreeView_GetSelection(shellTree)), root + "a\\b\\");
    EXPECT_EQ(win::ShellListFolder(p.Control("ShellList")), root + "a\\");
    EXPECT_EQ(win::ShellComboPath(p.Control("ShellCombo")), root + "a\\b\\");
    // Nothing was written while the page was prepared.
    EXPECT_EQ(p.vars.GetVariable("FOLDER"), "");

    // A double click on a folder opens it: its variable, the mirror, the target.
    HWND folders = p.Control("Folders");
    RECT r = {};
    SendMessageA(folders, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        SendMessageA(folders, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    EXPECT_EQ(p.vars.GetVariable("FOLDER"), root + "a\\b\\sub\\");
    EXPECT_EQ(items("Folders").back(), "        sub");
    EXPECT_EQ(items("Mirror"), Lines{"two.txt"});
    EXPECT_EQ(p.Text("Target"), root + "a\\b\\sub\\missing\\deeper\\");
    EXPECT_EQ(p.vars.GetVariable("TARGETDIR"), root + "a\\b\\sub\\missing\\deeper\\");

    // Choosing a file, a drive, a shell folder and a shell item.
    const auto command = [&](const std::string& name, int code) {
        HWND w = p.Control(name);
        SendMessageA(p.form->Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), code),
                     reinterpret_cast<LPARAM>(w));
    };
    SendMessageA(p.Control("Files"), LB_SETCURSEL, 0, 0);
    command("Files", LBN_SELCHANGE);
    EXPECT_EQ(p.vars.GetVariable("FILE"), root + "a\\one.txt");
    const LRESULT z = SendMessageA(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>("[-z-]"));
    ASSERT_GE(z, 0);
    SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(z), 0);
    command("Drives", CBN_SELCHANGE);
    EXPECT_EQ(p.vars.GetVariable("DRIVE"), "Z:\\");
    EXPECT_EQ(p.Text("Target"), "Z:\\missing\\deeper\\");

    HTREEITEM b = TreeView_GetSelection(shellTree);
    TreeView_Expand(shellTree, b, TVE_EXPAND);
    HTREEITEM sub = TreeView_GetChild(shellTree, b);
    ASSERT_NE(sub, nullptr);
    TreeView_SelectItem(shellTree, sub);
    EXPECT_EQ(p.vars.GetVariable("SHELLDIR"), root + "a\\b\\sub\\");
    EXPECT_EQ(p.Text("Target"), root + "a\\b\\sub\\missing\\deeper\\");

    HWND list = p.Control("ShellList");
    const auto find = [&](const char* text) {
        LVFINDINFOA find = {};
        find.flags = LVFI_STRING;
        find.psz = text;
        return static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(&find)));
    };
    ASSERT_GE(find("one.txt"), 0);
    ListView_SetItemState(list, find("one.txt"), LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(p.vars.GetVariable("SHELLFILE"), root + "a\\one.txt");
    ASSERT_GE(find("b"), 0);
    NMITEMACTIVATE open = {};
    open.hdr.hwndFrom = list;
    open.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    open.hdr.code = NM_DBLCLK;
    open.iItem = find("b");
    SendMessageA(p.form->Window(), WM_NOTIFY, open.hdr.idFrom, reinterpret_cast<LPARAM>(&open));
    EXPECT_EQ(win::ShellListFolder(list), root + "a\\b\\");
    EXPECT_EQ(p.vars.GetVariable("SHELLFILE"), root + "a\\b\\");
    EXPECT_GE(find("sub"), 0);

    // A Tag-100 control follows its variable when another control changes one,
    // and keeps its folder when the variable names nothing that exists.
    p.vars.SetVariable("FOLDER", root + "a\\", "test");
    p.binding.SyncMirrorControls(*p.form);
    EXPECT_EQ(items("Mirror"), Lines{"one.txt"});
    p.vars.SetVariable("FOLDER", root + "nowhere\\", "test");
    p.binding.SyncMirrorControls(*p.form);
    EXPECT_EQ(items("Mirror"), Lines{"one.txt"});
    p.binding.ReleaseDialog(*p.form);
}

const char* const kProgressPage = R"(
  object Status: TStaticText
    Caption = 'designed'
    Tag = 1
  end
  object Heading: TLabel
    Caption = 'Installing $TITLE$'
  end
  object Bar: TProgressBar
    Tag = 1
  end
  object Percent: TProgressBar
    Tag = 100
    Hint = 'PERCENT'
  end
)";

// The folder lines of a combo (indented by two spaces or more; a drive's shell name
// may begin with one) that follow one another from the line given on.
std::vector<std::string> IndentedFrom(const std::vector<std::string>& lines,
                                      const std::string& first) {
    auto at = std::find(lines.begin(), lines.end(), first);
    std::vector<std::string> out;
    for (; at != lines.end() && at->rfind("  ", 0) == 0; ++at) out.push_back(*at);
    return out;
}

// The shell combo shows its folder's path from the drive down, indented below the
// drive; choosing a folder of it shows that folder's path. Enter in a folder list
// opens the selected folder as a double click does.
TEST(DialogBinding, ShellComboShowsThePathAndEnterOpensAFolder) {
    const std::string root = "C:\\qvcombo\\";
    for (const char* folder : {"", "a", "a\\b", "a\\b\\c", "d"})
        CreateDirectoryA((root + folder).c_str(), nullptr);
    Page p(R"(
  object Combo: TPTShellCombo
    Hint = 'SHELLDIR'
    Width = 300
  end
  object Folders: TDirectoryListBox
    Hint = 'FOLDER'
    Top = 40
    Width = 200
    Height = 150
  end
)");
    p.vars.SetVariable("SHELLDIR", root + "a\\b\\c\\", "test");
    p.vars.SetVariable("FOLDER", root, "test");
    p.binding.PrepareDialog(*p.form);
    HWND combo = p.Control("Combo");
    using Lines = std::vector<std::string>;
    const Lines path = {"  qvcombo", "    a", "      b", "        c"};
    EXPECT_EQ(IndentedFrom(ListLines(combo, true), "  qvcombo"), path);
    EXPECT_EQ(win::ShellComboPath(combo), root + "a\\b\\c\\");
    // Choosing "a": its variable, and the path ends there.
    const auto choose = [&](const std::string& line) {
        const LRESULT item = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(line.c_str()));
        ASSERT_GE(item, 0) << line;
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageA(p.form->Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    };
    choose("    a");
    EXPECT_EQ(p.vars.GetVariable("SHELLDIR"), root + "a\\");
    EXPECT_EQ(IndentedFrom(ListLines(combo, true), "  qvcombo"), (Lines{"  qvcombo", "    a"}));
    // Another folder shown replaces the path.
    p.vars.SetVariable("SHELLDIR", root + "d\\", "test");
    p.binding.PrepareDialog(*p.form);
    EXPECT_EQ(IndentedFrom(ListLines(combo, true), "  qvcombo"), (Lines{"  qvcombo", "    d"}));
    const Lines shown = ListLines(combo, true);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "    a"), 0);

    // Enter opens the selected folder of the folder list.
    HWND folders = p.Control("Folders");
    EXPECT_EQ(ListLines(folders, false), (Lines{"C:\\", "  qvcombo", "    a", "    d"}));
    SetFocus(folders);
    SendMessageA(folders, LB_SETCURSEL, 2, 0);
    SendMessageA(folders, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(p.vars.GetVariable("FOLDER"), root + "a\\");
    EXPECT_EQ(ListLines(folders, false), (Lines{"C:\\", "  qvcombo", "    a", "      b"}));
    // The list asks for Enter, so the dialog does not press its default button with it.
    MSG enter = {folders, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(SendMessageA(folders, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
                DLGC_WANTMESSAGE);
}

TEST(ProgressDisplay, ScriptValuesModesAndCaptions) {
    Page p(kProgressPage);
    p.vars.SetVariable("TITLE", "Acme", "test");
    p.binding.PrepareDialog(*p.form);
    HWND bar = p.Control("Bar"), percent = p.Control("Percent");
    const struct {
        const char* text;
        int64_t position;
        const char* percentValue;
        const char* mode;
        int barPosition, percentPosition;
        bool marquee;
    } cases[] = {
        {"half way", 50, "57", "", 50, 57, false},
        {"over the top", 150, "text", "", 100, 100, false},  // shown full
        {"spinning", 10, "5", "MARQUEE", -1, 5, true},
        {"back to normal", 20, "5", "normal", 20, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        p.vars.SetVariable("PERCENT", c.percentValue, "test");
        p.vars.SetVariable("PROGRESSMODE", c.mode, "test");
        p.binding.RefreshProgress(c.text, false, 0, 100, c.position);
        EXPECT_EQ(p.Text("Status"), c.text);
        EXPECT_EQ((GetWindowLongA(bar, GWL_STYLE) & PBS_MARQUEE) != 0, c.marquee);
        if (c.barPosition >= 0) {
            EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.barPosition);
        }
        EXPECT_EQ(SendMessageA(percent, PBM_GETPOS, 0, 0), c.percentPosition);
    }
    // Captions follow their templates.
    p.vars.SetVariable("TITLE", "Zenith", "test");
    p.binding.RefreshProgress("x", false, 0, 100, 1);
    EXPECT_EQ(p.Text("Heading"), "Installing Zenith");
}

// Runs about two seconds, reporting a position beyond 32 bits, and samples what
// the page shows from the worker's side before it ends.
class ReportingWorker : public TWorkerThread {
  public:
    ReportingWorker(TImageListPool& pool, ScriptVariables& vars, HWND bar, HWND status)
        : TWorkerThread(pool, vars), bar_(bar), status_(status) {}
    std::atomic<int> maximum{0}, position{0};
    char status[64] = {};

  protected:
    void Execute() override {
        for (int i = 0; i < 25; ++i) {
            PublishProgress("copying", 2147483648LL, 4294967296LL, 0);
            Sleep(100);
        }
        maximum = static_cast<int>(SendMessageA(bar_, PBM_GETRANGE, FALSE, 0));
        position = static_cast<int>(SendMessageA(bar_, PBM_GETPOS, 0, 0));
        GetWindowTextA(status_, status, sizeof status);
    }

  private:
    HWND bar_, status_;
};

TEST(ProgressDisplay, TheTimerShowsAWorkersProgressAndPublishesTheCancelState) {
    Page p(kProgressPage);
    p.binding.PrepareDialog(*p.form);
    ShowWindow(p.form->Window(), SW_SHOW);
    p.pool.SetDialogWindow(p.form->Window());
    ReportingWorker worker(p.pool, p.vars, p.Control("Bar"), p.Control("Status"));
    const TWorkerKind kind = {TImageListPool::kPlugTimer, true, false, false, "Cancel at test"};
    p.vars.SetVariable("ZEPH_thCancelled", "unset", "test");
    EXPECT_EQ(WaitForWorker(p.pool, p.vars, worker, kind), TWaitOutcome::Completed);
    EXPECT_EQ(worker.maximum.load(), 4194304);
    EXPECT_EQ(worker.position.load(), 2097152);
    EXPECT_STREQ(worker.status, "copying");
    EXPECT_EQ(p.vars.GetVariable("ZEPH_thCancelled"), "FALSE");
    // Silent: no window is touched, the cancel state still follows.
    p.vars.SetSilent(true);
    p.vars.SetVariable("ZEPH_IsCancelled", "TRUE", "test");
    p.binding.RefreshProgress("$ZEPH$", true, 0, 0, 0);
    EXPECT_EQ(p.vars.GetVariable("ZEPH_thCancelled"), "TRUE");
}

}  // namespace
}  // namespace qv
