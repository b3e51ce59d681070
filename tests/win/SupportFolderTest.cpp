// The engine's folders under Wine: support folder names, emptying, listing and
// the cache root.
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "SupportFolder.h"
#include "WideFiles.h"

namespace {

class Scratch : public ::testing::Test {
  protected:
    std::wstring root;
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root = std::wstring(temp) + L"qv-folders-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(root.c_str(), nullptr);
    }
    void TearDown() override { qv::DeleteFolderTree(root); }
    std::wstring At(const std::wstring& path) const { return qv::win::ApiPath(root + path); }
    void File(const std::wstring& path, bool readOnly = false) {
        ASSERT_TRUE(qv::win::WriteWholeFile(root + path, "x")) << qv::win::Narrow(path);
        if (readOnly) SetFileAttributesW(At(path).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void Folder(const std::wstring& path) {
        ASSERT_TRUE(CreateDirectoryW(At(path).c_str(), nullptr)) << qv::win::Narrow(path);
    }
    bool Exists(const std::wstring& path) const { return qv::win::PathExists(root + path); }
};

TEST_F(Scratch, SupportFolderTakesTheFirstFreeNameAndSkipsPlantedOnes) {
    Folder(L"vro1");
    File(L"vro2");  // a file planted under the next name
    EXPECT_EQ(qv::CreateSupportFolder(root), root + L"vro3\\");
    EXPECT_EQ(qv::CreateSupportFolder(root), root + L"vro4\\");
    EXPECT_TRUE(Exists(L"vro3"));
    // A missing temporary folder is created with its parents, whatever its name.
    EXPECT_EQ(qv::CreateSupportFolder(root + L"a\\b\\"), root + L"a\\b\\vro1\\");
    EXPECT_EQ(qv::CreateSupportFolder(root + L"Папка\\日本\\"), root + L"Папка\\日本\\vro1\\");
    EXPECT_TRUE(Exists(L"Папка\\日本\\vro1"));
}

TEST_F(Scratch, EmptyingAndListingFolders) {
    Folder(L"top");
    Folder(L"top\\one");
    Folder(L"top\\one\\deep");
    Folder(L"top\\two");
    File(L"top\\file.txt", true);
    File(L"top\\one\\deep\\inner.txt", true);
    const auto flat = qv::ListSubfolders(root + L"top", false);
    EXPECT_EQ(flat.size(), 2u);
    const auto all = qv::ListSubfolders(root + L"top\\", true);
    ASSERT_EQ(all.size(), 3u);
    // A folder's own subfolders come before it.
    const auto pos = [&](const std::wstring& p) {
        return std::find(all.begin(), all.end(), root + p) - all.begin();
    };
    EXPECT_LT(pos(L"top\\one\\deep"), pos(L"top\\one"));
    qv::EmptyFolder(root + L"top", false);
    EXPECT_FALSE(Exists(L"top\\file.txt"));  // read-only files go too
    EXPECT_TRUE(Exists(L"top\\one\\deep\\inner.txt"));
    qv::EmptyFolder(root + L"top", true);
    EXPECT_FALSE(Exists(L"top\\one"));
    EXPECT_TRUE(Exists(L"top"));
    qv::DeleteFolderTree(root + L"top\\");
    EXPECT_FALSE(Exists(L"top"));
    qv::SetFolderCompression(qv::win::Narrow(root), true);  // not supported everywhere: ignored
}

// What a support folder may hold by the end of a run: the tree goes whatever it is.
struct TreeCase {
    const char* what;
    std::vector<std::wstring> folders;  // created in order, below the support folder
    std::vector<std::wstring> files;
    bool readOnly;
};

std::wstring LongName(wchar_t c) {
    return std::wstring(120, c);
}

TEST_F(Scratch, SupportFolderGoesWhateverItHolds) {
    const std::wstring deep = LongName(L'a') + L"\\" + LongName(L'b') + L"\\" + LongName(L'c');
    const TreeCase cases[] = {
        {"names outside the code page", {L"Папка"}, {L"日本.txt", L"Папка\\in.txt"}, false},
        {"read-only files and folders", {L"ro"}, {L"ro\\a.txt", L"b.txt"}, true},
        {"paths past MAX_PATH",
         {LongName(L'a'), LongName(L'a') + L"\\" + LongName(L'b'), deep},
         {deep + L"\\" + LongName(L'f') + L".txt", deep + L"\\日本.txt"},
         false},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring support = qv::CreateSupportFolder(root);
        const std::wstring name = support.substr(root.size());
        for (const std::wstring& f : c.folders) Folder(name + f);
        for (const std::wstring& f : c.files) File(name + f, c.readOnly);
        if (c.readOnly)
            for (const std::wstring& f : c.folders)
                SetFileAttributesW(At(name + f).c_str(), FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(Exists(name + c.files.back()));
        qv::DeleteFolderTree(support);
        EXPECT_FALSE(Exists(name));
    }
}

TEST_F(Scratch, FilesByWidePath) {
    const std::wstring paths[] = {
        L"日本.bin",
        L"Папка\\in.bin",
        LongName(L'x') + L"\\" + LongName(L'y') + L"\\" + LongName(L'z') + L".bin",
    };
    Folder(L"Папка");
    Folder(LongName(L'x'));
    Folder(LongName(L'x') + L"\\" + LongName(L'y'));
    for (const std::wstring& p : paths) {
        SCOPED_TRACE(qv::win::Narrow(p));
        EXPECT_TRUE(!qv::win::FitsAnsi(p) || p.size() > MAX_PATH);  // out of the ANSI API's reach
        ASSERT_TRUE(qv::win::WriteWholeFile(root + p, std::string("stub\0image", 10)));
        EXPECT_EQ(qv::win::ReadWholeFile(root + p), std::string("stub\0image", 10));
        EXPECT_EQ(qv::win::ReadFileFrom(root + p, 4), std::string("\0image", 6));
        EXPECT_EQ(qv::win::ReadFileFrom(root + p, 10), std::nullopt);  // nothing after the stub
        EXPECT_TRUE(qv::win::DeleteAnyFile(root + p));
        EXPECT_FALSE(Exists(p));
    }
    EXPECT_THROW(qv::win::ReadFileFrom(root + L"missing.exe", 0), std::runtime_error);
    EXPECT_TRUE(qv::win::FitsAnsi(L"C:\\Program Files\\App"));
    EXPECT_EQ(qv::win::Widen(qv::win::Narrow(L"plain")), L"plain");
    EXPECT_EQ(qv::win::Utf8ToWide(qv::win::WideToUtf8(L"Папка\\日本")), L"Папка\\日本");
}

FILETIME LastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

TEST_F(Scratch, CopiesBytesAttributesAndTimeInOneCreate) {
    // Sizes around the one-read case and across several chunks.
    const size_t sizes[] = {0, 5, 4096, (1u << 20) - 1, (1u << 20), (3u << 20) + 7};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
        ASSERT_TRUE(qv::win::WriteWholeFile(root + L"src.bin", bytes));
        const FILETIME old = {0x12345600, 0x01D00000};  // long ago
        HANDLE h = CreateFileW(At(L"src.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
        CloseHandle(h);
        SetFileAttributesW(At(L"src.bin").c_str(), FILE_ATTRIBUTE_READONLY);
        uint64_t reported = 0;
        ASSERT_TRUE(qv::win::CopyFileData(root + L"src.bin", root + L"dst.bin", true,
                                          [&](uint64_t n) { return reported += n, true; }));
        EXPECT_EQ(reported, size);
        EXPECT_TRUE(qv::win::ReadWholeFile(root + L"dst.bin") == bytes);
        const FILETIME copied = LastWrite(At(L"dst.bin"));
        EXPECT_EQ(CompareFileTime(&old, &copied), 0);
        EXPECT_TRUE(GetFileAttributesW(At(L"dst.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_TRUE(qv::win::DeleteAnyFile(root + L"dst.bin"));
        EXPECT_TRUE(qv::win::DeleteAnyFile(root + L"src.bin"));
    }
}

TEST_F(Scratch, FailedCopiesLeaveNothingHalfWritten) {
    ASSERT_TRUE(qv::win::WriteWholeFile(root + L"src.bin", std::string(3u << 20, 'a')));
    ASSERT_TRUE(qv::win::WriteWholeFile(root + L"old.bin", "old"));
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        bool failIfExists;
        bool stop;  // the progress routine asks to stop
        DWORD error;
        const char* left;  // the target afterwards; nullptr: not there
    } cases[] = {
        {L"src.bin", L"old.bin", true, false, ERROR_FILE_EXISTS, "old"},
        // A copy without its source never touches a target that is there.
        {L"missing.bin", L"old.bin", true, false, ERROR_FILE_NOT_FOUND, "old"},
        {L"missing.bin", L"old.bin", false, false, ERROR_FILE_NOT_FOUND, "old"},
        {L"missing.bin", L"new.bin", false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {L"src.bin", L"new.bin", false, true, ERROR_REQUEST_ABORTED, nullptr},
        {L"src.bin", L"nofolder\\new.bin", false, false, ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qv::win::Narrow(c.to));
        SetLastError(0);
        EXPECT_FALSE(qv::win::CopyFileData(root + c.from, root + c.to, c.failIfExists,
                                           [&](uint64_t) { return !c.stop; }));
        EXPECT_EQ(GetLastError(), c.error);
        if (c.left)
            EXPECT_EQ(qv::win::ReadWholeFile(root + c.to), c.left);
        else
            EXPECT_FALSE(Exists(c.to));
    }
    // A copy onto itself must not truncate the source.
    EXPECT_FALSE(qv::win::CopyFileData(root + L"src.bin", root + L"src.bin", false, {}));
    EXPECT_EQ(qv::win::ReadWholeFile(root + L"src.bin").size(), 3u << 20);
    // Replacing is allowed without failIfExists.
    EXPECT_TRUE(qv::win::CopyFileData(root + L"src.bin", root + L"old.bin", false, {}));
    EXPECT_EQ(qv::win::ReadWholeFile(root + L"old.bin").size(), 3u << 20);
}

// The support folders that killed runs left go at the next start; those of
// running engines, other programs' folders and links stay.
TEST_F(Scratch, AbandonedSupportFoldersGoOthersStay) {
    const std::wstring live = qv::CreateSupportFolder(root);
    const HANDLE held = qv::ClaimSupportFolder(live);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(qv::ClaimSupportFolder(live), INVALID_HANDLE_VALUE) << "one claim per folder";
    File(live.substr(root.size()) + L"setup.dat");
    // A killed run: its claim closed with the process, its files still there.
    const std::wstring killed = qv::CreateSupportFolder(root);
    const std::wstring killedName = killed.substr(root.size());
    CloseHandle(qv::ClaimSupportFolder(killed));
    Folder(killedName + L"sub");
    File(killedName + L"sub\\deep.txt", true);
    File(killedName + L"Папка.txt");
    Folder(L"vro77");  // no claim: not an engine's, or one just starting
    File(L"vro77\\keep.txt");
    Folder(L"vroX");  // not a support folder's name
    File(L"vroX\\vro.lock");
    File(L"vro88");  // a file under a support folder's name
    // A link under a support folder's name to a folder with a free claim. (Wine's
    // CreateSymbolicLinkW reports success and makes nothing: there the folder
    // it would point to is checked alone.)
    Folder(L"outside");
    File(L"outside\\vro.lock");
    File(L"outside\\keep.txt");
    const bool linked = CreateSymbolicLinkW(At(L"vro99").c_str(), At(L"outside").c_str(),
                                            SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 &&
                        Exists(L"vro99");

    qv::RemoveAbandonedSupportFolders(root);
    EXPECT_FALSE(Exists(killedName));
    EXPECT_TRUE(Exists(live.substr(root.size()) + L"setup.dat"));
    EXPECT_TRUE(Exists(L"vro77\\keep.txt"));
    EXPECT_TRUE(Exists(L"vroX\\vro.lock"));
    EXPECT_TRUE(Exists(L"vro88"));
    EXPECT_TRUE(Exists(L"outside\\vro.lock"));
    EXPECT_TRUE(Exists(L"outside\\keep.txt"));
    if (linked) {
        EXPECT_TRUE(Exists(L"vro99"));
    }
    // Its name is free again for the next run.
    EXPECT_EQ(qv::CreateSupportFolder(root), killed);
    // Once its run has ended, the live one goes too.
    CloseHandle(held);
    RemoveDirectoryW(At(L"vro99").c_str());
    qv::RemoveAbandonedSupportFolders(root);
    EXPECT_FALSE(Exists(live.substr(root.size())));
    EXPECT_TRUE(Exists(L"outside\\keep.txt"));
}

TEST_F(Scratch, EmbeddedPictureIsDropped) {
    // Test programs carry no engine resources: a missing one is an error.
    EXPECT_THROW(qv::DropEmbeddedFile("ANTIVB", root + L"quorvane.png"), std::runtime_error);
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
    const std::string root = qv::win::Narrow(this->root);
    qv::CacheIdentity id{"", kProduct, kRevision};
    UnregisterCache();
    EXPECT_EQ(qv::CacheRoot(id, false), defaultRoot);
    EXPECT_EQ(qv::EngineCache(id, false), defaultRoot + kRevision + "\\");

    // A registered instance folder named by the revision code: its parent is the root.
    Folder(qv::win::Widen(kRevision));
    RegisterCache(root + kRevision);
    EXPECT_EQ(qv::CacheRoot(id, false), root);
    // One whose last component is not the revision code is ignored.
    Folder(L"elsewhere");
    RegisterCache(root + "elsewhere");
    EXPECT_EQ(qv::CacheRoot(id, false), defaultRoot);
    UnregisterCache();

    // OVERRIDECACHE wins whatever the registry says.
    id.overrideCache = root + "override";
    EXPECT_EQ(qv::CacheRoot(id, false), root + "override\\");

    // Per machine unless the per-user cache holds the instance's data file.
    id.overrideCache = root;
    EXPECT_TRUE(qv::PreferPerMachine(id, "C:\\support\\setup.msi"));
    File(qv::win::Widen(kRevision) + L"\\setup.dat");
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
