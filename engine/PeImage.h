// Reading the section table of a PE file, without the Windows headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// The offset of the "PE" signature (e_lfanew, four bytes at 0x3C); none when the
// bytes are not a PE image or the signature is not there.
std::optional<uint64_t> PeHeaderOffset(std::string_view headers);

// The stub size of a PE image: the largest PointerToRawData + SizeOfRawData over
// its section headers. The bytes are the start of the file, or the headers of a
// module mapped in memory (the section table has the same layout in both).
// None when the bytes are not a PE image, or its sections end before its
// section table does.
std::optional<uint64_t> PeStubSize(std::string_view headers);

// Where the linker's COFF symbol table starts (PointerToSymbolTable); 0 when the
// image has none or the bytes are not a PE image. A library linked without -s
// keeps its symbols after its sections, where an appended file would be.
uint32_t PeSymbolTableOffset(std::string_view headers);

// The machine field of the COFF header (0x8664 for x64, 0x14C for x86); 0 when
// the bytes are not a PE image.
uint16_t PeMachine(std::string_view headers);

}  // namespace qv
