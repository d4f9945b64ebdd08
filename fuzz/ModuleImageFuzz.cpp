// Fuzz target: the module image reader on arbitrary bytes. The first byte picks the mode:
// odd, the rest gets a matching checksum before it is read, so that the fuzzer gets past the
// checksum to the fields behind it. A set the reader takes must be written back byte for byte
// as it was (the format has one spelling of each set), or the reader took something the
// writer cannot have made.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "files/ModuleImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) && bytes.size() >= 4) {
        const auto crc =
            crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(crc >> (8 * i));
    }
    const files::ImageReadResult read = files::DecodeImage(bytes);
    if (read.Error == files::ImageError::None) {
        if (files::EncodeImage(read.Image) != bytes) std::abort();
    } else if (files::ImageErrorText(read).empty()) {
        std::abort();
    }
    return 0;
}
