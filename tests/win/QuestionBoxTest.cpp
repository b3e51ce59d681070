// The question box as a user meets it: a second thread finds the box, reads its
// controls and answers it with the keys (Tab, Enter, Esc, mnemonics), the close
// box or a click, while the box holds the thread's other windows off.
#include "QuestionBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace qv::win {
namespace {

constexpr const char* kCaption = "Question box test";
const std::vector<TQuestionButton> kButtons = {
    {IDYES, "&Yes"}, {IDNO, "&No"}, {20, "Yes to &All"}, {21, "N&o to All"}, {IDCANCEL, "&Cancel"}};

HWND WaitForBox() {
    for (int i = 0; i < 100; ++i) {
        if (HWND box = FindWindowA(nullptr, kCaption))
            if (IsWindowVisible(box)) return box;
        Sleep(50);
    }
    return nullptr;
}

struct TSeen {
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool otherEnabled = true;
    std::vector<RECT> buttons;  // client coordinates of the box
    RECT text = {};
    RECT client = {};
    std::string buttonTexts;
    bool leftOpen = false;
};

BOOL CALLBACK Collect(HWND child, LPARAM param) {
    auto* seen = reinterpret_cast<std::pair<HWND, TSeen*>*>(param);
    char cls[32] = {}, text[512] = {};
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, text, sizeof text);
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, seen->first, reinterpret_cast<POINT*>(&r), 2);
    if (lstrcmpiA(cls, "Button") == 0) {
        seen->second->buttons.push_back(r);
        seen->second->buttonTexts += std::string(text) + "|";
    } else if (text[0]) {
        seen->second->text = r;
    }
    return TRUE;
}

// Shows the box on this thread while the user's hand acts on it from another.
int Answer(const std::string& text, HWND owner, HWND other, const std::function<void(HWND)>& hand,
           TSeen& seen) {
    std::thread user([&] {
        HWND box = WaitForBox();
        if (!box) return;
        seen.owner = GetWindow(box, GW_OWNER);
        seen.ownerEnabled = IsWindowEnabled(owner);
        seen.otherEnabled = IsWindowEnabled(other);
        GetClientRect(box, &seen.client);
        std::pair<HWND, TSeen*> param{box, &seen};
        EnumChildWindows(box, Collect, reinterpret_cast<LPARAM>(&param));
        hand(box);
        // A hand that left the box up: it is closed for the test to go on. A
        // loaded machine may take seconds to close a box that was answered.
        for (int i = 0; i < 200 && IsWindow(box); ++i) Sleep(50);
        seen.leftOpen = IsWindow(box);
        if (seen.leftOpen) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    const int answer = QuestionBox(owner, text, kCaption, IDI_QUESTION, kButtons);
    user.join();
    return answer;
}

void Key(HWND box, UINT msg, WPARAM key) {
    PostMessageA(GetDlgItem(box, IDYES), msg, key, 0);
    Sleep(100);
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

HWND Window(const char* title) {
    HWND w = CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return w;
}

TEST(QuestionBoxTest, AnsweredFromTheKeyboardAndTheMouse) {
    struct Case {
        const char* what;
        std::function<void(HWND)> hand;
        int answer;
    };
    const Case cases[] = {
        {"Enter presses the default button", [](HWND b) { Key(b, WM_KEYDOWN, VK_RETURN); }, IDYES},
        {"Tab moves on, Enter presses",
         [](HWND b) {
             Key(b, WM_KEYDOWN, VK_TAB);
             Key(b, WM_KEYDOWN, VK_RETURN);
         },
         IDNO},
        {"Esc cancels", [](HWND b) { Key(b, WM_KEYDOWN, VK_ESCAPE); }, IDCANCEL},
        {"the mnemonic a", [](HWND b) { Key(b, WM_CHAR, 'a'); }, 20},
        {"the mnemonic o", [](HWND b) { Key(b, WM_CHAR, 'o'); }, 21},
        {"the close box", [](HWND b) { PostMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"a click", [](HWND b) { PostMessageA(GetDlgItem(b, 21), BM_CLICK, 0, 0); }, 21},
    };
    HWND owner = Window("owner");
    HWND other = Window("other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeen seen;
        EXPECT_EQ(Answer("Do it?", owner, other, c.hand, seen), c.answer);
        EXPECT_FALSE(seen.leftOpen);
        EXPECT_EQ(seen.owner, owner);
        EXPECT_FALSE(seen.ownerEnabled) << "task-modal";
        EXPECT_FALSE(seen.otherEnabled) << "task-modal";
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(IsWindowEnabled(other));
        EXPECT_EQ(seen.buttonTexts, "&Yes|&No|Yes to &All|N&o to All|&Cancel|");
    }
    DestroyWindow(owner);
    DestroyWindow(other);
}

// The box grows with its text: a short question keeps the buttons' width, a
// long one wraps at a bounded width and grows taller; the text and the buttons
// lie inside the box, the buttons side by side without overlapping.
TEST(QuestionBoxTest, SizedToItsText) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"short", "Do it?"},
        {"lines",
         "C:\\Program Files\\App\\file.txt\r\rOld file version: 1.0.0.0\rOld file "
         "date: 2020-01-10 12:00:00\r\rWould you like to overwrite this file?"},
        {"long", std::string(60, 'w') + " " + std::string(400, 'x') + " end"},
    };
    LONG lastHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeen seen;
        Answer(
            c.text, nullptr, nullptr, [](HWND b) { Key(b, WM_KEYDOWN, VK_ESCAPE); }, seen);
        ASSERT_EQ(seen.buttons.size(), 5u);
        EXPECT_TRUE(Inside(seen.text, seen.client));
        EXPECT_GT(seen.text.bottom - seen.text.top, 0);
        for (size_t k = 0; k < seen.buttons.size(); ++k) {
            EXPECT_TRUE(Inside(seen.buttons[k], seen.client)) << k;
            EXPECT_GE(seen.buttons[k].top, seen.text.bottom) << k;
            if (k) {
                EXPECT_GE(seen.buttons[k].left, seen.buttons[k - 1].right) << k;
            }
        }
        EXPECT_LT(seen.client.right, 700) << "a bounded width";
        EXPECT_GE(seen.client.bottom, lastHeight) << "taller with more text";
        lastHeight = seen.client.bottom;
    }
}

}  // namespace
}  // namespace qv::win
