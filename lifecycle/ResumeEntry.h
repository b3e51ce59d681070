// The resume entry of a product in the Run and RunOnce keys, which a restart
// command leaves so that Windows starts the setup again.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The value name: the eight characters after the product code's opening brace.
std::string ResumeEntryName(std::string_view productCode);

#ifdef _WIN32
// Deletes the product's entry from RunOnce and Run, under HKEY_CURRENT_USER and
// then HKEY_LOCAL_MACHINE; errors are ignored.
void DeleteResumeEntries(std::string_view productCode);
#endif

}  // namespace qv
