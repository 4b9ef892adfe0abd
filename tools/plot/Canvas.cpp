/*
 * Paints rectangles, lines and text into a buffer of RGB bytes and saves it as a PNG. All painting
 * ends in blend, which clips to the image and mixes a colour in by its coverage: a polyline
 * collects coverage in a mask first, while glyphs bring theirs from FreeType. Drawing is
 * immediate, so later calls cover earlier ones. The font is loaded once in the constructor; if
 * that fails, text has no width and draws nothing, and the rest still works.
 */
#include "Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#ifndef KORVA_PLOT_FONT
#define KORVA_PLOT_FONT "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
#endif

namespace korva::plot {

struct Canvas::FontState {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, because closing the library also frees the faces still open in it.
    // Handles left null by a failed load are skipped.
    ~FontState()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Canvas::Canvas(int width, int height, Colour background)
    : w(width), h(height), pixels(static_cast<std::size_t>(width) * height * 3), font(std::make_unique<FontState>())
{
    fillRect(0, 0, width, height, background);
    // The face is opened only once the library has started. On failure the null face is what
    // hasFont looks for; the FontState itself stays, so that hasFont can read it.
    if (FT_Init_FreeType(&font->library) != 0 || FT_New_Face(font->library, KORVA_PLOT_FONT, 0, &font->face) != 0) {
        std::fprintf(stderr, "plot: cannot load the font %s; drawing without text\n", KORVA_PLOT_FONT);
        font->face = nullptr;
    }
}

// Defaulted here rather than in the header because unique_ptr needs the complete FontState to
// delete it. A canvas that was moved from has lost its font state, so only destroy it or assign to
// it.
Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

bool Canvas::hasFont() const
{
    return font->face != nullptr;
}

// Callers may pass positions outside the image; they are ignored. Coverage 0.25 of a channel value
// 40 over 255 gives 255 - 53.75 = 201.25, stored as 201.
void Canvas::blend(int x, int y, Colour colour, double coverage)
{
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0.0) return;
    coverage = std::min(coverage, 1.0);
    auto* pixel = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
    const std::uint8_t channels[] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(std::lround(pixel[c] + (channels[c] - pixel[c]) * coverage));
}

// x1 and y1 are exclusive: (0, 0, 3, 2) fills six pixels. Corners in reversed order fill nothing.
void Canvas::fillRect(int x0, int y0, int x1, int y1, Colour colour)
{
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) blend(x, y, colour, 1.0);
}

void Canvas::accumulateLine(std::vector<float>& mask, double x0, double y0, double x1, double y1, double thickness) const
{
    // Coverage from the distance of each pixel centre to the segment.
    const double radius = 0.5 * thickness;
    // The box reaches a pixel beyond the radius on each side, and coverage ends at half a pixel,
    // so no soft edge is cut off.
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - radius - 1));
    const int right = static_cast<int>(std::ceil(std::max(x0, x1) + radius + 1));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - radius - 1));
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + radius + 1));
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    for (int y = std::max(0, top); y <= std::min(h - 1, bottom); ++y) {
        for (int x = std::max(0, left); x <= std::min(w - 1, right); ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // The nearest point is clamped to the segment, which gives round ends. A segment of
            // zero length would divide by zero, so it becomes a dot.
            const double t = length2 > 0.0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
            const double distance = std::hypot(px - t * dx, py - t * dy);
            auto& cell = mask[static_cast<std::size_t>(y) * w + x];
            // Coverage falls from 1 to 0 over one pixel at the edge: with thickness 2, a distance
            // of 0.5 gives 1, 1.2 gives 0.3 and 1.5 gives 0. Taking the maximum keeps overlapping
            // segments from adding up at a joint.
            cell = std::max(cell, static_cast<float>(std::clamp(radius + 0.5 - distance, 0.0, 1.0)));
        }
    }
}

void Canvas::line(double x0, double y0, double x1, double y1, double thickness, Colour colour)
{
    polyline({x0, y0, x1, y1}, thickness, colour);
}

void Canvas::polyline(const std::vector<double>& points, double thickness, Colour colour)
{
    // One coverage mask for the whole line, so that joints are not painted twice.
    std::vector<float> mask(static_cast<std::size_t>(w) * h, 0.0f);
    // Each step moves one point on, so six numbers give two segments. Fewer than four draw
    // nothing, and an odd number at the end is ignored.
    for (std::size_t i = 0; i + 3 < points.size(); i += 2)
        accumulateLine(mask, points[i], points[i + 1], points[i + 2], points[i + 3], thickness);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const float coverage = mask[static_cast<std::size_t>(y) * w + x]; coverage > 0.0f) blend(x, y, colour, coverage);
}

double Canvas::textWidth(const std::string& text, int pixelSize)
{
    if (!hasFont()) return 0.0;
    FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixelSize));
    double advance = 0.0;
    for (unsigned char c : text) {
        // FreeType counts advances in 64ths of a pixel, so 704 is 11 pixels. A glyph that fails to
        // load adds nothing, just as text skips it.
        if (FT_Load_Char(font->face, c, FT_LOAD_DEFAULT) == 0) advance += font->face->glyph->advance.x / 64.0;
    }
    return advance;
}

void Canvas::text(double x, double y, const std::string& text, int pixelSize, Colour colour, Align align)
{
    if (!hasFont()) return;
    // Text 60 pixels wide at x = 100 starts at 70 when centred and at 40 when right-aligned.
    if (align != Align::Left) x -= textWidth(text, pixelSize) * (align == Align::Centre ? 0.5 : 1.0);
    // The face keeps the size of the last call, and left-aligned text has not gone through
    // textWidth, so the size is set here too.
    FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixelSize));
    double penX = x;
    for (unsigned char c : text) {
        if (FT_Load_Char(font->face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = font->face->glyph;
        // Only the glyph's position is rounded; penX keeps its fraction, so rounding errors do not
        // pile up along the text.
        const int originX = static_cast<int>(std::lround(penX)) + glyph->bitmap_left;
        const int originY = static_cast<int>(std::lround(y)) - glyph->bitmap_top;
        // Rows are pitch bytes apart, which can be more than the glyph's width. A space has no
        // pixels to paint but still moves the pen.
        for (unsigned row = 0; row < glyph->bitmap.rows; ++row)
            for (unsigned col = 0; col < glyph->bitmap.width; ++col)
                blend(originX + static_cast<int>(col), originY + static_cast<int>(row), colour,
                      glyph->bitmap.buffer[row * static_cast<unsigned>(glyph->bitmap.pitch) + col] / 255.0);
        penX += glyph->advance.x / 64.0;
    }
}

bool Canvas::writePng(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in any of the calls
    // below also frees the structures and closes the file here.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<std::size_t>(y) * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only now.
    return std::fclose(file) == 0;
}

// The pattern must take exactly one double: "%.0f dB" with -24 gives "-24 dB". Results are cut at
// 63 characters.
std::string formatNumber(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace korva::plot
