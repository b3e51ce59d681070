// The start-up forms: the splash (the setup's own setup.bmp) and the
// initialization form with its picture, message and progress bar.
#pragma once

#include <windows.h>

#include <string>

#include "GdiPlus.h"

namespace qv {

class TSetupSplash {
  public:
    // Shows <engine folder>setup.bmp centred on the screen; false when there is none.
    bool Show(const std::wstring& bitmapPath);
    void Hide();
    bool Visible() const { return window_ != nullptr; }
    RECT Bounds() const;
    void Repaint();
    ~TSetupSplash() { Hide(); }

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    HWND window_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

class TSetupInit {
  public:
    // Creates the form (hidden): writes the embedded picture to
    // <support folder>quorvane.png and shows it.
    void Create(const std::wstring& supportFolder);
    // Places the form beside the splash, or centres it without one, and shows it.
    void ShowBeside(const TSetupSplash* splash);
    // Loads the picture again from <support folder>quorvane.png.
    void ReloadPicture();
    void SetProgressRange(int minimum, int maximum, int position);
    void StepProgress();
    void Repaint();
    void Hide();
    HWND Window() const { return window_; }
    ~TSetupInit() { Hide(); }

    static constexpr int kClientWidth = 369, kClientHeight = 89;

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    void Paint(HDC dc);
    HWND window_ = nullptr;
    HWND progress_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring picturePath_;
    win::GdiPlusImage picture_;  // empty when GDI+ could not load the file
    FILETIME pictureTime_ = {};  // the file's write time and size when it was read
    DWORD pictureSize_ = 0;
};

}  // namespace qv
