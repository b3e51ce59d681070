// The write-ahead record: while a run changes the machine, every undo entry is
// written to disk before its change is made, together with what the change
// replaces (a copy of the file, the old registry value or INI entry). A run that
// is killed, crashes or loses power halfway leaves the record behind; the next
// run of the product finds it and takes the changes back first. A rollback of a
// failed install uses the same record, so it puts replaced files and values back.
// The format is described in docs/native-engine.md.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "NativeLog.h"
#include "WriteAheadText.h"

namespace qv {

// "<engine cache><product code>.native.record"; saved copies in "<record>.files\".
std::string WriteAheadRecordPath(const std::string& engineCache, const std::string& productCode);

class TWriteAheadRecord : public TUndoJournal {
  public:
    ~TWriteAheadRecord() override;
    // Where this run's record goes; the file is made at the first change, in a
    // folder made with the engine cache's access list (per machine or per
    // user). An empty path switches the record off.
    void Prepare(const std::string& path, bool perMachine = true);
    bool Active() const { return handle_ != INVALID_HANDLE_VALUE; }
    const std::string& Path() const { return path_; }
    // Why the record could not be used (a folder or record someone else may
    // write, an earlier record that fails its check); empty when it could.
    const std::string& Refusal() const { return refusal_; }

    // An undo entry before its change: first the state it will replace, then the entry.
    void Collected(const TUndoEntry& entry) override;
    void Dropped() override;
    void Replacing(const std::string& path) override { SaveFile(path); }
    // The files and folders that do not exist yet, as "Delete File" and "Delete
    // Folder" steps with a single flush; their entries, when collected one by
    // one later, are then on the disk already.
    void Intend(const std::vector<std::string>& targets, bool files) override;
    // Before a file is replaced or deleted: a copy, restored by a rollback.
    void SaveFile(const std::string& path);
    // Before the engine writes a file of its own (logs, registration): a copy of
    // an existing one, or an entry that deletes a new one.
    void WillWrite(const std::string& path);

    // This run's steps in the order they were recorded (dropped entries left out).
    std::vector<TUndoEntry> Steps() const { return steps_; }
    // The changes stand: the record and its copies go.
    void Commit();
    // After a rollback: the record, its copies and the folders it made go.
    void Discard();

  private:
    bool Open();
    void Append(const std::vector<std::string>& fields, bool flush = true);
    void Write(const std::string& lines, bool flush);
    bool Intended(const TUndoEntry& entry) const;
    void Step(const TUndoEntry& entry);
    void Close();

    std::string path_;
    bool perMachine_ = true;
    std::string refusal_;
    std::string key_;    // the record's secret
    std::string chain_;  // the MAC of the last line written
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool failed_ = false;
    int saved_ = 0;
    std::vector<std::string> createdFolders_;
    std::vector<std::string> savedFiles_;  // lower-case paths already copied this run
    std::vector<TUndoEntry> steps_;
    std::set<std::string> intended_;  // lower-case paths of intended files and folders
};

// The process-wide record of the native engine.
TWriteAheadRecord& WriteAhead();

// An unfinished record left by an earlier run, checked: its folder and file
// must be the engine's own (see UntrustedReason) and every line must carry the
// MAC of the record's secret. Absent when there is none (or no first line).
TRecordRead ReadWriteAheadRecord(const std::string& path);
// Removes a record, its saved copies, its secret and, when empty, the folders it made.
void RemoveWriteAheadRecord(const std::string& path,
                            const std::vector<std::string>& createdFolders);
// A run killed after it made the record's folder and before the record's
// first line was on the disk left no record to read: a record file without its
// first line goes, with its secret, and so does the record's folder when
// nothing is in it. A record that fails its check stays where it is.
void RemoveUnstartedWriteAheadRecord(const std::string& path);

}  // namespace qv
