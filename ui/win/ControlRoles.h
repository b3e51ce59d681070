// The roles of a page's controls by class and tag, as the binding treats them.
#pragma once

#include <string_view>

#include "DialogLayout.h"

namespace qv::win {

bool IsClass(const forms::ControlSpec& c, std::string_view name);
// Controls whose clicks navigate. A glow label only when its file names the handler.
bool IsClickable(const forms::ControlSpec& c);
// Classes with a caption that templates and progress refreshes keep current.
bool HasCaptionTemplate(const forms::ControlSpec& c);
// A static text or glow label with Tag 1: it shows the progress text.
bool IsProgressText(const forms::ControlSpec& c);
// The change handler of a folder or drive control that a command notification reaches.
const char* FolderHandlerName(const forms::ControlSpec& c);

}  // namespace qv::win
