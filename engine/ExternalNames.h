// Names fixed outside the engine's code: by Windows (registry keys, system
// files), by the files a setup stores and reads back, and the names of the
// variables the engine predefines, which scripts, dialog files and stored
// instance files spell. Each is spelled here once; the code uses the constants.
// Character arrays, so that each stands wherever its literal stood.
#pragma once

namespace qv {

// The predefined variables (docs/predefined-variables.md).
namespace var {

// The names the block check reserves, in their order (ReservedVariableNames).
inline constexpr char ZEPH_TIMEOUT[] = "ZEPH_TIMEOUT";
inline constexpr char GPOPATH[] = "GPOPATH";
inline constexpr char SETUPPATH[] = "SETUPPATH";
inline constexpr char NATIVE_ENGINE[] = "NATIVE_ENGINE";
inline constexpr char NATIVE_OLDLOG[] = "NATIVE_OLDLOG";
inline constexpr char NATIVE_LOGGING[] = "NATIVE_LOGGING";
inline constexpr char NATIVE_ROLLBACK[] = "NATIVE_ROLLBACK";
inline constexpr char NATIVE_ERROR[] = "NATIVE_ERROR";
inline constexpr char NATIVE_OVERWRITE[] = "NATIVE_OVERWRITE";
inline constexpr char NATIVE_OVERWRITE_OLDER[] = "NATIVE_OVERWRITE_OLDER";
inline constexpr char NATIVE_PROGRESS[] = "NATIVE_PROGRESS";
inline constexpr char DELAYUNTIL_APPLYCHANGES[] = "DELAYUNTIL_APPLYCHANGES";
inline constexpr char ZEPH_COMPRESSCACHE[] = "ZEPH_COMPRESSCACHE";
inline constexpr char ZEPH_DISABLEROLLBACK[] = "ZEPH_DISABLEROLLBACK";
inline constexpr char ZEPH_DISABLEVISTARESTARTMANAGER[] = "ZEPH_DISABLEVISTARESTARTMANAGER";
inline constexpr char IISHOST[] = "IISHOST";
inline constexpr char OVERRIDECACHE[] = "OVERRIDECACHE";
inline constexpr char ZEPHLOGO[] = "ZEPHLOGO";
inline constexpr char TIME[] = "TIME";
inline constexpr char DATE[] = "DATE";
inline constexpr char NEWINSTANCE[] = "NEWINSTANCE";
inline constexpr char SELECTED[] = "SELECTED";
inline constexpr char WINDOWHANDLE[] = "WINDOWHANDLE";
inline constexpr char EXEDIR[] = "EXEDIR";
inline constexpr char EXEFILE[] = "EXEFILE";
inline constexpr char UNINSTALLLINK[] = "UNINSTALLLINK";
inline constexpr char ENGINECACHE[] = "ENGINECACHE";
inline constexpr char COPYWEBLOCK[] = "COPYWEBLOCK";
inline constexpr char ABORT[] = "ABORT";
inline constexpr char SILENT[] = "SILENT";
inline constexpr char LOGGED[] = "LOGGED";
inline constexpr char CMDLINE[] = "CMDLINE";
inline constexpr char REBOOTNOW[] = "REBOOTNOW";
inline constexpr char SFXPATH[] = "SFXPATH";
inline constexpr char SFXFILE[] = "SFXFILE";
inline constexpr char LASTERROR[] = "LASTERROR";
inline constexpr char PROGRESSMODE[] = "PROGRESSMODE";
inline constexpr char CUSTOM_TASKBAR_PROGRESS_ENABLED[] = "CUSTOM_TASKBAR_PROGRESS_ENABLED";
inline constexpr char CUSTOM_TASKBAR_PROGRESS_PERCENT[] = "CUSTOM_TASKBAR_PROGRESS_PERCENT";
inline constexpr char CUSTOM_TASKBAR_PROGRESS_MAX[] = "CUSTOM_TASKBAR_PROGRESS_MAX";
inline constexpr char PROGRESSTEXT[] = "PROGRESSTEXT";
inline constexpr char PROGRESS[] = "PROGRESS";
inline constexpr char LICENSE[] = "LICENSE";
inline constexpr char USERNAME[] = "USERNAME";
inline constexpr char USERCOMPANY[] = "USERCOMPANY";
inline constexpr char REBOOTCOMPUTER[] = "REBOOTCOMPUTER";
inline constexpr char RUNAPP[] = "RUNAPP";
inline constexpr char WIZARD[] = "WIZARD";
inline constexpr char VERSION[] = "VERSION";
inline constexpr char TARGETDIR[] = "TARGETDIR";
inline constexpr char STARTMENU[] = "STARTMENU";
inline constexpr char ADVERTISE[] = "ADVERTISE";
inline constexpr char ALLUSERS[] = "ALLUSERS";
inline constexpr char COMPLETE[] = "COMPLETE";
inline constexpr char MINIMUM[] = "MINIMUM";
inline constexpr char PERSONALIZED[] = "PERSONALIZED";
inline constexpr char GLASS[] = "GLASS";
inline constexpr char MODIFY[] = "MODIFY";
inline constexpr char REPAIR[] = "REPAIR";
inline constexpr char REMOVE[] = "REMOVE";
inline constexpr char DATADIR[] = "DATADIR";
inline constexpr char PRODUCTCODE[] = "PRODUCTCODE";
inline constexpr char REVISIONCODE[] = "REVISIONCODE";
inline constexpr char ROOTDIR[] = "ROOTDIR";
inline constexpr char MAINTENANCE[] = "MAINTENANCE";
inline constexpr char NEWLINE[] = "NEWLINE";
inline constexpr char NEEDSUPGRADE[] = "NEEDSUPGRADE";
inline constexpr char RECOMMENDEDUPGRADE[] = "RECOMMENDEDUPGRADE";
inline constexpr char TITLE[] = "TITLE";
inline constexpr char COMPANY[] = "COMPANY";
inline constexpr char TEMPDIR[] = "TEMPDIR";
inline constexpr char SUPPORTDIR[] = "SUPPORTDIR";
inline constexpr char MSIFILE[] = "MSIFILE";
inline constexpr char LANGUAGE[] = "LANGUAGE";
inline constexpr char ABORTONERROR[] = "ABORTONERROR";
inline constexpr char ABORTEDONERROR[] = "ABORTEDONERROR";
inline constexpr char SAVEDATA[] = "SAVEDATA";

// The engine's settings that the reserved list lacks.
inline constexpr char ZEPH_COMPRESS_INSTALLER_CACHE[] = "ZEPH_COMPRESS_INSTALLER_CACHE";
inline constexpr char ZEPH_DISABLE_ROLLBACK[] = "ZEPH_DISABLE_ROLLBACK";
inline constexpr char ZEPH_DISABLE_VISTA_RESTART_MANAGER[] = "ZEPH_DISABLE_VISTA_RESTART_MANAGER";
inline constexpr char NATIVE_WRITEAHEAD[] = "NATIVE_WRITEAHEAD";

// The engine's internal progress state.
inline constexpr char ZEPH_thProgress[] = "ZEPH_thProgress";
inline constexpr char ZEPH_thMax[] = "ZEPH_thMax";
inline constexpr char ZEPH_thMin[] = "ZEPH_thMin";
inline constexpr char ZEPH_thProgressText[] = "ZEPH_thProgressText";
inline constexpr char ZEPH_thFinished[] = "ZEPH_thFinished";
inline constexpr char ZEPH_thCancelled[] = "ZEPH_thCancelled";
inline constexpr char ZEPH_IsCancelled[] = "ZEPH_IsCancelled";
inline constexpr char ZEPH_LastDelegateTick[] = "ZEPH_LastDelegateTick";
inline constexpr char ZEPH_LastActiveTick[] = "ZEPH_LastActiveTick";

}  // namespace var

// Registry keys and values fixed by Windows, and the engine's own key.
namespace reg {

inline constexpr char kSoftware[] = "SOFTWARE";
inline constexpr char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kProgramFilesDir[] = "ProgramFilesDir";  // a value of kCurrentVersion
inline constexpr char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The uninstall entries, each a key below this one.
inline constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char kUninstallString[] = "UninstallString";
// The reference counts of shared files, one value a file.
inline constexpr char kSharedDlls[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
// The engine's product identities, each a key below this one.
inline constexpr char kIdentCache[] = "SOFTWARE\\Hollberk\\Quorvane\\Ident.Cache\\";
inline constexpr char kOdbcInstallers[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
inline constexpr char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";
// The environment variables: the system's (HKEY_LOCAL_MACHINE) and a user's
// (HKEY_CURRENT_USER) key.
inline constexpr char kSystemEnvironment[] =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr char kUserEnvironment[] = "Environment";
// The engine's digests of the write-ahead records and of the install logs.
inline constexpr char kRecords[] = "SOFTWARE\\Hollberk\\Quorvane\\Records";
inline constexpr char kNativeLogs[] = "SOFTWARE\\Hollberk\\Quorvane\\NativeLogs";

}  // namespace reg

// File names and extensions of what a setup ships and stores.
namespace filename {

inline constexpr char kArchiveLibrary[] = "vro.lib";
inline constexpr char kInstanceFile[] = "instance.dat";  // in the engine's folder and the cache
inline constexpr char kMessageFile[] = "lang.loc";
inline constexpr char kSetupBitmap[] = "setup.bmp";
// In an engine cache whose product is being uninstalled: the cache is left over.
inline constexpr char kUninstallMarker[] = "uninstall.pending";
// The translation files: translations.Map, translations.Original and
// translations.<language>; shared.translations.<language> holds engine messages.
inline constexpr char kTranslationsPrefix[] = "translations.";
inline constexpr char kTranslationsMap[] = "translations.Map";
inline constexpr char kTranslationsOriginal[] = "translations.Original";
inline constexpr char kSharedTranslationsPrefix[] = "shared.translations.";
inline constexpr char kOdbcInstaller[] = "odbccp32.dll";
inline constexpr char kRegsvr32[] = "regsvr32.exe";
inline constexpr char kVersionLibrary[] = "version.dll";
inline constexpr char kDotNetShim[] = "mscoree.dll";
// Extensions beside the package's base name.
inline constexpr char kKeysExtension[] = ".mtx";          // <title>.mtx, the translation keys
inline constexpr char kResourcesExtension[] = ".res";     // the resource archive
inline constexpr char kInstanceDataExtension[] = ".dat";  // the instance data (setup.dat)
inline constexpr char kActionStatesExtension[] = ".par";  // the action states
inline constexpr char kLanguageExtension[] = ".lan";      // the chosen language
inline constexpr char kPinListExtension[] = ".lnk";       // the recorded pin list
inline constexpr char kPackageExtension[] = ".msi";
inline constexpr char kPatchExtension[] = ".msp";

}  // namespace filename

}  // namespace qv
