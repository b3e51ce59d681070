// The engine's trust in what it reads back, on real files and the registry under
// Wine: the access list of a new engine cache, the owner and access-list check
// (through the security reader seam where Wine cannot show a foreign owner),
// the install log checked against the digest the engine keeps, and the
// write-ahead record refused in a folder or with a key it cannot trust.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <string>

#include "EngineCacheFolder.h"
#include "IntegrityStore.h"
#include "NativeLog.h"
#include "NativeSystem.h"
#include "WriteAheadRecord.h"

namespace qv {
namespace {

constexpr const char* kStranger = "S-1-5-21-1111-2222-3333-1001";
constexpr const char* kProduct = "{QvTrustTest}";

std::string Root() {
    char buf[MAX_PATH];
    GetTempPathA(MAX_PATH, buf);
    return std::string(buf) + "qv-trust\\";
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The reader says every path belongs to another account.
struct ForeignOwner {
    ForeignOwner() {
        SetSecurityReader([](const std::string&) {
            return std::string("O:") + kStranger + "D:(A;OICI;FA;;;" + kStranger + ")";
        });
    }
    ~ForeignOwner() { SetSecurityReader(nullptr); }
};

class EngineTrustTest : public ::testing::Test {
  protected:
    void SetUp() override {
        native::RemoveTree(root.substr(0, root.size() - 1));
        CreateDirectoryA(root.c_str(), nullptr);
        RemoveNativeLogDigest(HKEY_CURRENT_USER, base);
    }
    void TearDown() override {
        SetSecurityReader(nullptr);
        RemoveNativeLogDigest(HKEY_CURRENT_USER, base);
        native::RemoveTree(root.substr(0, root.size() - 1));
    }
    const std::string root = Root();
    const std::string base = root + "cache\\" + kProduct;
};

TEST(EngineTrust, SecurityDescriptorsAreJudgedByOwnerAndWriters) {
    const std::string me = ProcessUserSid();
    ASSERT_FALSE(me.empty());
    struct Case {
        std::string sddl;
        const char* fault;  // a part of the fault, or "" for trusted
    };
    const Case cases[] = {
        {"O:" + me + EngineCacheSddl(false, me).substr(0), ""},
        {"O:BA" + EngineCacheSddl(true, me), ""},
        {"O:SY" + EngineCacheSddl(true, me), ""},
        // What a folder a standard user made in ProgramData carries.
        {std::string("O:") + kStranger +
             "D:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)",
         "belongs to another account"},
        // Owned by the administrators, but the users may add files to it.
        {"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)", "lets another account write"},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;FA;;;WD)", "lets another account write to it (S-1-1-0)"},
        {"O:BAD:(A;;WD;;;AU)", "lets another account write"},
        // What the creator of an entry gets, and a denial, grant nothing here.
        {"O:BAD:(A;OICIIO;GA;;;CO)(D;;FA;;;WD)(A;;0x1200a9;;;WD)", ""},
        {"not a descriptor", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl);
        const std::string fault = SecurityFault(c.sddl, me);
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

// A new cache folder carries the engine's access list where the system keeps it
// (Wine keeps none on files and folders: then what it reports must still pass).
TEST_F(EngineTrustTest, ANewCacheIsTrustedAndAForeignOneIsNot) {
    const std::string cache = root + "ProgramData\\{R}";
    std::vector<std::string> created;
    ASSERT_TRUE(CreateEngineCacheFolder(cache + "\\", true, &created));
    EXPECT_EQ(created, (std::vector<std::string>{cache, root + "ProgramData"}));
    EXPECT_EQ(UntrustedReason(cache), "");
    EXPECT_EQ(UntrustedReason(cache + "\\missing.record"), "");  // nothing to trust yet
    ForeignOwner foreign;
    EXPECT_NE(UntrustedReason(cache).find("belongs to another account"), std::string::npos);
    EXPECT_EQ(UntrustedReason(cache + "\\missing.record"), "");
}

TEST_F(EngineTrustTest, TheLogIsCarriedOutOnlyAsTheEngineWroteIt) {
    CreateEngineCacheFolder(root + "cache", false);
    // No files and no digest: nothing was logged.
    TNativeLogRead read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_EQ(read.fault, "");
    EXPECT_TRUE(read.entries.empty());

    TNativeLog log;
    log.Collect(SingleFieldEntry(undo::kDeleteFile, root + "app.txt", 1024, "Win32"));
    ASSERT_TRUE(log.Flush(base));
    // Files, but no digest: an older engine's log, or one someone put there.
    read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_NE(read.fault.find("not written by this engine"), std::string::npos) << read.fault;
    EXPECT_TRUE(read.entries.empty());

    StoreNativeLogDigest(HKEY_CURRENT_USER, base);
    read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_EQ(read.fault, "");
    ASSERT_EQ(read.entries.size(), 1u);
    // The digest lives under the root asked for only.
    EXPECT_NE(StoredNativeLogDigest(HKEY_CURRENT_USER, base), "");
    EXPECT_EQ(StoredNativeLogDigest(HKEY_LOCAL_MACHINE, base), "");

    // Edited: the path of the one entry now names a system file.
    Write(base + ".native.data.log", "C:\\windows\\win.ini\r\n");
    read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_NE(read.fault.find("changed after the engine wrote it"), std::string::npos);
    EXPECT_TRUE(read.entries.empty());
    // Deleted.
    for (const char* suffix : kNativeLogSuffixes) DeleteFileA((base + suffix).c_str());
    read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_NE(read.fault.find("changed after the engine wrote it"), std::string::npos);

    // A log in a folder that belongs to someone else is not even read.
    log.Collect(SingleFieldEntry(undo::kDeleteFile, root + "app.txt", 1024, "Win32"));
    ASSERT_TRUE(log.Flush(base));
    StoreNativeLogDigest(HKEY_CURRENT_USER, base);
    ForeignOwner foreign;
    read = ReadCheckedNativeLog(HKEY_CURRENT_USER, base);
    EXPECT_NE(read.fault.find("cannot be trusted: it belongs to another account"),
              std::string::npos)
        << read.fault;
}

TEST_F(EngineTrustTest, RecordsAreKeptAndReadOnlyWhereTheEngineCanTrustThem) {
    const std::string path = root + "cache\\{P}.native.record";
    {
        TWriteAheadRecord record;
        record.Prepare(path, true);
        record.Collected(SingleFieldEntry(undo::kDeleteFile, root + "a.txt", 1024, "Win32"));
        ASSERT_TRUE(record.Active());
        EXPECT_EQ(record.Refusal(), "");
        // Killed here: the record and its secret stay.
    }
    TRecordRead read = ReadWriteAheadRecord(path);
    ASSERT_EQ(read.check, TRecordCheck::Valid) << read.fault;
    EXPECT_EQ(read.steps.size(), 1u);
    {
        ForeignOwner foreign;
        read = ReadWriteAheadRecord(path);
        EXPECT_EQ(read.check, TRecordCheck::Refused);
        EXPECT_NE(read.fault.find("cannot be trusted"), std::string::npos) << read.fault;
        EXPECT_TRUE(read.steps.empty());
    }
    // Without its secret the same record is nobody's.
    RemoveRecordKey(path);
    read = ReadWriteAheadRecord(path);
    EXPECT_EQ(read.check, TRecordCheck::Refused);
    EXPECT_NE(read.fault.find("no key"), std::string::npos) << read.fault;
    RemoveUnstartedWriteAheadRecord(path);
    EXPECT_TRUE(Exists(path));  // a refused record stays for someone to look at
    RemoveWriteAheadRecord(path, {root + "cache"});
    EXPECT_FALSE(Exists(path));

    // A run into a folder that someone else owns keeps no record there.
    CreateDirectoryA((root + "cache").c_str(), nullptr);
    ForeignOwner foreign;
    TWriteAheadRecord record;
    record.Prepare(path, true);
    record.Collected(SingleFieldEntry(undo::kDeleteFile, root + "b.txt", 1024, "Win32"));
    EXPECT_FALSE(record.Active());
    EXPECT_NE(record.Refusal().find("belongs to another account"), std::string::npos);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(RecordKey(path), "");
}

// The secret of a record lives exactly as long as the record, in a key that
// nobody but SYSTEM and the administrators may read.
TEST_F(EngineTrustTest, TheRecordSecretIsProtectedAndGoesWithTheRecord) {
    const std::string path = root + "{P}.native.record";
    TWriteAheadRecord record;
    record.Prepare(path, true);
    record.Collected(SingleFieldEntry(undo::kDeleteFile, root + "a.txt", 1024, "Win32"));
    ASSERT_EQ(RecordKey(path).size(), 32u);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA("MACHINE\\SOFTWARE\\Hollberk\\Quorvane\\Records",
                                    SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &sd),
              0u);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string sddl = text;
    LocalFree(text);
    LocalFree(sd);
    EXPECT_EQ(sddl.find("BU"), std::string::npos) << sddl;
    EXPECT_EQ(sddl.find("WD"), std::string::npos) << sddl;
    EXPECT_NE(sddl.find("D:P"), std::string::npos) << sddl;
    record.Commit();
    EXPECT_EQ(RecordKey(path), "");
    EXPECT_FALSE(native::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hollberk\\Quorvane\\Records"));
}

}  // namespace
}  // namespace qv
