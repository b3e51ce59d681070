/*
 * Reads file version resources through version.dll functions bound once from the system folder.
 * VersionApi loads them at first use and caches the three pointers. ReadVersionResource fills a
 * buffer sized by GetFileVersionInfoSizeW, and QueryVersionValue looks a block up inside that
 * buffer.
 */
#include "VersionResource.h"

#include <windows.h>

#include "ExternalNames.h"
#include "SystemLibrary.h"

namespace qv::win {

namespace {

// The three entry points used; a null one means the library or that function was not found.
struct TVersionApi {
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    SizeFn size = nullptr;
    InfoFn info = nullptr;
    QueryFn query = nullptr;
};

// Casts through void* to turn the address GetProcAddress returns into the wanted function pointer
// type.
template <class Fn>
Fn Bound(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const TVersionApi& VersionApi() {
    // A function-local static is initialised once, thread-safely, so the library is loaded at most
    // once; a failed load is not tried again.
    static const TVersionApi api = [] {
        TVersionApi a;
        if (HMODULE m = LoadSystemLibrary(filename::kVersionLibrary)) {
            a.size = Bound<TVersionApi::SizeFn>(m, "GetFileVersionInfoSizeW");
            a.info = Bound<TVersionApi::InfoFn>(m, "GetFileVersionInfoW");
            a.query = Bound<TVersionApi::QueryFn>(m, "VerQueryValueW");
        }
        return a;
    }();
    return api;
}

}  // namespace

std::vector<char> ReadVersionResource(const std::wstring& path) {
    const TVersionApi& api = VersionApi();
    // With any function missing, every file reads as having no resource.
    if (!api.size || !api.info || !api.query) return {};
    DWORD handle = 0;
    const DWORD size = api.size(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!api.info(path.c_str(), 0, size, data.data())) return {};
    return data;
}

const void* QueryVersionValue(const std::vector<char>& resource, const wchar_t* block,
                              unsigned& length) {
    const TVersionApi& api = VersionApi();
    void* value = nullptr;
    UINT size = 0;
    length = 0;
    // The value points into resource, so it stays valid only while that vector lives unchanged.
    if (resource.empty() || !api.query || !api.query(resource.data(), block, &value, &size))
        return nullptr;
    length = size;
    return value;
}

}  // namespace qv::win
