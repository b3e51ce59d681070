// Fuzzes the PE stub parsers with arbitrary bytes: the stub size that finds the
// script image after the engine's sections, the symbol table offset and the
// machine field, the split of a setup into stub and image (qvdump), and the
// packager's attaching of an image or overlay to a stub.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ImageDump.h"
#include "Packager.h"
#include "PeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto stub = qv::PeStubSize(bytes);
    const uint32_t symbols = qv::PeSymbolTableOffset(bytes);
    const uint16_t machine = qv::PeMachine(bytes);
    const bool mz = size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    if (!mz && (stub || symbols != 0 || machine != 0)) std::abort();  // not a PE image at all
    const std::string image = qv::ImageBytesOfFile(bytes);
    if (image.size() > bytes.size()) std::abort();
    for (const auto attach : {qv::AttachImageToStub, qv::AttachOverlay}) {
        try {
            const std::string out = attach(bytes, "IMAGE");
            // The result is a PE image of the same stub size with the overlay after it.
            const auto again = qv::PeStubSize(out);
            if (!stub || !again || *again != *stub || out.size() != *stub + 5 ||
                out.compare(out.size() - 5, 5, "IMAGE") != 0)
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
