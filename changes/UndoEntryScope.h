// The undo entry of one change: collected in the native log before the change
// is made (so that the write-ahead record hears of it first), and dropped again
// when the scope ends without Keep, that is when the change failed or was
// skipped. An entry must be the newest one while it is held: a nested change
// that collects its own comes before Collect or after Keep.
#pragma once

#include <exception>
#include <utility>

#include "NativeLog.h"

namespace qv {

class TUndoEntryScope {
  public:
    TUndoEntryScope() = default;
    explicit TUndoEntryScope(TUndoEntry entry) { Collect(std::move(entry)); }
    // An exception that leaves the change keeps its entry: whether the change
    // was made is not known, and undoing it is the safer way.
    ~TUndoEntryScope() {
        if (std::uncaught_exceptions() == exceptions_) Drop();
    }
    TUndoEntryScope(const TUndoEntryScope&) = delete;
    TUndoEntryScope& operator=(const TUndoEntryScope&) = delete;

    // Collects the entry, dropping one held before.
    void Collect(TUndoEntry entry) {
        Drop();
        NativeLog().Collect(std::move(entry));
        held_ = true;
    }
    void Drop() {
        if (held_) NativeLog().DropLast();
        held_ = false;
    }
    // The change stands: the entry stays in the log.
    void Keep() { held_ = false; }
    bool Held() const { return held_; }

  private:
    bool held_ = false;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace qv
