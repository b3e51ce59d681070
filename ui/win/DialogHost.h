// The dialog host: the dialog forms loaded at start-up (one per "Display Dialog"
// command, keyed by the command's index), their display and hiding, and the
// placement of one page after the other.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DialogBinding.h"
#include "DialogCommands.h"
#include "ImageListPool.h"
#include "PoolTemplate.h"

namespace qv {

class ScriptVariables;

class TDialogHost : public TDialogWindows {
  public:
    // InitDialogHost: the dialogs folder (with its trailing backslash) and the
    // hidden host form.
    TDialogHost(ScriptVariables& vars, std::wstring folder);
    // TeardownDialogHost: every dialog form, then the host form.
    ~TDialogHost() override;

    // Reads the dialog file and its rule file into a new dialog form (windows are
    // created unless the run is silent); throws std::runtime_error with the
    // file's name and the fault. Returns the window (nullptr when silent).
    HWND LoadDialog(const std::string& key, const std::wstring& file);
    TPoolTemplate* FindDialog(const std::string& key);

    void PrepareDialog(const std::string& key) override;
    void ReleaseDialog(const std::string& key) override;
    TDialogOutcome ShowDialog(const std::string& key, bool modal) override;
    void HideDialog(const std::string& name) override;
    void FreezeDrawing(const std::string& key, bool frozen) override;
    void SetDialogWindow(uint64_t handle) override;
    void RefreshProgress(std::string_view text, bool publishCancel, int64_t minimum,
                         int64_t maximum, int64_t position) override;

    TImageListPool& HostForm() { return pool_; }
    TDialogBinding& Binding() { return binding_; }
    // The dialog of the current key (shown and not yet left), nullptr when none.
    TPoolTemplate* CurrentForm();

  private:
    void Display(TPoolTemplate& form);
    void ShowForm(TPoolTemplate& form);
    void Place(TPoolTemplate& form);
    void StorePosition(TPoolTemplate& form, bool left, bool top);

    ScriptVariables& vars_;
    std::wstring folder_;
    TImageListPool pool_;
    TDialogBinding binding_;
    std::vector<std::pair<std::string, std::unique_ptr<TPoolTemplate>>> dialogs_;
    std::string currentKey_;
    TPoolTemplate* current_ = nullptr;
    HWND currentWindow_ = nullptr;
    HWND releasedWindow_ = nullptr;
    bool centreNext_ = true;
    SIZE lastSize_ = {0, 0};
    POINT lastPosition_ = {0, 0};
};

}  // namespace qv
