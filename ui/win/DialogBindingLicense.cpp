// The readme and license texts of a page, and the license viewer: a read-only
// memo or rich edit that notices when its text was seen to the end.
#include "DialogBinding.h"

#include <commctrl.h>
#include <richedit.h>
#include <algorithm>
#include <vector>

#include "BindingValues.h"
#include "ControlText.h"
#include "ExternalNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::WindowText;

namespace {

const char* const kViewerProc = "QvViewerProc";
const char* const kViewerForm = "QvViewerForm";
constexpr LPARAM kReadMarker = 2147483647;  // a license viewer's text was seen to its end

// The end of the text shows: the last page of the vertical scroll range is in view.
bool EndOfTextShown(HWND w) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(w, SB_VERT, &info);
    const int distance = info.nMax - info.nPos;
    return distance < 0 || distance <= static_cast<int>(info.nPage);
}

}  // namespace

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
    const bool viewer = UnwrapLicenseViewer(w);  // the wrapper leaves with the old window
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
        if (auto text = win::FileExists(folder_ + name)
                            ? win::ReadWholeFileNoThrow(win::Widen(folder_ + name))
                            : std::nullopt) {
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

// A text short enough to show whole has been seen to its end without any
// scrolling: a viewer that shows its end once its text and scroll bars are in
// place counts as read at once (a key or scroll message would only find that
// later, and a page without one would wait for it forever).
void TDialogBinding::MarkShortLicenseRead(TPoolTemplate& form, size_t index) {
    HWND w = form.ControlWindow(index);
    if (!GetPropA(w, kViewerProc) || SendMessageA(w, EM_GETLIMITTEXT, 0, 0) == kReadMarker) return;
    if (EndOfTextShown(w)) SendMessageA(w, EM_LIMITTEXT, kReadMarker, 0);
}

bool TDialogBinding::UnwrapLicenseViewer(HWND w) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kViewerProc));
    if (!old) return false;
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(w, kViewerProc);
    RemovePropA(w, kViewerForm);
    return true;
}

LRESULT CALLBACK TDialogBinding::LicenseViewerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kViewerProc));
    auto* form = reinterpret_cast<TPoolTemplate*>(GetPropA(w, kViewerForm));
    if (!old) return DefWindowProcA(w, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        UnwrapLicenseViewer(w);
        return CallWindowProcA(old, w, msg, wp, lp);
    }
    const LRESULT result = CallWindowProcA(old, w, msg, wp, lp);
    if (msg != WM_KEYDOWN && msg != WM_VSCROLL && msg != WM_MOUSEWHEEL) return result;
    if (SendMessageA(w, EM_GETLIMITTEXT, 0, 0) == kReadMarker) return result;
    if (EndOfTextShown(w)) {
        SendMessageA(w, EM_LIMITTEXT, kReadMarker, 0);
        if (form && form->events)
            static_cast<TDialogBinding*>(form->events)->ApplyDialogRules(*form);
    }
    return result;
}

}  // namespace qv
