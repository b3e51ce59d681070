// The text form of an object tree (`object Name: TClass ... end`), as the dialog
// author writes it, and the text that shows a dialog file for inspection.
// docs/forms.md describes the notation.
#pragma once

#include <string>
#include <string_view>

#include "FormStream.h"

namespace qv::forms {

// Throws EFormError "<sourceName>:<line>: <message>" (line from 1) on the first fault.
FormObject ParseFormText(std::string_view text, std::string_view sourceName = "form");

// Writing the text and parsing it again gives an equal tree, value types included:
// a value whose type the plain notation would not give back is written with its
// type named, for example Int32(5) or WString('abc').
std::string WriteFormText(const FormObject& root);

}  // namespace qv::forms
