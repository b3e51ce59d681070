// The global assembly cache of the .NET Framework, reached through Fusion's
// IAssemblyCache. Wine has no .NET runtime, so this is the one seam of the
// native executor: the real cache is compiled and used unless a test puts a
// double in its place.
#pragma once

#include <windows.h>

#include <string>

namespace qv {

class TAssemblyCache {
  public:
    virtual ~TAssemblyCache() = default;
    // Installs the assembly file with an opaque-string reference (the product
    // code) and its description (the product name); S_OK or the failure.
    virtual HRESULT Install(const std::wstring& file, const std::wstring& reference,
                            const std::wstring& description, bool forceRefresh) = 0;
    // Removes the assembly by display name with the reference that installed it.
    virtual HRESULT Uninstall(const std::wstring& displayName, const std::wstring& reference,
                              const std::wstring& description) = 0;
};

// The cache in use: Fusion's, unless replaced.
TAssemblyCache& AssemblyCache();
// Puts a test double in place of the real cache; nullptr restores the real one.
void ReplaceAssemblyCache(TAssemblyCache* cache);

}  // namespace qv
