// The binding of a dialog form's controls to script variables: PrepareDialog
// loads their texts and values (Hint, Tag and Name conventions), the handlers
// write each change back, keep dependent controls in step (space texts, mirror
// edits, folder edits) and evaluate the dialog's rules; clickable controls
// navigate. RefreshProgress shows the progress of workers and of the script.
// One file a concept: DialogBinding.cpp prepares and reads the controls;
// DialogBindingProgress, -Components, -License, -Rules and -Space the rest.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "PoolTemplate.h"
#include "TextTemplates.h"

namespace qv {

class ScriptVariables;
class TImageListPool;

class TDialogBinding : public TFormEvents {
  public:
    using Translator =
        std::function<std::optional<std::string>(std::string_view key, std::string_view control)>;
    using CurrentForm = std::function<TPoolTemplate*()>;

    // folder: the dialogs folder (content files), with its trailing backslash.
    TDialogBinding(ScriptVariables& vars, TImageListPool& pool, std::string folder,
                   CurrentForm current);

    // Translation of dialog texts while a language is active (none: no translations).
    void SetTranslator(Translator translate) { translate_ = std::move(translate); }

    void PrepareDialog(TPoolTemplate& form);
    void ReleaseDialog(TPoolTemplate& form);
    // The TARGETDIR snapshot and its tail, taken when a dialog is shown.
    void TakeTargetSnapshot();
    void RefreshProgress(std::string_view text, bool publishCancel, int64_t minimum,
                         int64_t maximum, int64_t position);

    void RefreshSpaceTexts(TPoolTemplate& form);
    void SyncMirrorControls(TPoolTemplate& form);
    void SetFolderEdits(TPoolTemplate& form, const std::string& folder);
    void SetFolderVariable(TPoolTemplate& form, const std::string& folder, const std::string& name);
    std::optional<std::string> BrowseForFolder(HWND owner);
    void ApplyDialogRules(TPoolTemplate& form);

    // TFormEvents
    void Command(TPoolTemplate& form, size_t index, int code) override;
    LRESULT Notify(TPoolTemplate& form, size_t index, NMHDR* header) override;
    void Scroll(TPoolTemplate& form, size_t index) override;
    void Timer(TPoolTemplate& form) override;

  private:
    // The suppression flag set for a scope and put back afterwards.
    class Suppress {
      public:
        explicit Suppress(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
        ~Suppress() { flag_ = saved_; }
        Suppress(const Suppress&) = delete;
        Suppress& operator=(const Suppress&) = delete;

      private:
        bool& flag_;
        bool saved_;
    };

    void PrepareControl(TPoolTemplate& form, size_t index, const std::string& nearest);
    std::string TextRule(TPoolTemplate& form, size_t index, std::string_view current);
    void PrepareEdit(TPoolTemplate& form, size_t index);
    void PrepareMultiLine(TPoolTemplate& form, size_t index);
    void PrepareItems(TPoolTemplate& form, size_t index);
    void PrepareComponentTree(TPoolTemplate& form, size_t index);
    void ExpandNodeTexts(HWND tree);
    void PrepareFolderControl(TPoolTemplate& form, size_t index,
                              const std::optional<std::string>& value, const std::string& nearest);
    void FolderChanged(TPoolTemplate& form, size_t index, const std::string& value,
                       const std::string& folder, const char* origin);
    void LoadContent(TPoolTemplate& form, size_t index);
    void WrapLicenseViewer(TPoolTemplate& form, size_t index);
    void FitMemoScrollBars(TPoolTemplate& form, size_t index, bool wordWrap);
    void MarkShortLicenseRead(TPoolTemplate& form, size_t index);
    static LRESULT CALLBACK LicenseViewerProc(HWND, UINT, WPARAM, LPARAM);
    // Puts back the window procedure a license viewer wrapped; false when none.
    static bool UnwrapLicenseViewer(HWND w);
    static bool IsFolder(const std::string& path);

    void Clicked(TPoolTemplate& form, size_t index);
    void ValueChanged(TPoolTemplate& form, size_t index, int code);
    void AutoAdvance(TPoolTemplate& form, size_t index);
    void CheckListChanged(TPoolTemplate& form, size_t index, const NMLISTVIEW& change);
    void TreeChanged(TPoolTemplate& form, size_t index, HTREEITEM node);
    void ComponentMenu(TPoolTemplate& form, size_t index, bool byKey);
    void CaptionRefresh(TPoolTemplate& form, size_t index);
    void ShowBar(TPoolTemplate& form, size_t index, int64_t minimum, int64_t maximum,
                 int64_t position);

    ScriptVariables& vars_;
    TImageListPool& pool_;
    std::string folder_;
    CurrentForm current_;
    Translator translate_;
    TTextTemplates templates_;
    bool suppress_ = false;
    bool filling_ = false;  // list contents and ticks set by the binding itself
    std::string target_, targetTail_;
    int marqueeSteps_ = 0;  // refreshes of marquee bars on systems without the marquee style
};

}  // namespace qv
