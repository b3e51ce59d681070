// The dialog form: a dialog file's layout made into a top-level window whose
// controls are the system's own windows (buttons, statics, edits, lists, common
// controls), with pictures, bevels, shapes and gauges drawn by the form.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogLayout.h"
#include "GdiPlus.h"

namespace qv {

class ScriptVariables;

// Control identifiers: kFirstControlId + the control's index in document order
// (the system's own IDOK and IDCANCEL stay free for Enter and Escape).
inline constexpr int kFirstControlId = 100;
// The progress timer every dialog form runs from its creation (Timer1Timer).
inline constexpr UINT_PTR kProgressTimer = 1;
inline constexpr UINT kProgressInterval = 1000;

class TPoolTemplate;

// What a dialog form's controls report to the binding: notifications of the
// system's controls (clicks of drawn controls come as BN_CLICKED), track-bar
// moves and the progress timer.
class TFormEvents {
  public:
    virtual ~TFormEvents() = default;
    virtual void Command(TPoolTemplate& form, size_t index, int code) = 0;
    virtual LRESULT Notify(TPoolTemplate& form, size_t index, NMHDR* header) = 0;
    virtual void Scroll(TPoolTemplate& form, size_t index) = 0;
    virtual void Timer(TPoolTemplate& form) = 0;
};

class TPoolTemplate {
  public:
    // Checks pictures that GDI+ cannot decode; throws forms::EFormError.
    TPoolTemplate(forms::DialogLayout layout, ScriptVariables& vars);
    ~TPoolTemplate();
    TPoolTemplate(const TPoolTemplate&) = delete;
    TPoolTemplate& operator=(const TPoolTemplate&) = delete;

    // Creates the window and its controls, hidden; returns the window.
    HWND CreateWindows();
    HWND Window() const { return window_; }
    const forms::DialogLayout& Layout() const { return layout_; }
    HWND ControlWindow(size_t index) const { return controls_[index]; }
    size_t ControlCount() const { return controls_.size(); }
    // The control of a window of the form, nullptr for others.
    const forms::ControlSpec* SpecOf(HWND w) const;

    // The window caption: the text under the wizard's caption rule (WizardCaption).
    void SetCaption(const std::string& caption);
    // A gauge's range and progress, drawn at the next paint.
    void SetGauge(size_t index, int64_t minimum, int64_t maximum, int64_t progress);
    // A picture's image file bytes; false when they are not an image.
    bool SetPicture(size_t index, const std::string& bytes);
    // The control's designed font, in bold.
    void SetBold(size_t index);
    // The control's window made again with more style bits (that the system's
    // controls read only when created: an edit's scroll bars), with its text,
    // text limit, place in the tab order and focus; returns the new window.
    HWND RecreateControl(size_t index, DWORD extraStyle);
    // Size of the whole window (frame included).
    SIZE WindowSize() const;

    // Fields of the dialog form.
    std::string hint;   // the dialog file's name without folder
    std::string rules;  // the rule file's lines, comma-separated
    int modalResult = -1;
    std::string resultText;
    bool hidden = true;
    bool modeless = false;
    std::string selectedComponent;  // the component path the dialog shows
    TFormEvents* events = nullptr;  // the binding
    bool bound = false;             // between PrepareDialog and ReleaseDialog
    // What happens when the window system tries to close the dialog while the
    // host has not hidden it (the close is refused); by default it comes back.
    std::function<void(HWND)> onCloseRefused;

  private:
    static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK GraphicProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK MultiLineProc(HWND, UINT, WPARAM, LPARAM);
    static void RegisterClasses();

    int Scale(int v) const;
    HWND CreateControl(size_t index, HWND parent, DWORD extraStyle = 0);
    void CreateChildren(int parent, HWND parentWindow);
    void FillControl(size_t index, HWND w);
    void ShowTabSheet(size_t tabControl);
    HFONT FontOf(const forms::FontSpec& font);
    HBRUSH BrushOf(COLORREF color);
    COLORREF ColorOf(const forms::ColorSpec& color) const;
    LRESULT ColorMessage(HDC dc, HWND control);
    void PaintGraphic(HWND w, HDC dc);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    forms::DialogLayout layout_;
    ScriptVariables& vars_;
    HWND window_ = nullptr;
    std::vector<HWND> controls_;
    std::map<size_t, win::GdiPlusImage> pictures_;
    struct Gauge {
        int64_t minimum, maximum, progress;
    };
    std::map<size_t, Gauge> gauges_;
    std::vector<std::pair<forms::FontSpec, HFONT>> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    int dpi_ = 96;
    int defaultButton_ = -1, cancelButton_ = -1;
};

}  // namespace qv
