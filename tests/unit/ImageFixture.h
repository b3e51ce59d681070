// Builds small script images for tests.
#pragma once

#include <string>
#include <vector>

#include "ScriptImage.h"
#include "ScriptImageWriter.h"

namespace qv::test {

struct FixtureCommand {
    std::string name;
    std::vector<std::string> params;
    bool disabled = false;
};

// An image with the given commands: identifiers {00000000-0000-0000-0000-00000000000N},
// one parameter block per command that has parameters, source refs "C:\src\setup.vro*<i>".
inline TScriptImage MakeImage(const std::vector<FixtureCommand>& commands) {
    TScriptImage img;
    img.ProductCode = "{11111111-2222-3333-4444-555555555555}";
    img.ProductTitle = "Fixture";
    img.BuildKind = 1;
    img.CodePage = 1252;
    for (size_t i = 0; i < commands.size(); ++i) {
        char id[48];
        std::snprintf(id, sizeof id, "{00000000-0000-0000-0000-%012llu}",
                      static_cast<unsigned long long>(i % 1000000000000u));
        img.CommandNames.Add(commands[i].name);
        img.CommandIds.Add(id);
        img.CommandFlags.Add(commands[i].disabled ? "C" : "");
        img.CommandMediaBlocks.Add("");
        img.SourceRefs.Add("C:\\src\\setup.vro*" + std::to_string(i));
        if (!commands[i].params.empty()) {
            img.Parameters.Add(id);
            for (const auto& p : commands[i].params) img.Parameters.Add(p);
        }
    }
    img.ScriptTitle = img.ProductTitle;
    return img;
}

// Writes and reads back, as the engine sees the image.
inline TScriptImage RoundTrip(const TScriptImage& img) {
    return LoadScriptImage(WriteScriptImage(img));
}

// A tiny PE file: DOS header, PE signature, file header, optional header and two sections.
inline std::string MakePe(uint32_t raw1, uint32_t size1, uint32_t raw2, uint32_t size2) {
    std::string b(0x200, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0x3C, 0x80);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    b[0x80 + 6] = 2;      // sections
    b[0x80 + 20] = 0xE0;  // optional header size
    const size_t table = 0x80 + 24 + 0xE0;
    put32(table + 16, size1);
    put32(table + 20, raw1);
    put32(table + 40 + 16, size2);
    put32(table + 40 + 20, raw2);
    return b;
}

}  // namespace qv::test
