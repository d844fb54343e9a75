/*
 * Turns an image into a palette and one byte per pixel. Both ways in start from the same
 * premultiplied words: the exact one gives up when the colours don't fit, leaving the caller's
 * result untouched, and the reducing one groups the visible colours into at most 255 boxes,
 * settles their centres and reserves entry 0 for transparent pixels. Palette entries are converted
 * to straight RGBA only at the end, as all measuring is done on premultiplied values.
 */
#include "tools/skins/SkinPalette.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace SkinPalette
{

namespace
{

// Premultiplied ARGB as one word, as JUCE stores it.
std::vector<std::uint32_t> words(const juce::Image& image)
{
    // The cast below reads each pixel as a PixelARGB, which holds only for this format, so images
    // of other formats are converted first.
    const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(argb.getWidth() * argb.getHeight()));
    std::size_t i = 0;
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
        {
            const juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
            out[i++] = (static_cast<std::uint32_t>(p.getAlpha()) << 24) |
                       (static_cast<std::uint32_t>(p.getRed()) << 16) |
                       (static_cast<std::uint32_t>(p.getGreen()) << 8) | p.getBlue();
        }
    return out;
}

std::array<std::uint8_t, 4> straight(std::uint32_t argb)
{
    const juce::PixelARGB premultiplied(static_cast<juce::uint8>(argb >> 24), static_cast<juce::uint8>(argb >> 16),
                                        static_cast<juce::uint8>(argb >> 8), static_cast<juce::uint8>(argb));
    const juce::Colour c(premultiplied.getUnpremultiplied());
    return {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()};
}

struct Weighted
{
    std::array<float, 4> v; // alpha, red, green, blue, premultiplied
    double weight;
};

float distance(const std::array<float, 4>& a, const std::array<float, 4>& b)
{
    // The squared distance is enough, since callers only compare distances with each other.
    float d = 0.0f;
    for (std::size_t k = 0; k < 4; ++k)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

} // namespace

bool exact(const juce::Image& image, Indexed& out)
{
    const std::vector<std::uint32_t> pixels = words(image);
    std::map<std::uint32_t, std::uint8_t> index;
    for (std::uint32_t p : pixels)
        if (index.find(p) == index.end())
        {
            // The 257th distinct colour ends the attempt before `out` has been changed.
            if (index.size() == 256)
                return false;
            index.emplace(p, 0);
        }
    out.colours.clear();
    // The map was filled with zeros as placeholders; entries are numbered here in ascending word
    // order, so the palette depends on the set of colours and not on where they appear in the
    // image.
    for (auto& [word, entry] : index)
    {
        entry = static_cast<std::uint8_t>(out.colours.size());
        out.colours.push_back(straight(word));
    }
    out.pixels.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out.pixels[i] = index[pixels[i]];
    return true;
}

Indexed reduced(const juce::Image& image)
{
    const std::vector<std::uint32_t> pixels = words(image);
    std::map<std::uint32_t, double> counts;
    for (std::uint32_t p : pixels)
        if ((p >> 24) != 0)
            counts[p] += 1.0;
    std::vector<Weighted> colours;
    // Runs parallel to `colours`: keys[i] is the packed word of colours[i], needed at the end to
    // map pixels back to their entries.
    std::vector<std::uint32_t> keys;
    for (const auto& [word, count] : counts)
    {
        colours.push_back({{static_cast<float>(word >> 24), static_cast<float>((word >> 16) & 255u),
                            static_cast<float>((word >> 8) & 255u), static_cast<float>(word & 255u)},
                           count});
        keys.push_back(word);
    }

    // Median cut: split the box whose widest side, weighted by its pixels, is largest.
    constexpr std::size_t entries = 255; // one more for the fully transparent pixels
    std::vector<std::vector<std::size_t>> boxes(1);
    for (std::size_t i = 0; i < colours.size(); ++i)
        boxes[0].push_back(i);
    while (boxes.size() < entries)
    {
        double bestScore = -1.0;
        std::size_t best = 0, axis = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b)
        {
            // A box of one colour can't be split. An image with no more than 255 visible colours
            // therefore ends with a box for each.
            if (boxes[b].size() < 2)
                continue;
            double weight = 0.0;
            for (std::size_t i : boxes[b])
                weight += colours[i].weight;
            for (std::size_t a = 0; a < 4; ++a)
            {
                float lo = 1e9f, hi = -1e9f;
                for (std::size_t i : boxes[b])
                {
                    lo = std::min(lo, colours[i].v[a]);
                    hi = std::max(hi, colours[i].v[a]);
                }
                // The root damps the pixel count: a range of 40 over 100 pixels scores 400, while
                // a range of 10 over 10000 pixels scores 1000 and is split first.
                const double score = static_cast<double>(hi - lo) * std::sqrt(weight);
                if (score > bestScore)
                {
                    bestScore = score;
                    best = b;
                    axis = a;
                }
            }
        }
        if (bestScore <= 0.0)
            break;
        std::vector<std::size_t>& members = boxes[best];
        std::sort(members.begin(), members.end(),
                  [&](std::size_t p, std::size_t q) {
                      // Equal values fall back to the index, which gives a strict order and the
                      // same split on each run.
                      return colours[p].v[axis] != colours[q].v[axis] ? colours[p].v[axis] < colours[q].v[axis] : p < q;
                  });
        double total = 0.0, sum = 0.0;
        for (std::size_t i : members)
            total += colours[i].weight;
        std::size_t cut = 1;
        for (std::size_t k = 0; k < members.size(); ++k)
        {
            sum += colours[members[k]].weight;
            if (sum >= total / 2.0)
            {
                // Half the pixels go to each side as nearly as the order allows, but neither side
                // may be empty. Weights 1, 1 and 8 reach half of 10 at the third colour, so the
                // cut of 3 is clamped to 2.
                cut = std::clamp<std::size_t>(k + 1, 1, members.size() - 1);
                break;
            }
        }
        std::vector<std::size_t> upper(members.begin() + static_cast<std::ptrdiff_t>(cut), members.end());
        members.resize(cut);
        // This may move the boxes in memory and leave `members` dangling, so it has to be the last
        // step of the round.
        boxes.push_back(std::move(upper));
    }
    std::vector<std::array<float, 4>> centres;
    for (const auto& box : boxes)
    {
        std::array<double, 4> s{0, 0, 0, 0};
        double w = 0.0;
        for (std::size_t i : box)
        {
            for (std::size_t a = 0; a < 4; ++a)
                s[a] += colours[i].v[a] * colours[i].weight;
            w += colours[i].weight;
        }
        // Only the empty first box of a wholly transparent image has no weight; it yields no
        // centre, and the loops below then have nothing to do.
        if (w > 0.0)
            centres.push_back({static_cast<float>(s[0] / w), static_cast<float>(s[1] / w), static_cast<float>(s[2] / w),
                               static_cast<float>(s[3] / w)});
    }

    // A few rounds of k-means.
    std::vector<std::size_t> nearest(colours.size(), 0);
    for (int round = 0; round < 6; ++round)
    {
        // Four weighted channel sums and, in the fifth slot, the total weight they are divided by.
        std::vector<std::array<double, 5>> sums(centres.size(), {0, 0, 0, 0, 0});
        for (std::size_t i = 0; i < colours.size(); ++i)
        {
            float bestDistance = 1e30f;
            for (std::size_t c = 0; c < centres.size(); ++c)
                if (const float d = distance(colours[i].v, centres[c]); d < bestDistance)
                {
                    bestDistance = d;
                    nearest[i] = c;
                }
            for (std::size_t a = 0; a < 4; ++a)
                sums[nearest[i]][a] += colours[i].v[a] * colours[i].weight;
            sums[nearest[i]][4] += colours[i].weight;
        }
        // A centre that attracted no colour stays where it was, which also avoids dividing by
        // zero.
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (sums[c][4] > 0.0)
                for (std::size_t a = 0; a < 4; ++a)
                    centres[c][a] = static_cast<float>(sums[c][a] / sums[c][4]);
    }

    Indexed out;
    out.colours.push_back({0, 0, 0, 0});
    for (const auto& c : centres)
    {
        const auto channel = [](float v)
        { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
        // Alpha is kept at 1 or more so that a visible colour never turns into a second
        // transparent entry, and the other channels are capped at alpha, as premultiplied colour
        // requires.
        const std::uint32_t a = std::max<std::uint32_t>(1, channel(c[0]));
        const std::uint32_t word = (a << 24) | (std::min(a, channel(c[1])) << 16) | (std::min(a, channel(c[2])) << 8) |
                                   std::min(a, channel(c[3]));
        out.colours.push_back(straight(word));
    }
    std::map<std::uint32_t, std::uint8_t> entry;
    // Shifted by one past the transparent entry. With at most 255 centres the highest result is
    // 254 + 1 = 255, which still fits the byte.
    for (std::size_t i = 0; i < keys.size(); ++i)
        entry[keys[i]] = static_cast<std::uint8_t>(nearest[i] + 1);
    out.pixels.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out.pixels[i] = (pixels[i] >> 24) == 0 ? 0 : entry[pixels[i]];
    return out;
}

} // namespace SkinPalette
