/*
 * Computes surface textures pixel by pixel from an integer hash, and offers a blur and a reduction
 * for finished images. The hash feeds a smooth noise, the noise is summed in octaves, and the
 * texture makers turn the result into a brightness factor that scales a base colour, or into an
 * alpha for the rings. No state is kept between calls, so a texture depends only on its arguments.
 * The blur and the reduction read and write raw premultiplied pixels and therefore need ARGB
 * images.
 */
#include "tools/skins/SkinTextures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace SkinTextures
{

namespace
{

// Spreads each input bit over the whole word. The arithmetic is unsigned so that overflow wraps in
// a defined way.
std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// An S-curve with zero slope at 0 and 1, so neighbouring noise cells join without a visible
// crease.
float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Rounds and clamps, so callers may light a colour past its range: 255 * 1.1 gives 280.5 and is
// stored as 255.
juce::uint8 channel(float v)
{
    return static_cast<juce::uint8>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// The image starts out transparent. It becomes opaque because the callers write every pixel with
// setPixel's default alpha of 255. Sides below 1 are raised to 1.
juce::Image opaqueImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, std::max(1, width), std::max(1, height), true, juce::SoftwareImageType());
}

void setPixel(juce::Image::BitmapData& data, int x, int y, float r, float g, float b, float a = 255.0f)
{
    data.setPixelColour(x, y, juce::Colour(channel(r), channel(g), channel(b), channel(a)));
}

} // namespace

float hash(int x, int y, std::uint32_t seed)
{
    // Mixing in stages, seed first, then y, then x, keeps (1, 2) and (2, 1) from sharing a value
    // by symmetry. Negative coordinates wrap to large unsigned numbers and are fine.
    const std::uint32_t h =
        mix(static_cast<std::uint32_t>(x) * 0x9e3779b1u ^ mix(static_cast<std::uint32_t>(y) * 0x85ebca77u ^ mix(seed)));
    // The top 24 bits fit a float exactly, so the result reaches 0 but stays just below 1.
    return static_cast<float>(h >> 8) / 16777216.0f;
}

float noise(float x, float y, std::uint32_t seed)
{
    // Floor rather than a plain cast, which would round -0.5 to 0 and make the cells on either
    // side of zero overlap. The texture makers do ask for negative positions.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    const float c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corners written out as one polynomial: at tx = ty = 1 the terms
    // cancel down to d.
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

// Needs at least one octave, since the sum is divided by the total weight. With three octaves the
// weights are 0.5, 0.25 and 0.125, and dividing by 0.875 brings the range back to 0..1.
float fractal(float x, float y, int octaves, std::uint32_t seed)
{
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; ++i)
    {
        sum += weight * noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        total += weight;
        // Slightly more than double, so the finer lattice does not simply fall on the coarser
        // one's lines.
        x *= 2.03f;
        y *= 2.03f;
        weight *= 0.5f;
    }
    return sum / total;
}

juce::Image tolex(int width, int height, juce::Colour base, float grain, float depth, std::uint32_t seed)
{
    juce::Image image = opaqueImage(width, height);
    // A height map with a border of one pixel on each side, so the slopes below can read
    // neighbours at the image's edges. The index maps (-1, -1) to element 0.
    std::vector<float> field(static_cast<std::size_t>((width + 2) * (height + 2)));
    auto at = [&](int x, int y) -> float& { return field[static_cast<std::size_t>((y + 1) * (width + 2) + (x + 1))]; };
    for (int y = -1; y <= height; ++y)
        for (int x = -1; x <= width; ++x)
        {
            // Pebbles: the noise folded into ridges, with a finer grain on top.
            const float n = fractal(static_cast<float>(x) / grain, static_cast<float>(y) / grain, 3, seed);
            // Highest where the noise is 0.5 and zero at both extremes: n = 0.25 gives 0.5, which
            // the squaring below lowers to 0.25 to narrow the ridges.
            const float pebble = 1.0f - std::abs(2.0f * n - 1.0f);
            at(x, y) = pebble * pebble + 0.25f * hash(x, y, seed ^ 0x51u);
        }
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float dx = at(x + 1, y) - at(x - 1, y);
            const float dy = at(x, y + 1) - at(x, y - 1);
            // Ground rising to the right or downwards faces the upper-left light and brightens;
            // the last term darkens the hollows. With depth 1, both slopes 0.1 and height 1, the
            // factor is 1.14.
            const float lit = 1.0f + depth * (0.6f * dx + 0.8f * dy) - 0.12f * depth * (1.0f - at(x, y));
            setPixel(data, x, y, base.getRed() * lit, base.getGreen() * lit, base.getBlue() * lit);
        }
    return image;
}

juce::Image brushed(int width, int height, juce::Colour base, float strength, std::uint32_t seed, bool vertical)
{
    juce::Image image = opaqueImage(width, height);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Only these two coordinates depend on the direction, so both orientations share the
            // formulas below.
            const float along = static_cast<float>(vertical ? y : x);
            const float across = static_cast<float>(vertical ? x : y);
            // Stretching the noise 180 pixels along the grain, but only about one across it, is
            // what turns it into streaks.
            const float streak = fractal(along / 180.0f, across * 0.9f, 2, seed) - 0.5f;
            // Three pixels in a row along the grain share one hash value, giving short scratches
            // over the long streaks.
            const float fine = hash(vertical ? x : y, static_cast<int>(along / 3.0f), seed ^ 0x77u) - 0.5f;
            const float lit = 1.0f + strength * (0.9f * streak + 0.35f * fine);
            setPixel(data, x, y, base.getRed() * lit, base.getGreen() * lit, base.getBlue() * lit);
        }
    return image;
}

juce::Image flake(int width, int height, juce::Colour top, juce::Colour bottom, float sparkle, std::uint32_t seed)
{
    juce::Image image = opaqueImage(width, height);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        // Runs from 0 on the top row to 1 on the bottom row; a single row takes the top colour
        // instead of dividing by zero.
        const float t = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f;
        const juce::Colour c = top.interpolatedWith(bottom, t);
        for (int x = 0; x < width; ++x)
        {
            const float s = hash(x, y, seed);
            const float cloud = fractal(static_cast<float>(x) / 90.0f, static_cast<float>(y) / 90.0f, 3, seed ^ 9u);
            float lit = 1.0f + 0.06f * (cloud - 0.5f) + sparkle * (s - 0.5f);
            // About 1.5 percent of the pixels become bright flakes. With sparkle 0.1 and s = 0.99
            // the grain adds 0.049 and the flake another 0.3.
            if (s > 0.985f)
                lit += 3.0f * sparkle;
            setPixel(data, x, y, c.getRed() * lit, c.getGreen() * lit, c.getBlue() * lit);
        }
    }
    return image;
}

juce::Image cloth(int width, int height, juce::Colour warp, juce::Colour weft, float pitch, std::uint32_t seed)
{
    juce::Image image = opaqueImage(width, height);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    constexpr float pi = 3.14159265f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Position counted in threads: the whole part picks the crossing, the fraction the
            // place within it.
            const float u = static_cast<float>(x) / pitch, v = static_cast<float>(y) / pitch;
            const int column = static_cast<int>(std::floor(u)), row = static_cast<int>(std::floor(v));
            // A plain weave: warp and weft take turns on top.
            const bool warpOnTop = ((column + row) % 2 + 2) % 2 == 0;
            const float fu = u - std::floor(u), fv = v - std::floor(v);
            // Warp threads run down the cloth, so their section is measured along x; weft threads
            // run across it and are measured along y.
            const float across = warpOnTop ? fu : fv;
            const float roundness = std::sin(across * pi); // each thread is round in section
            const juce::Colour yarn = warpOnTop ? warp : weft;
            // Varies slowly along y and from column to column, changing brightness by up to a
            // tenth either way so the threads look uneven.
            const float slub = 0.9f + 0.2f * noise(static_cast<float>(column) * 0.37f, v * 0.25f, seed);
            const float lit = (0.78f + 0.3f * roundness) * slub * (0.95f + 0.1f * hash(x, y, seed ^ 3u));
            setPixel(data, x, y, yarn.getRed() * lit, yarn.getGreen() * lit, yarn.getBlue() * lit);
        }
    return image;
}

juce::Image concentric(int size, float strength, std::uint32_t seed)
{
    juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    const float c = static_cast<float>(size) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The half pixel measures from pixel centres, which keeps the rings symmetrical for
            // even and odd sizes.
            const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Rings about two pixels apart, smooth across the radius so they never alias.
            const float ring = noise(r * 0.45f, 0.5f, seed) - 0.5f;
            // The noise strays at most 0.5 from its middle, so doubling it makes strength the
            // highest alpha. Its sign picks white or black, so the rings both lighten and darken
            // what lies below.
            const float a = std::clamp(std::abs(ring) * 2.0f * strength, 0.0f, 1.0f);
            const float shade = ring > 0.0f ? 255.0f : 0.0f;
            setPixel(data, x, y, shade, shade, shade, 255.0f * a);
        }
    return image;
}

// Works in place on ARGB pixels. Each pass averages along rows and then along columns, which
// equals a square box at far less cost. Values stay in float until the end, so rounding does not
// build up over the passes.
void blur(juce::Image& image, int radius, int passes)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<float> buffer(static_cast<std::size_t>(w * h * 4)), temp(buffer.size());
    {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
                float* out = &buffer[static_cast<std::size_t>((y * w + x) * 4)];
                out[0] = p.getAlpha();
                out[1] = p.getRed();
                out[2] = p.getGreen();
                out[3] = p.getBlue();
            }
    }
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int pass = 0; pass < passes; ++pass)
        for (int axis = 0; axis < 2; ++axis)
        {
            const int length = axis == 0 ? w : h, lines = axis == 0 ? h : w;
            for (int line = 0; line < lines; ++line)
                for (int i = 0; i < length; ++i)
                {
                    float sum[4] = {0, 0, 0, 0};
                    for (int k = -radius; k <= radius; ++k)
                    {
                        // Past the border the edge pixel is repeated, so the divisor stays 2 *
                        // radius + 1 and the edges do not fade.
                        const int j = std::clamp(i + k, 0, length - 1);
                        const int index = axis == 0 ? line * w + j : j * w + line;
                        for (int c = 0; c < 4; ++c)
                            sum[c] += buffer[static_cast<std::size_t>(index * 4 + c)];
                    }
                    const int index = axis == 0 ? line * w + i : i * w + line;
                    for (int c = 0; c < 4; ++c)
                        temp[static_cast<std::size_t>(index * 4 + c)] = sum[c] * norm;
                }
            // The next axis must read the finished result of this one, never a half-updated
            // buffer. After the last swap the result is in buffer.
            buffer.swap(temp);
        }
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* in = &buffer[static_cast<std::size_t>((y * w + x) * 4)];
            auto* p = reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y));
            const juce::uint8 a = channel(in[0]);
            // Premultiplied colour may not exceed its alpha, so each channel is capped after
            // rounding.
            p->setARGB(a, std::min(a, channel(in[1])), std::min(a, channel(in[2])), std::min(a, channel(in[3])));
        }
}

juce::Image reduce(const juce::Image& image, int width, int height)
{
    const int sw = image.getWidth(), sh = image.getHeight();
    juce::Image out(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    const double fx = static_cast<double>(sw) / width, fy = static_cast<double>(sh) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The source rectangle this output pixel covers. Going from 5 columns to 2, the first
            // spans 0 to 2.5: columns 0 and 1 count fully, column 2 by half, and its other half
            // goes to the second pixel.
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum[4] = {0, 0, 0, 0}, area = 0.0;
            // The upper bound is capped at the source size in case rounding pushes y1 just past
            // the last row.
            for (int sy = static_cast<int>(y0); sy < std::min(sh, static_cast<int>(std::ceil(y1))); ++sy)
            {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < std::min(sw, static_cast<int>(std::ceil(x1))); ++sx)
                {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    const double weight = wx * wy;
                    const juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(src.getPixelPointer(sx, sy));
                    sum[0] += weight * p.getAlpha();
                    sum[1] += weight * p.getRed();
                    sum[2] += weight * p.getGreen();
                    sum[3] += weight * p.getBlue();
                    area += weight;
                }
            }
            auto* p = reinterpret_cast<juce::PixelARGB*>(dst.getPixelPointer(x, y));
            // Dividing by the weight actually gathered keeps flat areas at their exact value. The
            // colours are then capped at alpha, as in blur.
            const juce::uint8 a = channel(static_cast<float>(sum[0] / area));
            p->setARGB(a, std::min(a, channel(static_cast<float>(sum[1] / area))),
                       std::min(a, channel(static_cast<float>(sum[2] / area))),
                       std::min(a, channel(static_cast<float>(sum[3] / area))));
        }
    return out;
}

} // namespace SkinTextures
