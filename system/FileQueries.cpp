/*
 * Carries out the five file-query commands and reads file versions from the fixed part of a file's
 * version resource. Each command runs under a TRedirectionScope, reads its parameters from the
 * TScriptRun, works out one value and stores it in its result variable. FileVersionOf serves both
 * version commands.
 */
#include "FileQueries.h"

#include <windows.h>

#include <vector>

#include "Bitness.h"
#include "DiskSpace.h"
#include "DispatchTable.h"
#include "VersionResource.h"
#include "WideFiles.h"
#include "mscriptexec.h"

namespace qv {

namespace {

void GetTemporaryFileCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultByReference(1);
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    // Nothing to store when the system cannot make the file.
    std::string path;
    // GetTempPathA returns the length without the NUL, or the needed size when the buffer is too
    // small, so only 1..MAX_PATH means folder holds a path. GetTempFileNameA with unique 0 creates
    // the empty file, so it already exists when its name is stored.
    if (n > 0 && n <= MAX_PATH && GetTempFileNameA(folder, "vro", 0, name) != 0) path = name;
    run.Vars().SetResultVariable(result, path, run.Origin());
}

void DoesFileFolderExistCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultAsWritten(1);
    const std::string path = run.AsPath(2);
    const bool found = run.Flag(3) ? win::FileExists(path) : win::FolderExists(path);
    run.SetResult(result, BoolToText(found));
}

void CheckDiskSpaceCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultByReference(1);
    const std::string path = run.Vars().ExpandPath(run.Param(2));
    const std::optional<win::TVolumeSpace> space = win::VolumeSpaceOf(path);
    // Flag 3 selects the bytes free to the caller; otherwise the volume's total is used. A volume
    // that cannot be read stores 0.
    const uint64_t bytes = !space ? 0 : run.Flag(3) ? space->freeToCaller : space->total;
    run.Vars().SetResultVariable(result, std::to_string(bytes), run.Origin());
}

void GetFileVersionCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string file = run.AsPath(1);
    run.Vars().SetResultVariable(run.ResultByReference(2), VersionText(FileVersionOf(file)),
                                 run.Origin());
}

void CheckFileVersionCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string result = run.ResultAsWritten(1);
    const TFileVersion version = FileVersionOf(run.AsPath(2));
    const TFileVersion against =
        run.Flag(3) ? FileVersionOf(run.AsPath(4)) : ParseVersionText(run.Expanded(5));
    run.SetResult(result, BoolToText(version > against));
}

}  // namespace

std::vector<char> VersionResource(const std::string& path) {
    return win::ReadVersionResource(win::Widen(path));
}

TFileVersion FileVersionOf(const std::string& path) {
    unsigned length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(
        win::QueryVersionValue(VersionResource(path), L"\\", length));
    // These checks guard the cast: the root block must hold a whole VS_FIXEDFILEINFO and carry its
    // signature. Otherwise the result is 0.0.0.0.
    if (!fixed || length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    return FileVersionFromFixed(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

void RegisterFileQueryCommands(TDispatchTable& table) {
    table.Register("Get Temporary File", GetTemporaryFileCommand);
    table.Register("Does File/Folder Exist", DoesFileFolderExistCommand);
    table.Register("Check Disk Space", CheckDiskSpaceCommand);
    table.Register("Get File Version", GetFileVersionCommand);
    table.Register("Check File Version", CheckFileVersionCommand);
}

}  // namespace qv
