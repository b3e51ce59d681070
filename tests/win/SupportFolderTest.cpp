// The engine's folders under Wine: support folder names, emptying, listing and
// the cache root.
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "SupportFolder.h"

namespace {

class Scratch : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "qv-folders-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(root.c_str(), nullptr);
    }
    void TearDown() override { qv::DeleteFolderTree(root); }
    void File(const std::string& path, bool readOnly = false) {
        HANDLE h = CreateFileA((root + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        WriteFile(h, "x", 1, &written, nullptr);
        CloseHandle(h);
        if (readOnly) SetFileAttributesA((root + path).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void Folder(const std::string& path) {
        ASSERT_TRUE(CreateDirectoryA((root + path).c_str(), nullptr)) << path;
    }
    bool Exists(const std::string& path) {
        return GetFileAttributesA((root + path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(Scratch, SupportFolderTakesTheFirstFreeNameAndSkipsPlantedOnes) {
    Folder("vro1");
    File("vro2");  // a file planted under the next name
    EXPECT_EQ(qv::CreateSupportFolder(root), root + "vro3\\");
    EXPECT_EQ(qv::CreateSupportFolder(root), root + "vro4\\");
    EXPECT_TRUE(Exists("vro3"));
    // A missing temporary folder is created with its parents.
    EXPECT_EQ(qv::CreateSupportFolder(root + "a\\b\\"), root + "a\\b\\vro1\\");
}

TEST_F(Scratch, EmptyingAndListingFolders) {
    Folder("top");
    Folder("top\\one");
    Folder("top\\one\\deep");
    Folder("top\\two");
    File("top\\file.txt", true);
    File("top\\one\\deep\\inner.txt", true);
    const auto flat = qv::ListSubfolders(root + "top", false);
    EXPECT_EQ(flat.size(), 2u);
    const auto all = qv::ListSubfolders(root + "top\\", true);
    ASSERT_EQ(all.size(), 3u);
    // A folder's own subfolders come before it.
    const auto pos = [&](const std::string& p) {
        return std::find(all.begin(), all.end(), root + p) - all.begin();
    };
    EXPECT_LT(pos("top\\one\\deep"), pos("top\\one"));
    qv::EmptyFolder(root + "top", false);
    EXPECT_FALSE(Exists("top\\file.txt"));  // read-only files go too
    EXPECT_TRUE(Exists("top\\one\\deep\\inner.txt"));
    qv::EmptyFolder(root + "top", true);
    EXPECT_FALSE(Exists("top\\one"));
    EXPECT_TRUE(Exists("top"));
    qv::DeleteFolderTree(root + "top\\");
    EXPECT_FALSE(Exists("top"));
    qv::SetFolderCompression(root, true);  // not supported by every file system: ignored
}

TEST_F(Scratch, EmbeddedPictureIsDropped) {
    // Test programs carry no engine resources: a missing one is an error.
    EXPECT_THROW(qv::DropEmbeddedFile("ANTIVB", root + "quorvane.png"), std::runtime_error);
}

const char* const kProduct = "{7E57CAC4-0000-4000-8000-000000000001}";
const char* const kRevision = "{7E57CAC4-0000-4000-8000-0000000000AA}";

void RegisterCache(const std::string& folder) {
    const std::string key = std::string("SOFTWARE\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct;
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(h);
}

void UnregisterCache() {
    RegDeleteKeyA(HKEY_CURRENT_USER,
                  (std::string("SOFTWARE\\Hollberk\\Quorvane\\Ident.Cache\\") + kProduct).c_str());
}

TEST_F(Scratch, CacheRootFromOverrideRegistryOrDefault) {
    char local[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), S_OK);
    const std::string defaultRoot = std::string(local) + "\\";
    qv::CacheIdentity id{"", kProduct, kRevision};
    UnregisterCache();
    EXPECT_EQ(qv::CacheRoot(id, false), defaultRoot);
    EXPECT_EQ(qv::EngineCache(id, false), defaultRoot + kRevision + "\\");

    // A registered instance folder named by the revision code: its parent is the root.
    Folder(kRevision);
    RegisterCache(root + kRevision);
    EXPECT_EQ(qv::CacheRoot(id, false), root);
    // One whose last component is not the revision code is ignored.
    Folder("elsewhere");
    RegisterCache(root + "elsewhere");
    EXPECT_EQ(qv::CacheRoot(id, false), defaultRoot);
    UnregisterCache();

    // OVERRIDECACHE wins whatever the registry says.
    id.overrideCache = root + "override";
    EXPECT_EQ(qv::CacheRoot(id, false), root + "override\\");

    // Per machine unless the per-user cache holds the instance's data file.
    id.overrideCache = root;
    EXPECT_TRUE(qv::PreferPerMachine(id, "C:\\support\\setup.msi"));
    File(std::string(kRevision) + "\\setup.dat");
    EXPECT_FALSE(qv::PreferPerMachine(id, "C:\\support\\setup.msi"));
}

TEST(SupportFolderAccess, OnlySystemAdministratorsAndTheUser) {
    EXPECT_EQ(qv::SupportFolderSddl("S-1-5-21-1-2-3-1000"),
              "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)");
    // The access list must parse into a security descriptor.
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        qv::SupportFolderSddl("S-1-5-21-1-2-3-1000").c_str(), SDDL_REVISION_1, &sd, nullptr));
    if (sd) LocalFree(sd);
}

}  // namespace
