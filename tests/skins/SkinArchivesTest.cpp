// The committed archives hold exactly the images the editor asks for, framed the way its controls
// draw them: strips of equal frames, knobs sweeping from their minimum to their maximum, switches
// and lamps whose two states differ plainly, and opaque pixels wherever the panels hit-test.

#include "tests/skins/SkinExpectations.h"

#include "core/ZipFile.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using SkinExpectations::Expected;
using SkinExpectations::Shape;

juce::Image frameOf(const juce::Image& strip, int frames, int frame)
{
    const int h = strip.getHeight() / frames;
    return strip.getClippedImage({0, frame * h, strip.getWidth(), h});
}

// The share of pixels whose premultiplied channels differ by more than `step`.
double changed(const juce::Image& a, const juce::Image& b, int step)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    long count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::PixelARGB p = da.getPixelColour(x, y).getPixelARGB(),
                                  q = db.getPixelColour(x, y).getPixelARGB();
            const int d = std::max({std::abs(p.getAlpha() - q.getAlpha()), std::abs(p.getRed() - q.getRed()),
                                    std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue())});
            count += d > step ? 1 : 0;
        }
    return static_cast<double>(count) / (static_cast<double>(a.getWidth()) * a.getHeight());
}

// The share of pixels that are not fully transparent.
double coverage(const juce::Image& frame)
{
    const juce::Image::BitmapData data(frame, juce::Image::BitmapData::readOnly);
    long count = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            count += data.getPixelColour(x, y).getAlpha() > 0 ? 1 : 0;
    return static_cast<double>(count) / (static_cast<double>(frame.getWidth()) * frame.getHeight());
}

// Light given off: luminance (Rec. 709 weights) of the premultiplied pixels, summed over the frame.
double light(const juce::Image& frame)
{
    const juce::Image::BitmapData data(frame, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const juce::PixelARGB p = data.getPixelColour(x, y).getPixelARGB();
            sum += 0.2126 * p.getRed() + 0.7152 * p.getGreen() + 0.0722 * p.getBlue();
        }
    return sum;
}

TEST(SkinArchives, HoldExactlyTheImagesTheEditorAsksFor)
{
    std::size_t total = 0;
    for (std::string_view archive : SkinExpectations::archives)
    {
        std::vector<SkinArchive::Entry> entries;
        ASSERT_TRUE(
            SkinArchive::readZip(SkinExpectations::skinsFolder() + "/" + std::string(archive) + ".rsc", entries))
            << archive;
        std::set<std::string> found, expected;
        for (const auto& entry : entries)
            EXPECT_TRUE(found.insert(entry.name).second) << archive << " holds " << entry.name << " twice";
        for (const Expected& e : SkinExpectations::all())
            if (e.archive == archive)
                expected.insert(std::string(e.name));
        EXPECT_EQ(found, expected) << archive;
        total += entries.size();
    }
    EXPECT_EQ(total, 92u);
}

TEST(SkinArchives, EntriesLieAtTheRootStoredWithOneFixedTime)
{
    for (std::string_view archive : SkinExpectations::archives)
    {
        const std::string path = SkinExpectations::skinsFolder() + "/" + std::string(archive) + ".rsc";
        Pyrane::ZipFile zip(Pyrane::ByteSource::openFile(path.c_str()), Pyrane::String(path));
        ASSERT_GT(zip.getNumEntries(), 0) << archive;
        const std::int64_t time = zip.getEntry(0)->time;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const Pyrane::ZipFile::Entry& entry = *zip.getEntry(i);
            EXPECT_EQ(entry.method, 0) << entry.name.toStdString();
            EXPECT_EQ(entry.time, time) << entry.name.toStdString();
            EXPECT_EQ(entry.name.toStdString().find('/'), std::string::npos);
        }
    }
}

class FrameConventions : public ::testing::TestWithParam<Expected>
{
};

TEST_P(FrameConventions, Hold)
{
    const Expected& e = GetParam();
    const juce::Image strip = SkinExpectations::committed(e.archive, e.name);
    ASSERT_TRUE(strip.isValid()) << e.name;
    if (e.shape == Shape::canvas)
    {
        EXPECT_EQ(strip.getWidth(), e.width);
        EXPECT_EQ(strip.getHeight(), e.height);
    }
    // The frames tile the strip exactly: no remainder rows that a control would never draw.
    ASSERT_EQ(strip.getHeight() % e.frames, 0);
    const int last = e.frames - 1;
    // Every frame shows something.
    for (int frame = 0; frame < e.frames; frame += std::max(1, last / 4))
        EXPECT_GT(coverage(frameOf(strip, e.frames, frame)), 0.002) << e.name << " frame " << frame << " is blank";

    if (e.frames > 2)
    {
        // A knob sweeps in order: frame 0 and the last frame differ where the pointer and the
        // ring are, and neighbouring frames differ far less than the two ends.
        const juce::Image first = frameOf(strip, e.frames, 0), end = frameOf(strip, e.frames, last);
        const double ends = changed(first, end, 32);
        EXPECT_GT(ends, 0.02) << e.name;
        double previous = 0.0;
        for (int k : {last / 4, last / 2, 3 * last / 4, last})
        {
            const double fromFirst = changed(first, frameOf(strip, e.frames, k), 32);
            EXPECT_GE(fromFirst, previous * 0.9) << e.name << " frame " << k;
            previous = fromFirst;
        }
        for (int k = 0; k < last; k += 5)
            EXPECT_LT(changed(frameOf(strip, e.frames, k), frameOf(strip, e.frames, k + 1), 32), ends / 2.0)
                << e.name << " frames " << k << " and " << k + 1;
    }
    if (e.frames == 2)
    {
        const juce::Image off = frameOf(strip, 2, 0), on = frameOf(strip, 2, 1);
        EXPECT_GT(changed(off, on, 24), 0.02) << e.name << ": the two states must differ plainly";
        // Lamps, footswitches and page buttons light up in frame 1, the on state (inverted
        // controls show it at rest).
        const std::string name(e.name);
        if (name.starts_with("indicator") || name.find("Footswitch") != std::string::npos ||
            name.find("Module") != std::string::npos)
        {
            EXPECT_GT(light(on), light(off) * 1.02) << e.name;
        }
    }
    if (e.hit.rx > 0.0f)
    {
        const int w = strip.getWidth(), h = strip.getHeight() / e.frames;
        const juce::Image::BitmapData data(strip, juce::Image::BitmapData::readOnly);
        for (int frame = 0; frame < e.frames; ++frame)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const float dx = (static_cast<float>(x) + 0.5f - e.hit.cx * w) / (e.hit.rx * w);
                    const float dy = (static_cast<float>(y) + 0.5f - e.hit.cy * h) / (e.hit.ry * h);
                    if (dx * dx + dy * dy <= 1.0f)
                    {
                        ASSERT_GT(data.getPixelColour(x, frame * h + y).getAlpha(), 0)
                            << e.name << " frame " << frame << " at " << x << ", " << y;
                    }
                }
    }
}

std::string imageName(const ::testing::TestParamInfo<Expected>& info)
{
    std::string name = std::string(info.param.archive) + "_" + std::string(info.param.name);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryImage, FrameConventions, ::testing::ValuesIn(SkinExpectations::all()), imageName);

} // namespace
