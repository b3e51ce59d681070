// The space texts of a page: the selected component's description and size, the
// space required, free and remaining on the target's drive.
#include "DialogBinding.h"

#include <stdexcept>

#include "BindingValues.h"
#include "ComponentRegistry.h"
#include "ControlRoles.h"
#include "ControlText.h"
#include "DialogCommands.h"
#include "EngineMessages.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::IsClass;
using win::SetTextIfDifferent;

namespace {

// Returns -1 for an empty target without touching the disk. Otherwise it asks for the free bytes
// of the given folder and throws when that query fails.
int64_t FreeSpaceOf(const std::string& target, const std::string& nearest) {
    if (target.empty()) return -1;
    ULARGE_INTEGER free = {};
    if (!GetDiskFreeSpaceExA(nearest.c_str(), &free, nullptr, nullptr))
        throw std::runtime_error("no free space for " + nearest);
    return static_cast<int64_t>(free.QuadPart);
}

std::string SpaceText(int64_t bytes) {
    return SizeText(bytes, EngineMessage(kMsgBytes), EngineMessage(kMsgKilobytes),
                    EngineMessage(kMsgMegabytes));
}

}  // namespace

void TDialogBinding::RefreshSpaceTexts(TPoolTemplate& form) {
    const TComponentRegistry& registry = Components();
    for (size_t i = 0; i < form.ControlCount(); ++i) {
        const ControlSpec& c = form.Layout().controls[i];
        // Only static texts and glow labels tagged 2 to 6 carry space texts: 2 is the selected
        // component's description, 3 its size, 4 the space required, 5 the free space and 6 the
        // space that remains.
        if (!(IsClass(c, "TStaticText") || IsClass(c, "TGlowLabel")) || c.tag < 2 || c.tag > 6)
            continue;
        std::string text;
        try {
            const std::string target = FoldPathBackslashes(vars_.ExpandText("$TARGETDIR$"));
            // The lambda queries the disk only for tags 5 and 6, and the target is expanded again
            // for each control.
            const auto freeSpace = [&] {
                return FreeSpaceOf(target, NearestExistingFolder(target, IsFolder));
            };
            switch (c.tag) {
                case 2:
                    text = MarkersToLineBreaks(registry.DescriptionOf(form.selectedComponent));
                    break;
                case 3:
                    text = SpaceText(registry.SizeOf(form.selectedComponent));
                    break;
                case 4:
                    text = SpaceText(registry.RequiredSize());
                    break;
                case 5:
                    text = SpaceText(freeSpace());
                    break;
                default:
                    text = SpaceText(RemainingSpace(registry, freeSpace()));
                    break;
            }
        } catch (const std::exception&) {
            // A failed disk query, or any other exception from the registry, blanks the text
            // instead of leaving an old value.
            text.clear();
        }
        SetTextIfDifferent(form.ControlWindow(i), text);
    }
}

}  // namespace qv
