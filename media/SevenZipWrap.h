// The engine's extraction wrapper around vro.lib; every other unit extracts through it.
#pragma once

#include <string>
#include <vector>

#include "uSevenZipAPI.h"

// Fills names with the entry names in archive order. On failure the error text
// is the listing text for the library's error code.
bool ListArchive(const std::string& archive, const std::string& password, std::string& errorText,
                 std::vector<std::string>& names);

// Extracts the archive below targetFolder. Without a name list the archive is
// listed first. flagA: replace existing files without asking; flagB: do not ask
// the overwrite question at all. On failure the error text is the listing text,
// "#" and the library's code for an extraction failure, or an exception's message.
bool ExtractAll(const std::string& archive, const std::string& password,
                const std::string& targetFolder, TProgressCallback progress, bool flagA, bool flagB,
                std::string& errorText, const std::vector<std::string>* names = nullptr);

// The same with UTF-16 paths, through the library's wide calls: for an archive
// or a target folder that the ANSI code page cannot name.
bool ExtractAll(const std::wstring& archive, const std::string& password,
                const std::wstring& targetFolder, TProgressCallback progress, bool flagA,
                bool flagB, std::string& errorText);
