// Where the engine keeps what proves that its own files are its own, out of
// reach of other accounts:
// - the secret of a write-ahead record: a random key under
//   "SOFTWARE\Hollberk\Quorvane\Records" (value: the record's path in lower
//   case), a key that only SYSTEM and the administrators (for a run without
//   administrator rights: that user) may read or write. It lives exactly as
//   long as the record.
// - the digest of an install log: a value (named by the log base in lower
//   case) of "SOFTWARE\Hollberk\Quorvane\NativeLogs", which only the account
//   that installed may write (under HKEY_LOCAL_MACHINE: the administrators); it
//   lives as long as the log's files.
// An elevated run keeps the secrets under HKEY_LOCAL_MACHINE, any other run
// under HKEY_CURRENT_USER, and reads them back only from there: the user's own
// hive is writable by that user's programs without elevation. The digests go
// where the registration goes (RegistrationRoot).
#pragma once

#include <windows.h>

#include <string>

#include "NativeLog.h"

namespace qv {

class ScriptVariables;
class TScriptRun;

// A stored file the engine will not use: the line goes into the setup log
// (and, in an interactive run, an error box shows it), and the run ends with
// exit code 1603 before anything is carried out.
void RefuseStoredFile(TScriptRun& run, const std::string& line);

// Where the registration of the run's product goes: HKEY_LOCAL_MACHINE when
// ALLUSERS is true, else HKEY_CURRENT_USER.
HKEY RegistrationRoot(const ScriptVariables& vars);

// The root that this process keeps the secrets of its records under.
HKEY IntegrityRoot();

// A fresh random key for a record, stored before the record is written; empty
// when it cannot be stored (the record then stays off).
std::string CreateRecordKey(const std::string& recordPath);
// The stored key of a record; empty when there is none.
std::string RecordKey(const std::string& recordPath);
// With the record: the key goes, and the Records key when it is empty.
void RemoveRecordKey(const std::string& recordPath);

// The digest that the engine stored for a log base; empty when none.
std::string StoredNativeLogDigest(HKEY root, const std::string& base);
// Stores the digest of the log's four files as they are now (recorded in the
// write-ahead record first, so that a rollback puts the old one back).
void StoreNativeLogDigest(HKEY root, const std::string& base);
// With the log's files: the digest goes, and its key when it is empty.
void RemoveNativeLogDigest(HKEY root, const std::string& base);

// The install log at a base as an uninstall may carry it out: whole (see
// ParseNativeLog), matching the digest the engine stored when it wrote it, and
// in a place nobody else may write (the folder and the four files). A log of an
// older engine (files, but no digest) is refused too: nothing proves that this
// engine wrote it. No files and no digest: an empty log.
TNativeLogRead ReadCheckedNativeLog(HKEY root, const std::string& base);

// Appends the pending entries of the native log to the log at the base and
// renews the log's digest (recorded in the write-ahead record first) when the
// log was whole before; a log that was not keeps its old digest, so that an
// append never makes a changed log pass, and the setup log says so.
void FlushCheckedNativeLog(TScriptRun& run, const std::string& base);

}  // namespace qv
