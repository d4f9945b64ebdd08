#pragma once
// The module's memory kept in a file between runs: the MemorySize flash bytes, then a
// 36-byte trailer holding the slot directory: the 8 bytes "BRIOSIM1", then for each slot
// A1, A2, B1, B2 the 7 bytes of its header as the module sends them (start block 16-bit,
// length 24-bit, flags 16-bit, all big-endian).

#include <string>

#include "sim/Module.h"

namespace sim {

inline constexpr size_t ImageTrailerSize = 8 + SlotCount * 7;

// The memory size an image file was written for; 0 with error set when the file is not
// an image.
uint32_t ImageMemorySize(const std::string& path, std::string& error);
// Replaces the module's flash and directory. The file must be of the module's size.
bool LoadImage(const std::string& path, Module& module, std::string& error);
// Writes a temporary file beside the target, syncs it and renames it over the target, so
// that a crash leaves either the old image or the new one.
bool SaveImage(const std::string& path, const Module& module, std::string& error);

}  // namespace sim
