// Progress on a page: bars, gauges, the progress text and the captions that
// follow the variables while a worker or the script runs.
#include "DialogBinding.h"

#include <commctrl.h>

#include "BindingValues.h"
#include "ControlRoles.h"
#include "ControlText.h"
#include "DialogCommands.h"
#include "ExternalNames.h"
#include "ImageListPool.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "WindowsVersion.h"
#include "WorkerProgress.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::HasCaptionTemplate;
using win::IsProgressText;
using win::SetTextIfDifferent;

// The timer is killed before the refresh and armed again after it, so a slow refresh cannot let
// ticks pile up and the next tick comes a full interval after this one ends. The "$ZEPH$" text
// makes RefreshProgress take the text and the three numbers from the worker's variables instead of
// these zeros, and nothing is refreshed while the pool is not busy.
void TDialogBinding::Timer(TPoolTemplate& form) {
    KillTimer(form.Window(), kProgressTimer);
    if (pool_.Busy()) RefreshProgress("$ZEPH$", true, 0, 0, 0);
    SetTimer(form.Window(), kProgressTimer, kProgressInterval, nullptr);
}

void TDialogBinding::CaptionRefresh(TPoolTemplate& form, size_t index) {
    const ControlSpec& c = form.Layout().controls[index];
    if (!HasCaptionTemplate(c)) return;
    // The template is stored under the pair of the page's hint and the control's name. With none
    // stored, the caption becomes empty; otherwise the template is expanded against the current
    // variables.
    const std::string* stored = templates_.Find(TTextTemplates::KeyOf(form.hint, c.name));
    SetTextIfDifferent(form.ControlWindow(index), stored ? vars_.ExpandText(*stored) : "");
}

void TDialogBinding::ShowBar(TPoolTemplate& form, size_t index, int64_t minimum, int64_t maximum,
                             int64_t position) {
    HWND w = form.ControlWindow(index);
    // The mode is read from $PROGRESSMODE$ on every call and compared without ASCII case.
    const bool marquee = SameTextAscii(vars_.ExpandText("$PROGRESSMODE$"), "MARQUEE");
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    if (!WindowsVersionAtLeast(5, 1, true)) {
        // Before Windows XP bars have no marquee: the bar steps on every tenth refresh.
        if (!marquee) {
            if (const std::optional<TBarRange> r = BarRangeOf(minimum, maximum, position)) {
                SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(r->minimum),
                             static_cast<LPARAM>(r->maximum));
                SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(r->position), 0);
            }
        } else if (const std::optional<int> step = MarqueeStep(
                       marqueeSteps_, static_cast<int>(SendMessageA(w, PBM_GETRANGE, TRUE, 0)),
                       static_cast<int>(SendMessageA(w, PBM_GETRANGE, FALSE, 0)),
                       static_cast<int>(SendMessageA(w, PBM_GETPOS, 0, 0)))) {
            // MarqueeStep gets the shared marqueeSteps_ counter with the bar's low limit (GETRANGE
            // TRUE), its high limit (GETRANGE FALSE) and its position, and a position is set only
            // when it returns one.
            SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(*step), 0);
        }
        return;
    }
    if (marquee) {
        // The style bit is added and the animation started only on the switch into marquee, so
        // later refreshes leave a running marquee alone.
        if (!(style & PBS_MARQUEE)) {
            SetWindowLongA(w, GWL_STYLE, style | PBS_MARQUEE);
            SendMessageA(w, PBM_SETMARQUEE, TRUE, 100);
        }
        return;
    }
    // Leaving marquee, the animation is stopped before the style bit is cleared, so the bar can
    // show a position again.
    if (style & PBS_MARQUEE) {
        SendMessageA(w, PBM_SETMARQUEE, FALSE, 0);
        SetWindowLongA(w, GWL_STYLE, style & ~PBS_MARQUEE);
    }
    if (const std::optional<TBarRange> r = BarRangeOf(minimum, maximum, position)) {
        SendMessageA(w, PBM_SETRANGE32, static_cast<WPARAM>(r->minimum),
                     static_cast<LPARAM>(r->maximum));
        SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(r->position), 0);
    } else {
        // When BarRangeOf gives no usable range, the position is set to the bar's current upper
        // limit, so the bar shows full.
        SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(SendMessageA(w, PBM_GETRANGE, FALSE, 0)),
                     0);
    }
}

void TDialogBinding::RefreshProgress(std::string_view text, bool publishCancel, int64_t minimum,
                                     int64_t maximum, int64_t position) {
    // The cancel state is published before the silent check, so a silent run still gets
    // ZEPH_thCancelled updated.
    const bool cancelled = IsCancelled(vars_);
    if (publishCancel)
        vars_.SetVariable(var::ZEPH_thCancelled, BoolToText(cancelled), "RefreshProgress");
    if (vars_.Silent()) return;
    std::string shown(text);
    if (shown == "$ZEPH$") {
        const auto number = [&](const char* name) {
            return ParseInt64(vars_.GetVariable(name)).value_or(0);
        };
        shown = vars_.GetVariable(var::ZEPH_thProgressText);
        minimum = number(var::ZEPH_thMin);
        maximum = number(var::ZEPH_thMax);
        position = number(var::ZEPH_thProgress);
    }
    TPoolTemplate* form = current_();
    if (!form || !form->Window()) return;
    // The taskbar entry follows the same position and maximum as the bars and is keyed by the
    // page's window handle as an integer.
    pool_.Taskbar().ShowProgress(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(form->Window())),
                                 position, maximum);
    for (size_t i = 0; i < form->ControlCount(); ++i) {
        const ControlSpec& c = form->Layout().controls[i];
        if (c.name == "cmpFormDesigner") continue;
        HWND w = form->ControlWindow(i);
        switch (c.cls->kind) {
            case ControlKind::ProgressBar:
            case ControlKind::Gauge: {
                const bool bar = c.cls->kind == ControlKind::ProgressBar;
                // Tag 1 marks a bar or gauge that follows the worker's minimum, maximum and
                // position, and tag 100 one that follows a percentage. Any other tag leaves the
                // control as it is.
                if (c.tag == 1) {
                    if (bar)
                        ShowBar(*form, i, minimum, maximum, position);
                    else
                        form->SetGauge(i, minimum, maximum, position);
                } else if (c.tag == 100) {
                    // A percentage read from the Hint variable; text shows the maximum.
                    const int64_t percent =
                        ParseInt64(vars_.ExpandText("$" + c.hint + "$")).value_or(100);
                    // Example: a hint of Pct expands $Pct$. A value of 42 gives range 0 to 100 at
                    // 42, and text that does not parse gives 100. The bar's position is sent only
                    // when it differs.
                    if (bar) {
                        SendMessageA(w, PBM_SETRANGE32, 0, 100);
                        if (SendMessageA(w, PBM_GETPOS, 0, 0) != percent)
                            SendMessageA(w, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
                    } else {
                        form->SetGauge(i, 0, 100, percent);
                    }
                }
                break;
            }
            case ControlKind::Label:
            case ControlKind::Panel:
            case ControlKind::Button:
            case ControlKind::EmptyFrame:
                // Captions that are not the progress text are refilled from their templates, so
                // they follow variables that changed while the worker ran.
                if (IsProgressText(c))
                    SetTextIfDifferent(w, shown);
                else
                    CaptionRefresh(*form, i);
                break;
            default:
                break;
        }
    }
    // Rules run last so they see the texts and positions just set.
    ApplyDialogRules(*form);
}

}  // namespace qv
