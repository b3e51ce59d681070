#include "PredefinedNames.h"

#include <initializer_list>

#include "TextUtil.h"

namespace qv {

namespace {

const char* const kReservedNames[] = {
    "ZEPH_TIMEOUT",
    "GPOPATH",
    "SETUPPATH",
    "NATIVE_ENGINE",
    "NATIVE_OLDLOG",
    "NATIVE_LOGGING",
    "NATIVE_ROLLBACK",
    "NATIVE_ERROR",
    "NATIVE_OVERWRITE",
    "NATIVE_OVERWRITE_OLDER",
    "NATIVE_PROGRESS",
    "DELAYUNTIL_APPLYCHANGES",
    "ZEPH_COMPRESSCACHE",
    "ZEPH_DISABLEROLLBACK",
    "ZEPH_DISABLEVISTARESTARTMANAGER",
    "IISHOST",
    "OVERRIDECACHE",
    "ZEPHLOGO",
    "TIME",
    "DATE",
    "NEWINSTANCE",
    "SELECTED",
    "WINDOWHANDLE",
    "EXEDIR",
    "EXEFILE",
    "UNINSTALLLINK",
    "ENGINECACHE",
    "COPYWEBLOCK",
    "ABORT",
    "SILENT",
    "LOGGED",
    "CMDLINE",
    "REBOOTNOW",
    "SFXPATH",
    "SFXFILE",
    "LASTERROR",
    "PROGRESSMODE",
    "CUSTOM_TASKBAR_PROGRESS_ENABLED",
    "CUSTOM_TASKBAR_PROGRESS_PERCENT",
    "CUSTOM_TASKBAR_PROGRESS_MAX",
    "PROGRESSTEXT",
    "PROGRESS",
    "LICENSE",
    "USERNAME",
    "USERCOMPANY",
    "REBOOTCOMPUTER",
    "RUNAPP",
    "WIZARD",
    "VERSION",
    "TARGETDIR",
    "STARTMENU",
    "ADVERTISE",
    "ALLUSERS",
    "COMPLETE",
    "MINIMUM",
    "PERSONALIZED",
    "GLASS",
    "MODIFY",
    "REPAIR",
    "REMOVE",
    "DATADIR",
    "PRODUCTCODE",
    "REVISIONCODE",
    "ROOTDIR",
    "MAINTENANCE",
    "NEWLINE",
    "NEEDSUPGRADE",
    "RECOMMENDEDUPGRADE",
    "TITLE",
    "COMPANY",
    "TEMPDIR",
    "SUPPORTDIR",
    "MSIFILE",
    "LANGUAGE",
    "ABORTONERROR",
    "ABORTEDONERROR",
    "SAVEDATA",
};

const char* const kMoreNames[] = {
    "ZEPH_COMPRESS_INSTALLER_CACHE",
    "ZEPH_DISABLE_ROLLBACK",
    "ZEPH_DISABLE_VISTA_RESTART_MANAGER",
    "ZEPH_THPROGRESS",
    "ZEPH_THMAX",
    "ZEPH_THMIN",
    "ZEPH_THPROGRESSTEXT",
    "ZEPH_THFINISHED",
    "ZEPH_THCANCELLED",
    "ZEPH_ISCANCELLED",
    "ZEPH_LASTDELEGATETICK",
    "ZEPH_LASTACTIVETICK",
};

}  // namespace

std::span<const char* const> ReservedVariableNames() {
    return kReservedNames;
}

std::span<const char* const> MorePredefinedNames() {
    return kMoreNames;
}

bool IsPredefinedName(std::string_view name) {
    for (const auto list : {ReservedVariableNames(), MorePredefinedNames()})
        for (const char* known : list)
            if (SameTextAscii(name, known)) return true;
    return false;
}

}  // namespace qv
