// Where libraries are loaded from: a library planted beside the program is
// picked up by a plain LoadLibrary, and no longer after the engine hardens its
// search.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "SystemLibrary.h"

namespace {

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// Copies the planted library beside this program under the given name.
void Plant(const std::string& name) {
    const std::string folder = OwnFolder();
    DeleteFileA((folder + name + ".loaded").c_str());
    ASSERT_TRUE(CopyFileA((folder + "planted.dll").c_str(), (folder + name).c_str(), FALSE))
        << name;
}

bool WasLoaded(const std::string& name) {
    return GetFileAttributesA((OwnFolder() + name + ".loaded").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs first: without hardening, a planted library is loaded from the
// program's folder (this is what makes planting an attack).
TEST(LibrarySearch, APlainLoadTakesAPlantedLibrary) {
    Plant("qvplanted1.dll");
    HMODULE m = LoadLibraryA("qvplanted1.dll");
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(WasLoaded("qvplanted1.dll"));
    if (m) FreeLibrary(m);
}

TEST(LibrarySearch, HardenedSearchIgnoresTheProgramFolder) {
    qv::HardenLibrarySearch();
    Plant("qvplanted2.dll");
    Plant("version.dll");
    EXPECT_EQ(LoadLibraryA("qvplanted2.dll"), nullptr);
    EXPECT_FALSE(WasLoaded("qvplanted2.dll"));
    EXPECT_EQ(qv::LoadSystemLibrary("qvplanted2.dll"), nullptr);
    // A system library by name comes from the system folder, not from beside us.
    HMODULE version = qv::LoadSystemLibrary("version.dll");
    EXPECT_NE(version, nullptr);
    EXPECT_FALSE(WasLoaded("version.dll"));
    char path[MAX_PATH] = {};
    GetModuleFileNameA(version, path, MAX_PATH);
    EXPECT_EQ(std::string(path).find(OwnFolder()), std::string::npos) << path;
}

}  // namespace
