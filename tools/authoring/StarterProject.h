// A new setup project made from the stock files shipped with the tools: the
// template script with a product code of its own, the stock wizard pages as text
// forms and compiled, a sample license and a sample product.
#pragma once

#include <filesystem>
#include <string>

namespace qv {

// The template's placeholder product code, which a new project replaces.
inline constexpr const char* kTemplateProductCode = "{00000000-0000-0000-0000-000000000000}";

// Writes the project into `project` from the stock folder `stock` (the tools'
// stock/: setup.qvs, license.txt, pages/, res/, product/). A ToolError names a
// project folder that already holds files (nothing is overwritten) or a stock
// file that is missing.
void WriteStarterProject(const std::filesystem::path& stock, const std::filesystem::path& project,
                         const std::string& productCode);

// A product code that no other project shares.
std::string FreshProductCode();

}  // namespace qv
