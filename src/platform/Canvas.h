#pragma once
// Off-screen RGB drawing surfaces: the bitmap and the paint box canvas share one pixel store.

#include <cstdint>
#include <vector>

#include "platform/Control.h"

namespace platform {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Color fill = colors::White);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizing keeps nothing: the new picture is white.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }

    Color Pixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);
    const std::vector<Color>& Pixels() const { return pixels_; }

    Color PenColor() const { return pen_; }
    void SetPenColor(Color color) { pen_ = color; }
    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), the end point itself excluded, and leaves the
    // pen there: consecutive LineTo calls join without drawing a shared point twice.
    void LineTo(int x, int y);
    void FillRect(Rect area, Color color);
    // Copies the same-sized area of another bitmap onto this one.
    void CopyFrom(const Bitmap& source);

    bool operator==(const Bitmap& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
    Color pen_ = colors::Black;
    int penX_ = 0;
    int penY_ = 0;
};

}  // namespace platform
