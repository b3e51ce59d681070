/*
 * Tests at run time whether the browser control can be hosted. The HTML document object must be
 * creatable through COM, and atl.dll's AtlAxWinInit must register the host window class. The
 * result is computed once and then cached.
 */
#include "BrowserControl.h"

#include <objbase.h>

#include "SystemLibrary.h"

namespace qv::win {

namespace {

// The system's HTML document object (mshtml).
const CLSID kHtmlDocument = {
    0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

bool HtmlEngineCreatable() {
    // The apartment is entered before creating the object; the instance is only a probe and is
    // released at once.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* document = nullptr;
    if (FAILED(CoCreateInstance(kHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&document))))
        return false;
    document->Release();
    return true;
}

}  // namespace

bool ControlHostRegistered() {
    HMODULE atl = LoadSystemLibrary("atl.dll");
    if (!atl) return false;
    using Init = BOOL(WINAPI*)();
    auto init =
        reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
    WNDCLASSA wc;
    // The class lookup runs only after the init function is found and succeeds.
    return init && init() && GetClassInfoA(nullptr, kBrowserWindowClass, &wc);
}

bool IsBrowserControl(HWND w) {
    char name[32] = {};
    // A name longer than the buffer is truncated, which still compares unequal to the short class
    // name.
    GetClassNameA(w, name, sizeof name);
    return lstrcmpiA(name, kBrowserWindowClass) == 0;
}

bool BrowserControlAvailable() {
    static const bool available = HtmlEngineCreatable() && ControlHostRegistered();
    return available;
}

}  // namespace qv::win
