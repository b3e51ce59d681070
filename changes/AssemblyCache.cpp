/*
 * Provides the process's assembly cache: a Fusion-backed implementation, plus a global replacement
 * pointer that AssemblyCache() returns instead when it is set. The Fusion side resolves
 * CreateAssemblyCache once, through the runtime shim's LoadLibraryShim, and keeps the result for
 * the rest of the process. Each Install or Uninstall builds an install reference from the caller's
 * strings, creates a fresh IAssemblyCache, makes its one call and releases the cache again. If
 * resolution fails, the pointer stays null, and every later call returns ERROR_MOD_NOT_FOUND as an
 * HRESULT without retrying.
 */
#include "AssemblyCache.h"

#include <fusion.h>

#include "ExternalNames.h"
#include "NativeFiles.h"
#include "SystemLibrary.h"

namespace qv {

namespace {

// The reference scheme of an opaque string identifier.
constexpr GUID kOpaqueStringScheme = {
    0x2ec93463, 0xb0c3, 0x45e1, {0x83, 0x64, 0x32, 0x7e, 0x96, 0xae, 0xa8, 0x56}};

using CreateAssemblyCacheFn = HRESULT(WINAPI*)(IAssemblyCache**, DWORD);
using LoadLibraryShimFn = HRESULT(WINAPI*)(LPCWSTR, LPCWSTR, LPVOID, HMODULE*);

// Fusion lives in the Framework's folder; the runtime's loader shim finds it.
CreateAssemblyCacheFn FusionCreateAssemblyCache() {
    // Resolved by a function-local static, so the lookup runs once even with concurrent callers; a
    // null result is kept as well.
    static const CreateAssemblyCacheFn fn = []() -> CreateAssemblyCacheFn {
        HMODULE shim = LoadSystemLibrary(filename::kDotNetShim);
        if (!shim) return nullptr;
        auto load = native::Bound<LoadLibraryShimFn>(shim, "LoadLibraryShim");
        HMODULE fusion = nullptr;
        if (!load || FAILED(load(L"fusion.dll", nullptr, nullptr, &fusion)) || !fusion)
            return nullptr;
        return native::Bound<CreateAssemblyCacheFn>(fusion, "CreateAssemblyCache");
    }();
    return fn;
}

class TFusionCache : public TAssemblyCache {
  public:
    HRESULT Install(const std::wstring& file, const std::wstring& reference,
                    const std::wstring& description, bool forceRefresh) override {
        const FUSION_INSTALL_REFERENCE ref = Reference(reference, description);
        return WithCache([&](IAssemblyCache* cache) {
            // forceRefresh picks FORCE_REFRESH; otherwise the plain REFRESH flag is passed.
            return cache->InstallAssembly(forceRefresh ? IASSEMBLYCACHE_INSTALL_FLAG_FORCE_REFRESH
                                                       : IASSEMBLYCACHE_INSTALL_FLAG_REFRESH,
                                          file.c_str(), &ref);
        });
    }
    HRESULT Uninstall(const std::wstring& displayName, const std::wstring& reference,
                      const std::wstring& description) override {
        const FUSION_INSTALL_REFERENCE ref = Reference(reference, description);
        return WithCache([&](IAssemblyCache* cache) {
            ULONG disposition = 0;
            // The disposition is not reported; callers see only the HRESULT.
            return cache->UninstallAssembly(0, displayName.c_str(), &ref, &disposition);
        });
    }

  private:
    // The returned struct points into reference and description, so it is only valid while those
    // strings live; both callers use it within the same call.
    static FUSION_INSTALL_REFERENCE Reference(const std::wstring& reference,
                                              const std::wstring& description) {
        return {sizeof(FUSION_INSTALL_REFERENCE), 0, kOpaqueStringScheme, reference.c_str(),
                description.c_str()};
    }
    template <class Call>
    static HRESULT WithCache(Call call) {
        const CreateAssemblyCacheFn create = FusionCreateAssemblyCache();
        if (!create) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        IAssemblyCache* cache = nullptr;
        HRESULT hr = create(&cache, 0);
        // Creation that reports success but yields no cache becomes E_FAIL, so a null cache is
        // never called.
        if (FAILED(hr) || !cache) return FAILED(hr) ? hr : E_FAIL;
        hr = call(cache);
        cache->Release();
        return hr;
    }
};

// Not owned; whoever sets it must keep the object alive until ReplaceAssemblyCache(nullptr) puts
// the Fusion cache back.
TAssemblyCache* replacement = nullptr;

}  // namespace

TAssemblyCache& AssemblyCache() {
    static TFusionCache fusion;
    return replacement ? *replacement : fusion;
}

void ReplaceAssemblyCache(TAssemblyCache* cache) {
    replacement = cache;
}

}  // namespace qv
