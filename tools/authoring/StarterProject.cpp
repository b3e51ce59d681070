/*
 * Builds a new setup project from the stock folder. WriteStarterProject reads the template script
 * and fills in its placeholder product code, then reads the license and checks every stock folder.
 * Only after that does it create and copy anything, so a template without the placeholder or a
 * missing folder throws before the project folder is touched.
 */
#include "StarterProject.h"

#include <random>

#include "FileIO.h"
#include "ScriptCompiler.h"
#include "ToolError.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

const char* const kFolders[] = {"pages", "res", "product"};

}  // namespace

std::string FreshProductCode() {
    std::random_device random;
    std::string seed;
    // Eight random_device draws, each followed by "/", make the seed text that DerivedGuid turns
    // into the code.
    for (int i = 0; i < 8; ++i) seed += std::to_string(random()) + "/";
    return DerivedGuid(seed);
}

void WriteStarterProject(const fs::path& stock, const fs::path& project,
                         const std::string& productCode) {
    std::error_code ec;
    // An existing empty folder is accepted; the error_code overload keeps exists from throwing on
    // a path it cannot inspect.
    if (fs::exists(project, ec) && !(fs::is_directory(project) && fs::is_empty(project)))
        throw ToolError(project.string(), "the folder exists and is not empty; name a new one");
    std::string script = ReadTextFile((stock / "setup.qvs").string());
    const size_t code = script.find(kTemplateProductCode);
    if (code == std::string::npos)
        throw ToolError((stock / "setup.qvs").string(), "the template has no product code to fill");
    // Only the first occurrence of the placeholder is replaced.
    script.replace(code, std::string(kTemplateProductCode).size(), productCode);
    const std::string license = ReadFileBytes((stock / "license.txt").string());
    for (const char* folder : kFolders)
        if (!fs::is_directory(stock / folder))
            throw ToolError((stock / folder).string(), "the stock folder is missing");
    for (const char* folder : kFolders) {
        fs::create_directories(project / folder);
        fs::copy(stock / folder, project / folder, fs::copy_options::recursive);
    }
    WriteFileBytes((project / "res" / "license.txt").string(), license);
    WriteFileBytes((project / "setup.qvs").string(), script);
}

}  // namespace qv
