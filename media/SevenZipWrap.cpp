/*
 * Wraps the archive library's listing and extraction calls behind plain success flags and error
 * texts, for ANSI and UTF-16 paths alike. ExtractWith lists the archive first when no name list is
 * given, then hands the library a NUL-terminated name array built from those names. The password
 * reaches the library both as an argument and through PasswordCallback, which reads one
 * process-wide password. SetPassword must run before each library call so that the callback
 * answers again. Fixed callbacks accept every progress and entry notification, and an overwrite
 * callback is picked from flagA.
 */
#include "SevenZipWrap.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

namespace {

// The password callback has no context argument: the wrapper is used from one
// thread at a time, so the password of the running call lives here.
std::string gPassword;
// Set by the first answer so later callbacks return 0 and the library is given the password once
// per call.
bool gPasswordGiven = false;

int32_t VRO_CALL PasswordCallback(char* buffer) {
    if (gPasswordGiven) return 0;
    gPasswordGiven = true;
    // The password is cut to fit the library's buffer with room for the terminator; a longer
    // password is passed truncated.
    size_t n = std::min(gPassword.size(), size_t(kVroPasswordBufferSize - 1));
    std::memcpy(buffer, gPassword.data(), n);
    buffer[n] = '\0';
    return 1;
}

void SetPassword(const std::string& password) {
    gPassword = password;
    gPasswordGiven = false;
}

int32_t VRO_CALL DefaultProgress(const char*, uint32_t, uint32_t, uint64_t) {
    return 1;
}

int32_t VRO_CALL EntryCallback(int32_t, int32_t) {
    return 1;
}

// Chosen when flagA is set: it answers 4 for every file, while OverwriteOne answers 1.
int32_t VRO_CALL OverwriteAll(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                              uint32_t, uint32_t, uint32_t, uint32_t) {
    return 4;
}

int32_t VRO_CALL OverwriteOne(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                              uint32_t, uint32_t, uint32_t, uint32_t) {
    return 1;
}

// The library's calls for ANSI paths and for UTF-16 paths.
intptr_t OpenList(const char* archive, const char* password, TArchiveEntry** entries,
                  int32_t* count) {
    return OpenListArchive(archive, 0, PasswordCallback, 0, 0, 0, password, entries, count);
}

intptr_t OpenList(const wchar_t* archive, const char* password, TArchiveEntry** entries,
                  int32_t* count) {
    return OpenListArchiveW(archive, 0, PasswordCallback, 0, 0, 0, password, entries, count);
}

template <typename Char>
int32_t Extract(const Char* archive, const Char* target, const TArchiveFileList* list,
                uint8_t askOverwrite, const char* password, TProgressCallback progress,
                TOverwriteCallback overwrite) {
    if constexpr (std::is_same_v<Char, wchar_t>)
        return ExtractArchiveW(archive, 1, target, list, askOverwrite, password, PasswordCallback,
                               progress, EntryCallback, overwrite);
    else
        return ExtractArchive(archive, 1, target, list, askOverwrite, password, PasswordCallback,
                              progress, EntryCallback, overwrite);
}

template <typename Path>
bool ListWith(const Path& archive, const std::string& password, std::string& errorText,
              std::vector<std::string>& names) {
    names.clear();
    // Resets the one-shot callback for this listing.
    SetPassword(password);
    TArchiveEntry* entries = nullptr;
    int32_t count = 0;
    intptr_t handle = OpenList(archive.c_str(), password.c_str(), &entries, &count);
    // A zero handle means the listing failed; the text comes from the library's last error code.
    if (handle == 0) {
        errorText = ArchiveListErrorText(GetLastArchiveError(0));
        return false;
    }
    // Each name is copied into a string before the listing is closed, so the result does not
    // depend on the library's entry array.
    for (int32_t i = 0; i < count; ++i) names.emplace_back(entries[i].name);
    CloseListArchive(handle);
    return true;
}

template <typename Path>
bool ExtractWith(const Path& archive, const std::string& password, const Path& targetFolder,
                 TProgressCallback progress, bool flagA, bool flagB, std::string& errorText,
                 const std::vector<std::string>* names) {
    try {
        std::vector<std::string> listed;
        if (!names) {
            if (!ListWith(archive, password, errorText, listed)) return false;
            names = &listed;
        }
        // Each name gets its own NUL-terminated buffer, held by unique_ptr so the pointers stay
        // valid through Extract even as the vectors grow.
        std::vector<std::unique_ptr<char[]>> storage;
        std::vector<char*> pointers;
        for (const std::string& n : *names) {
            storage.emplace_back(new char[n.size() + 1]);
            std::memcpy(storage.back().get(), n.c_str(), n.size() + 1);
            pointers.push_back(storage.back().get());
        }
        TArchiveFileList list{pointers.data(), int32_t(pointers.size())};
        // Set again because the listing above may already have used up the one-shot callback
        // answer.
        SetPassword(password);
        // flagB turns the overwrite question off (0), otherwise 1 asks it; a null progress
        // callback is replaced by one that always returns 1.
        int32_t ok =
            Extract(archive.c_str(), targetFolder.c_str(), &list, flagB ? 0 : 1, password.c_str(),
                    progress ? progress : DefaultProgress, flagA ? OverwriteAll : OverwriteOne);
        if (!ok) {
            errorText = "#" + std::to_string(GetLastArchiveError(0));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

}  // namespace

bool ListArchive(const std::string& archive, const std::string& password, std::string& errorText,
                 std::vector<std::string>& names) {
    return ListWith(archive, password, errorText, names);
}

bool ExtractAll(const std::string& archive, const std::string& password,
                const std::string& targetFolder, TProgressCallback progress, bool flagA, bool flagB,
                std::string& errorText, const std::vector<std::string>* names) {
    return ExtractWith(archive, password, targetFolder, progress, flagA, flagB, errorText, names);
}

// This wide overload takes no name list, so it always lists the archive before extracting.
bool ExtractAll(const std::wstring& archive, const std::string& password,
                const std::wstring& targetFolder, TProgressCallback progress, bool flagA,
                bool flagB, std::string& errorText) {
    return ExtractWith(archive, password, targetFolder, progress, flagA, flagB, errorText, nullptr);
}
