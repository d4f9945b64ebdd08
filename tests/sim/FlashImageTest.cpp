/*
 * Saves a small module's flash and slot directory to an image file and loads them back, in a fresh
 * temporary folder for each test. A saved image holds the flash followed by a fixed trailer, so
 * its file size is the memory size plus ImageTrailerSize, and ImageMemorySize reads the memory
 * size back from it. LoadImage refuses an image made for a module of another memory size and names
 * that size in its error, and ImageMemorySize and LoadImage refuse files that are junk or missing.
 */
#include "sim/FlashImage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sim {
namespace {

namespace fs = std::filesystem;

class FlashImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and
        // afterwards holds the new folder's name.
        char pattern[] = "/tmp/sim-image-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A 2048-byte memory in 256-byte pages keeps the image small; the other settings keep their
// defaults.
ModuleConfig Small() {
    ModuleConfig config;
    config.MemorySize = 2048;
    config.PageSize = 256;
    return config;
}

TEST_F(FlashImageTest, KeepsFlashAndDirectoryBetweenRuns) {
    Module written(Small());
    for (size_t i = 0; i < written.Flash().size(); ++i)
        written.Flash()[i] = uint8_t(i * 7);
    written.Directory()[0] = {0x0001, 0x0203, 0x0405};
    // All-ones values fill each field to its full width, so a field that lost its top bytes on the
    // way through the file would show up.
    written.Directory()[3] = {0xFFFF, 0xFFFFFF, 0xFF1F};
    const std::string path = (dir_ / "flash.img").string();
    std::string error;
    ASSERT_TRUE(SaveImage(path, written, error)) << error;
    EXPECT_EQ(fs::file_size(path), 2048u + ImageTrailerSize);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
        << "no temporary file left beside it";

    EXPECT_EQ(ImageMemorySize(path, error), 2048u);
    Module read(Small());
    ASSERT_TRUE(LoadImage(path, read, error)) << error;
    EXPECT_EQ(read.Flash(), written.Flash());
    EXPECT_EQ(read.Directory(), written.Directory());
}

TEST_F(FlashImageTest, RefusesFilesThatAreNoImageOfThisModule) {
    Module small(Small());
    const std::string path = (dir_ / "flash.img").string();
    std::string error;
    ASSERT_TRUE(SaveImage(path, small, error));

    // The default module has 1 MiB of memory, so the 2048-byte image cannot be its image.
    Module bigger;  // 1 MiB
    EXPECT_FALSE(LoadImage(path, bigger, error));
    EXPECT_NE(error.find("2048"), std::string::npos) << error;

    const std::string junk = (dir_ / "junk").string();
    std::ofstream(junk) << std::string(4096, 'x');
    error.clear();
    EXPECT_EQ(ImageMemorySize(junk, error), 0u);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(LoadImage((dir_ / "missing").string(), small, error));
}

}  // namespace
}  // namespace sim
