/*
 * Implements the bitmap as a row-major colour vector of width times height, indexed y * width + x;
 * every pixel access and fill clips to that area, so coordinates outside it are ignored rather
 * than written.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

Bitmap::Bitmap(int width, int height, Color fill) {
    SetSize(width, height);
    FillRect({0, 0, width, height}, fill);
}

void Bitmap::SetSize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Negative sizes become 0, leaving an empty store.
    pixels_.assign(static_cast<std::size_t>(width_) * height_, colors::White);
}

Color Bitmap::Pixel(int x, int y) const {
    // Reads outside the bitmap return white, the colour of an unpainted pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return colors::White;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Bitmap::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
}

void Bitmap::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Bitmap::LineTo(int x, int y) {
    // Bresenham from the pen to (x, y), without the last point.
    int x0 = penX_, y0 = penY_;
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    // From (0,0) to (3,1) this sets (0,0), (1,0) and (2,1); a line to the pen's own position sets
    // nothing.
    while (x0 != x || y0 != y) {
        SetPixel(x0, y0, pen_);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    penX_ = x;
    penY_ = y;
}

void Bitmap::FillRect(Rect area, Color color) {
    const int x0 = std::max(0, area.Left), y0 = std::max(0, area.Top);
    // Right and bottom edges are clamped, so a rectangle overhanging the bitmap fills only its
    // inside part; when y0 >= y1 the row loop does not run.
    const int x1 = std::min(width_, area.Left + area.Width);
    const int y1 = std::min(height_, area.Top + area.Height);
    // An area that lies wholly outside (or has no width) leaves nothing to fill; without
    // this the row range would run backwards past the end of the pixel store.
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                  pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x1, color);
}

void Bitmap::CopyFrom(const Bitmap& source) {
    // Only the top-left overlap is copied, row by row, since the two bitmaps may have different
    // row widths.
    const int w = std::min(width_, source.width_), h = std::min(height_, source.height_);
    for (int y = 0; y < h; ++y)
        std::copy_n(source.pixels_.begin() + static_cast<std::ptrdiff_t>(y) * source.width_, w,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_);
}

}  // namespace platform
