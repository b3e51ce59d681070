/*
 * Serialises a TScriptImage into the 27 CR LF sections, in the order LoadScriptImage reads them.
 * ImageText builds the output. A single-value section becomes one line. A list section becomes its
 * lines followed by a "$" line that ends it. Any value that cannot be stored aborts the whole
 * write with std::invalid_argument, so no partial text is returned. WriteScriptImage first checks
 * that the per-command sections agree in length, then emits sections 1 to 27 in order.
 */
#include "ScriptImageWriter.h"

namespace qv {

namespace {

class ImageText {
  public:
    void Line(int section, const std::string& text) {
        if (text.find_first_of("\r\n") != std::string::npos)
            Refuse(section, "a value contains a line break: \"" + text + "\"");
        out_ += text;
        out_ += "\r\n";
    }

    void Lines(int section, const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            // A line of exactly "$" would read back as the end of the section, so it is refused
            // here.
            if (l == "$") Refuse(section, "a line is exactly \"$\"");
            Line(section, l);
        }
        out_ += "$\r\n";
    }

    std::string Take() { return std::move(out_); }

    [[noreturn]] static void Refuse(int section, const std::string& why) {
        throw std::invalid_argument("Cannot write section " + std::to_string(section) + " (" +
                                    ScriptImageSectionName(section) + "): " + why);
    }

  private:
    std::string out_;
};

}  // namespace

std::string WriteScriptImage(const TScriptImage& img) {
    const size_t count = img.CommandNames.size();
    if (img.CommandIds.size() != count || img.CommandFlags.size() != count ||
        img.CommandMediaBlocks.size() != count || img.SourceRefs.size() != count)
        ImageText::Refuse(1, "the per-command sections differ in length");

    // Parameters is copied so that its "$" lines can be written as "$WILD_DOLLAR$"; Lines would
    // refuse them as they stand.
    std::vector<std::string> params = img.Parameters.lines();
    for (auto& p : params)
        if (p == "$") p = "$WILD_DOLLAR$";

    ImageText t;
    t.Lines(1, img.CommandNames.lines());
    t.Lines(2, img.CommandIds.lines());
    t.Lines(3, params);
    t.Lines(4, img.CommandFlags.lines());
    t.Line(5, img.ProductCode);
    t.Line(6, img.ProductTitle);
    t.Lines(7, img.PluginCommands);
    t.Line(8, img.Publisher);
    t.Line(9, img.Contact);
    t.Line(10, img.HelpLink);
    t.Line(11, img.UpdateInfoUrl);
    t.Line(12, img.Comments);
    t.Line(13, img.DisplayVersion);
    t.Lines(14, img.MediaBlockPasswords);
    t.Lines(15, img.CommandMediaBlocks.lines());
    t.Line(16, std::to_string(img.BuildKind));
    t.Lines(17, img.ComponentSizes);
    t.Line(18, img.RevisionCode);
    t.Lines(19, img.MediaBlockFiles);
    t.Line(20, img.AskLanguage ? "TRUE" : "FALSE");
    t.Line(21, img.DefaultLanguage);
    t.Lines(22, img.CommandHeaders.lines());
    t.Lines(23, img.CompilerVariables.lines());
    t.Line(24, std::to_string(img.CodePage));
    t.Lines(25, img.SourceRefs.lines());
    t.Line(26, std::to_string(img.NativeProgressTotal));
    t.Lines(27, img.NativeFileManifest);
    return t.Take();
}

}  // namespace qv
