#include "Packager.h"

#include <stdexcept>

#include "PeImage.h"

namespace qv {

namespace {

std::string ReplaceOverlay(const std::string& pe, const std::string& overlay, const char* what) {
    auto size = PeStubSize(pe);
    if (!size || *size > pe.size())
        throw std::runtime_error(std::string(what) + " is not a valid PE executable");
    return pe.substr(0, static_cast<size_t>(*size)) + overlay;
}

}  // namespace

std::string AttachImageToStub(const std::string& stub, const std::string& image) {
    return ReplaceOverlay(stub, image, "the engine stub");
}

std::string AttachOverlay(const std::string& library, const std::string& overlay) {
    return ReplaceOverlay(library, overlay, "the archive library");
}

}  // namespace qv
