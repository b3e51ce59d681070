// The shell verbs of a file type ("Create File Type"): each verb's name, the
// command line Windows starts for it, and its DDE fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TFileTypeVerb {
    std::string verb;
    std::string command;
    // DDE command, application and topic, as many as were given.
    std::vector<std::string> dde;
};

// The verbs parameter is either a comma list whose items are comma lists (verb,
// arguments, DDE command, DDE application, DDE topic), or, when it holds a ";"
// outside double quotes, those items separated by ";" with their fields
// separated by "," only, blanks kept ("open; print,/p %1"). An empty parameter
// gives the verb "open". The command is the double-quoted program, a blank and
// the arguments; arguments left empty pass the document ("%1" in double quotes)
// unless the verb has a DDE command, which hands the document over itself, and a
// %1 not in double quotes gets them, so a path with blanks stays one argument.
std::vector<TFileTypeVerb> FileTypeVerbs(std::string_view verbs, std::string_view program);

// The arguments with every %1 that no double quotes enclose put in them.
std::string QuotedDocumentArguments(std::string_view arguments);

}  // namespace qv
