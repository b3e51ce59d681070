// The packager's overlays: the script image after the engine, the engine message
// file after the archive library.
#include <gtest/gtest.h>

#include "Packager.h"
#include "PeImage.h"

namespace qv {
namespace {

// A PE file with one section ending at 0x400, then a linker symbol table.
std::string LibraryWithSymbols() {
    std::string b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = static_cast<char>(0x80);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    b[0x80 + 6] = 1;                         // one section
    b[0x80 + 13] = 0x04;                     // symbols at 0x400
    b[0x80 + 16] = 9;                        // nine symbols
    b[0x80 + 20] = static_cast<char>(0xE0);  // optional header size
    const size_t section = 0x80 + 24 + 0xE0;
    b[section + 17] = 0x02;  // 0x200 bytes
    b[section + 21] = 0x02;  // at 0x200
    return b + std::string(0x90, 's');
}

TEST(Packager, OverlayReplacesTheSymbolTable) {
    const std::string library = LibraryWithSymbols();
    ASSERT_EQ(PeStubSize(library), 0x400u);
    ASSERT_EQ(PeSymbolTableOffset(library), 0x400u);
    const std::string packed = AttachOverlay(library, "messages");
    EXPECT_EQ(packed.size(), 0x400u + 8);
    EXPECT_EQ(packed.substr(0x400), "messages");
    EXPECT_EQ(PeSymbolTableOffset(packed), 0u);
    EXPECT_EQ(packed.substr(0x80 + 16, 4), std::string(4, '\0')) << "no symbol count either";
    EXPECT_EQ(AttachOverlay(packed, "").size(), 0x400u);
    EXPECT_THROW(AttachOverlay("not a library", "x"), std::runtime_error);
    std::string noSections = LibraryWithSymbols();
    noSections[0x80 + 6] = 0;  // a stub size of 0: nothing of the stub would stay
    EXPECT_THROW(AttachOverlay(noSections, "x"), std::runtime_error);
    EXPECT_THROW(AttachImageToStub(noSections, "x"), std::runtime_error);
}

TEST(Packager, MachineOfAnImage) {
    std::string library = LibraryWithSymbols();
    EXPECT_EQ(PeMachine(library), 0u) << "no machine field set";
    library[0x80 + 4] = 0x64;
    library[0x80 + 5] = static_cast<char>(0x86);
    EXPECT_EQ(PeMachine(library), 0x8664u);
    EXPECT_EQ(PeMachine("MZ but nothing more"), 0u);
}

}  // namespace
}  // namespace qv
