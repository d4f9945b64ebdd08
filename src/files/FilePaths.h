#pragma once
// Name rules of the sample and servo files.

#include <string>
#include <string_view>

namespace files {

// The filter of the open and save dialogs: one entry for all three sample file kinds.
std::string SampleFileFilter();

// The name without its folder: what follows the last '/'.
std::string_view FileNamePart(std::string_view path);
// From the last '.' of the whole path on, the dot included; empty without a dot. The
// loader takes it from the whole path, so a dot in a folder name makes a strange extension
// that is then refused.
std::string_view PathExtension(std::string_view path);
// From the last '.' of the name part on; empty when the name has no dot.
std::string_view NameExtension(std::string_view path);
// The servo file that belongs to a phase 1 sample file: its name cut before the first dot,
// plus ".srv", in the same folder (bell.loud.wav gives bell.srv).
std::string ServoFileFor(std::string_view samplePath);

}  // namespace files
