// The system's locale-aware text comparison and letter case, installed into the
// portable modules.
#pragma once

namespace qv::win {

void InstallLocaleTextCompare();

}  // namespace qv::win
