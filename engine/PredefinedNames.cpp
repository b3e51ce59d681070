/*
 * Holds two fixed arrays of name constants and hands each out as a span over static storage, so
 * the spans stay valid for the whole run. IsPredefinedName scans both arrays linearly, comparing
 * A-Z in any case.
 */
#include "PredefinedNames.h"

#include <initializer_list>

#include "ExternalNames.h"
#include "TextUtil.h"

namespace qv {

namespace {

// Entries are handed out in this order, which is the order the block check declares them in, so
// inserting or moving one changes that order.
const char* const kReservedNames[] = {
    var::ZEPH_TIMEOUT,
    var::GPOPATH,
    var::SETUPPATH,
    var::NATIVE_ENGINE,
    var::NATIVE_OLDLOG,
    var::NATIVE_LOGGING,
    var::NATIVE_ROLLBACK,
    var::NATIVE_ERROR,
    var::NATIVE_OVERWRITE,
    var::NATIVE_OVERWRITE_OLDER,
    var::NATIVE_PROGRESS,
    var::DELAYUNTIL_APPLYCHANGES,
    var::ZEPH_COMPRESSCACHE,
    var::ZEPH_DISABLEROLLBACK,
    var::ZEPH_DISABLEVISTARESTARTMANAGER,
    var::IISHOST,
    var::OVERRIDECACHE,
    var::ZEPHLOGO,
    var::TIME,
    var::DATE,
    var::NEWINSTANCE,
    var::SELECTED,
    var::WINDOWHANDLE,
    var::EXEDIR,
    var::EXEFILE,
    var::UNINSTALLLINK,
    var::ENGINECACHE,
    var::COPYWEBLOCK,
    var::ABORT,
    var::SILENT,
    var::LOGGED,
    var::CMDLINE,
    var::REBOOTNOW,
    var::SFXPATH,
    var::SFXFILE,
    var::LASTERROR,
    var::PROGRESSMODE,
    var::CUSTOM_TASKBAR_PROGRESS_ENABLED,
    var::CUSTOM_TASKBAR_PROGRESS_PERCENT,
    var::CUSTOM_TASKBAR_PROGRESS_MAX,
    var::PROGRESSTEXT,
    var::PROGRESS,
    var::LICENSE,
    var::USERNAME,
    var::USERCOMPANY,
    var::REBOOTCOMPUTER,
    var::RUNAPP,
    var::WIZARD,
    var::VERSION,
    var::TARGETDIR,
    var::STARTMENU,
    var::ADVERTISE,
    var::ALLUSERS,
    var::COMPLETE,
    var::MINIMUM,
    var::PERSONALIZED,
    var::GLASS,
    var::MODIFY,
    var::REPAIR,
    var::REMOVE,
    var::DATADIR,
    var::PRODUCTCODE,
    var::REVISIONCODE,
    var::ROOTDIR,
    var::MAINTENANCE,
    var::NEWLINE,
    var::NEEDSUPGRADE,
    var::RECOMMENDEDUPGRADE,
    var::TITLE,
    var::COMPANY,
    var::TEMPDIR,
    var::SUPPORTDIR,
    var::MSIFILE,
    var::LANGUAGE,
    var::ABORTONERROR,
    var::ABORTEDONERROR,
    var::SAVEDATA,
};

// A name placed here is recognised by IsPredefinedName but is not part of the list
// ReservedVariableNames hands out.
const char* const kMoreNames[] = {
    var::ZEPH_COMPRESS_INSTALLER_CACHE,
    var::ZEPH_DISABLE_ROLLBACK,
    var::ZEPH_DISABLE_VISTA_RESTART_MANAGER,
    var::ZEPH_thProgress,
    var::ZEPH_thMax,
    var::ZEPH_thMin,
    var::ZEPH_thProgressText,
    var::ZEPH_thFinished,
    var::ZEPH_thCancelled,
    var::ZEPH_IsCancelled,
    var::ZEPH_LastDelegateTick,
    var::ZEPH_LastActiveTick,
};

}  // namespace

std::span<const char* const> ReservedVariableNames() {
    // The array converts to a span of its full length; no copy is made.
    return kReservedNames;
}

std::span<const char* const> MorePredefinedNames() {
    return kMoreNames;
}

// Nothing is hashed, so each call compares against every entry until a match; a name on both lists
// simply answers true at its first match.
bool IsPredefinedName(std::string_view name) {
    for (const auto list : {ReservedVariableNames(), MorePredefinedNames()})
        for (const char* known : list)
            if (SameTextAscii(name, known)) return true;
    return false;
}

}  // namespace qv
