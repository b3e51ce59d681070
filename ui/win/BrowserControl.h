// The system's browser control for THTMLViewer, hosted by the control host of
// the system's atl.dll. Where either is missing (Wine without its HTML engine),
// the viewer stays read-only rich text.
#pragma once

#include <windows.h>

namespace qv::win {

// The window class of the hosted browser control.
inline constexpr const char* kBrowserWindowClass = "AtlAxWin";
// The window text that makes the host create the browser with an empty page.
inline constexpr const char* kBrowserEmptyPage = "about:blank";

// atl.dll's control host is there and has registered its window class.
bool ControlHostRegistered();
// True when the browser control can be made here: atl.dll's control host
// registers its window class and the system's HTML document object can be
// created. Decided once per process.
bool BrowserControlAvailable();
// The window is a hosted browser control (not the rich text fallback).
bool IsBrowserControl(HWND w);

}  // namespace qv::win
