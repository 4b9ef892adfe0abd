#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korva::plot {

struct Colour {
    std::uint8_t r, g, b;
};

/** The colours every plot of the project shares, so the figures in the docs match. */
namespace palette {
constexpr Colour paper{255, 255, 255};
constexpr Colour ink{40, 40, 48};
constexpr Colour grid{223, 225, 231};
constexpr Colour axis{150, 152, 160};
} // namespace palette

/** An RGB image with anti-aliased lines, FreeType text and PNG output. */
class Canvas {
public:
    Canvas(int width, int height, Colour background);
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;

    int width() const { return w; }
    int height() const { return h; }

    void fillRect(int x0, int y0, int x1, int y1, Colour colour);
    /** A line of the given thickness in pixels, edges anti-aliased. */
    void line(double x0, double y0, double x1, double y1, double thickness, Colour colour);
    /** A polyline through the points (x0, y0, x1, y1, ...). */
    void polyline(const std::vector<double>& points, double thickness, Colour colour);

    enum class Align { Left, Centre, Right };
    /** Text with its baseline at y. Does nothing when no font could be loaded. */
    void text(double x, double y, const std::string& utf8, int pixelSize, Colour colour, Align align = Align::Left);
    bool hasFont() const;

    bool writePng(const std::string& path) const;
    /** The pixels, row by row, three bytes (R, G, B) each. */
    const std::vector<std::uint8_t>& rgb() const { return pixels; }
    double textWidth(const std::string& text, int pixelSize);

private:
    void blend(int x, int y, Colour colour, double coverage);
    void accumulateLine(std::vector<float>& mask, double x0, double y0, double x1, double y1, double thickness) const;

    int w, h;
    std::vector<std::uint8_t> pixels;
    struct FontState;
    std::unique_ptr<FontState> font;
};

/** One number printed with a printf pattern, for axis labels and captions. */
std::string formatNumber(const char* pattern, double value);

} // namespace korva::plot
