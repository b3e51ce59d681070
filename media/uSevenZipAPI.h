// The archive library vro.lib: its calls, records, callbacks and error codes,
// as the engine binds them by import. The library itself (media/vrolib) builds
// with VRO_LIBRARY defined and exports the same declarations.
#pragma once

#include <cstdint>
#include <string>

#if defined(VRO_LIBRARY)
#define VRO_API  // exported through vro.def with undecorated names
#else
#define VRO_API __declspec(dllimport)
#endif
#define VRO_CALL __stdcall

extern "C" {

// Names the engine asks the library to extract.
struct TArchiveFileList {
    char** names;  // zero-terminated ANSI names
    int32_t count;
};

// One listed entry (48 bytes). The engine reads only the name.
struct TArchiveEntry {
    const char* name;       // 0: ANSI name, folders separated by '\'
    uint32_t reserved0;     // 4
    uint64_t size;          // 8: unpacked size
    uint64_t packedSize;    // 16: packed size of the entry's folder, on its first entry
    uint32_t crc;           // 24: CRC-32 of the data (0 when unknown)
    uint32_t isFolder;      // 28: 1 for a folder
    uint32_t modifiedLow;   // 32: FILETIME of the last change
    uint32_t modifiedHigh;  // 36
    uint32_t attributes;    // 40: Windows file attributes
    uint32_t reserved1;     // 44
};
static_assert(sizeof(TArchiveEntry) == 48 || sizeof(void*) != 4, "entry record is 48 bytes");

// Gets a password: copy at most kVroPasswordBufferSize - 1 characters and a zero
// into buffer, answer 1; answer 0 when there is none (no further calls then).
typedef int32_t(VRO_CALL* TPasswordCallback)(char* buffer);
// Progress of an extraction; answer 1 to go on, 0 to stop.
typedef int32_t(VRO_CALL* TProgressCallback)(const char* entryName, uint32_t doneLow,
                                             uint32_t doneHigh, uint64_t total);
// Called before each extracted entry with (entry number from 0, number of entries);
// answer 0 to stop.
typedef int32_t(VRO_CALL* TEntryCallback)(int32_t index, int32_t count);
// Asked before an existing file is replaced when the overwrite-question flag is set:
// (existing name, existing size low, high, existing time low, high,
//  archive name, archive size low, high, archive time low, high).
// Answers: 0 stop, 1 replace, 2 keep, 3 keep all, 4 replace all.
typedef int32_t(VRO_CALL* TOverwriteCallback)(const char* existingName, uint32_t existingSizeLow,
                                              uint32_t existingSizeHigh, uint32_t existingTimeLow,
                                              uint32_t existingTimeHigh, const char* archiveName,
                                              uint32_t archiveSizeLow, uint32_t archiveSizeHigh,
                                              uint32_t archiveTimeLow, uint32_t archiveTimeHigh);

// Lists an archive. reserved1..4 must be 0. The password (may be null or empty)
// is used first; otherwise passwordCallback (may be null) is asked. When the
// archive holds encrypted data, the start of it is decoded to check the password.
// Answers a handle (0 on failure) that owns the entry array until CloseListArchive.
VRO_API intptr_t VRO_CALL OpenListArchive(const char* archive, int32_t reserved1,
                                          TPasswordCallback passwordCallback, int32_t reserved2,
                                          int32_t reserved3, int32_t reserved4,
                                          const char* password, TArchiveEntry** entries,
                                          int32_t* count);
VRO_API void VRO_CALL CloseListArchive(intptr_t handle);

// Extracts the named entries (all of them when files is null or empty) below
// target. mode 1 writes the files, 0 only tests the data. askOverwrite != 0 asks
// overwriteCallback before an existing file is replaced (without a callback:
// replace). Every callback may be null. Answers non-zero on success.
VRO_API int32_t VRO_CALL ExtractArchive(const char* archive, int32_t mode, const char* target,
                                        const TArchiveFileList* files, uint8_t askOverwrite,
                                        const char* password, TPasswordCallback passwordCallback,
                                        TProgressCallback progressCallback,
                                        TEntryCallback entryCallback,
                                        TOverwriteCallback overwriteCallback);

// The same two calls with UTF-16 paths of the archive and the target folder,
// for paths that the ANSI code page cannot hold. Names in the lists stay ANSI.
VRO_API intptr_t VRO_CALL OpenListArchiveW(const wchar_t* archive, int32_t reserved1,
                                           TPasswordCallback passwordCallback, int32_t reserved2,
                                           int32_t reserved3, int32_t reserved4,
                                           const char* password, TArchiveEntry** entries,
                                           int32_t* count);
VRO_API int32_t VRO_CALL ExtractArchiveW(const wchar_t* archive, int32_t mode,
                                         const wchar_t* target, const TArchiveFileList* files,
                                         uint8_t askOverwrite, const char* password,
                                         TPasswordCallback passwordCallback,
                                         TProgressCallback progressCallback,
                                         TEntryCallback entryCallback,
                                         TOverwriteCallback overwriteCallback);

// The code of the last failure (0 after a success); reserved must be 0.
VRO_API int32_t VRO_CALL GetLastArchiveError(int32_t reserved);

}  // extern "C"

constexpr int32_t kVroPasswordBufferSize = 1024;

// Error codes of the library.
enum : int32_t {
    kVroErrorNotFound = 1001,     // the archive file cannot be opened
    kVroErrorIllegalPath = 1002,  // an entry or a requested name leaves the target folder
    kVroErrorCannotOpen = 1003,   // not a supported archive, or a wrong or missing password
    kVroErrorData = 1004,         // damaged data (CRC mismatch)
    kVroErrorWrite = 1005,        // a file or folder cannot be written
    kVroErrorCancelled = 1006,    // a callback asked to stop
    kVroErrorOutOfMemory = 1007,
    kVroErrorBadArgument = 1008,
};

// The engine's text for a listing failure.
std::string ArchiveListErrorText(int32_t code);
