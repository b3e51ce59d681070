#include "Packager.h"

#include <stdexcept>

#include "PeImage.h"

namespace qv {

std::string AttachImageToStub(const std::string& stub, const std::string& image) {
    auto size = PeStubSize(stub);
    if (!size || *size > stub.size())
        throw std::runtime_error("the engine stub is not a valid PE executable");
    return stub.substr(0, static_cast<size_t>(*size)) + image;
}

}  // namespace qv
