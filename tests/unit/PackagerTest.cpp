// The packager's overlays: the script image after the engine, the engine message
// file after the archive library.
#include <gtest/gtest.h>

#include "Packager.h"
#include "PeImage.h"

namespace qv {
namespace {

void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A PE file whose headers start at the given offset, with one section ending at
// 0x380 past it (0x400 for the usual 0x80), then a linker symbol table.
std::string LibraryWithSymbols(uint32_t header = 0x80) {
    const uint32_t end = header + 0x380;
    std::string b(end, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, header);
    b.replace(header, 4, std::string("PE\0\0", 4));
    b[header + 6] = 1;                         // one section
    Put32(b, header + 12, end);                // symbols after the section
    b[header + 16] = 9;                        // nine symbols
    b[header + 20] = static_cast<char>(0xE0);  // optional header size
    const size_t section = header + 24 + 0xE0;
    Put32(b, section + 16, 0x200);        // 0x200 bytes
    Put32(b, section + 20, end - 0x200);  // ending where the symbols start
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

// The headers' offset is four bytes: one past 16 MiB needs the fourth, and the
// symbol table of those headers is the one cleared, not bytes of the DOS header.
TEST(Packager, OverlayFindsHeadersPastSixteenMegabytes) {
    constexpr uint32_t kHeader = 0x01000080;
    std::string library = LibraryWithSymbols(kHeader);
    library.replace(0x40, 0xC0, 0xC0, 'd');  // a DOS stub
    ASSERT_EQ(PeSymbolTableOffset(library), kHeader + 0x380);
    const std::string packed = AttachOverlay(library, "messages");
    EXPECT_EQ(packed.size(), kHeader + 0x380 + 8);
    EXPECT_EQ(PeSymbolTableOffset(packed), 0u);
    EXPECT_EQ(packed.substr(0, 0x100), library.substr(0, 0x100)) << "the DOS header and stub stay";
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
