// The shell's folder browser.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qv::win {

// Asks for a folder over owner, with the prompt above the tree (none when
// empty). nullopt when the user cancels; empty text for a choice outside the
// file system.
std::optional<std::string> BrowseForFolder(HWND owner, const std::string& prompt);

}  // namespace qv::win
