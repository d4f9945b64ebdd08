/*
 * Splits slash-separated paths into name and extension, and derives the sample file filter text
 * and a sample's servo file name.
 */
#include "files/FilePaths.h"

#include "core/MessageTexts.h"

namespace files {

std::string SampleFileFilter() {
    return std::string(core::texts::Filt1) + std::string(core::texts::FilterPatterns);
}

std::string_view FileNamePart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view PathExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot);
}

// Searching the name alone keeps a dot in a folder name from being taken as the extension.
std::string_view NameExtension(std::string_view path) {
    return PathExtension(FileNamePart(path));
}

std::string ServoFileFor(std::string_view samplePath) {
    const std::string_view name = FileNamePart(samplePath);
    const std::string_view folder = samplePath.substr(0, samplePath.size() - name.size());
    // The base ends at the first dot: /s/horn.v2.wav gives /s/horn.srv.
    const std::string_view base = name.substr(0, name.find('.'));
    return std::string(folder) + std::string(base) + ".srv";
}

}  // namespace files
