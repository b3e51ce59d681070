// Version resources of files, read through version.dll, which is bound at first
// use from the system folder: it is no library Windows always takes from there,
// and one beside the setup must never be loaded.
#pragma once

#include <string>
#include <vector>

namespace qv::win {

// The file's version resource; empty when it has none or cannot be read.
std::vector<char> ReadVersionResource(const std::wstring& path);
// A value of the resource (such as L"\\" for the fixed file information);
// nullptr when it is not there. length: its size in bytes.
const void* QueryVersionValue(const std::vector<char>& resource, const wchar_t* block,
                              unsigned& length);

}  // namespace qv::win
