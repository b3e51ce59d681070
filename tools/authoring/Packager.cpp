#include "Packager.h"

#include <stdexcept>

#include "PeImage.h"

namespace qv {

namespace {

// The bytes after the sections are replaced. A linker symbol table there goes
// too, and the file header stops pointing at it, so the overlay is not taken
// for symbols.
std::string ReplaceOverlay(const std::string& pe, const std::string& overlay, const char* what) {
    auto size = PeStubSize(pe);
    if (!size || *size > pe.size())
        throw std::runtime_error(std::string(what) + " is not a valid PE executable");
    std::string out = pe.substr(0, static_cast<size_t>(*size));
    if (PeSymbolTableOffset(out) >= *size) {
        const size_t header = static_cast<unsigned char>(out[0x3C]) |
                              static_cast<size_t>(static_cast<unsigned char>(out[0x3D])) << 8 |
                              static_cast<size_t>(static_cast<unsigned char>(out[0x3E])) << 16;
        out.replace(header + 12, 8, 8, '\0');  // PointerToSymbolTable, NumberOfSymbols
    }
    return out + overlay;
}

}  // namespace

std::string AttachImageToStub(const std::string& stub, const std::string& image) {
    return ReplaceOverlay(stub, image, "the engine stub");
}

std::string AttachOverlay(const std::string& library, const std::string& overlay) {
    return ReplaceOverlay(library, overlay, "the archive library");
}

}  // namespace qv
