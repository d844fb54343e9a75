// The generator's own PNG and ZIP writers: what JUCE's decoder and our archive reader (the ones
// the editor uses) read back from them.

#include "tools/skins/SkinArchive.h"

#include "core/ZipFile.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// The seed fixes the sequence of std::mt19937, so a failure comes back with the same pixels on the
// next run.
juce::Image noisy(int w, int h, bool opaque, unsigned seed)
{
    std::mt19937 random(seed);
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // One 32-bit draw supplies all four channels: 0x80402010 gives red 0x10, green 0x20,
            // blue 0x40 and, unless the image is opaque, alpha 0x80.
            const auto v = random();
            data.setPixelColour(x, y,
                                juce::Colour(static_cast<juce::uint8>(v), static_cast<juce::uint8>(v >> 8),
                                             static_cast<juce::uint8>(v >> 16),
                                             opaque ? juce::uint8(255) : static_cast<juce::uint8>(v >> 24)));
        }
    return image;
}

// Largest difference of any premultiplied channel.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    // The casts below read raw memory as PixelARGB, which is right only for ARGB images, and a
    // decoded opaque PNG may be RGB. The loops follow the size of the first image, so the second
    // must be at least as large.
    const juce::Image x = a.convertedToFormat(juce::Image::ARGB), y = b.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData da(x, juce::Image::BitmapData::readOnly), db(y, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int row = 0; row < x.getHeight(); ++row)
        for (int column = 0; column < x.getWidth(); ++column)
        {
            const auto p = *reinterpret_cast<const juce::PixelARGB*>(da.getPixelPointer(column, row));
            const auto q = *reinterpret_cast<const juce::PixelARGB*>(db.getPixelPointer(column, row));
            worst = std::max({worst, std::abs(p.getAlpha() - q.getAlpha()), std::abs(p.getRed() - q.getRed()),
                              std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue())});
        }
    return worst;
}

TEST(SkinFileFormat, TrueColourImagesComeBackAsTheyWereDrawn)
{
    for (bool opaque : {true, false})
    {
        // 67 x 41 gives 2747 random pixels, far more colours than the 256 a PNG palette can hold.
        const juce::Image image = noisy(67, 41, opaque, opaque ? 1u : 2u);
        const juce::Image back = SkinArchive::decode(SkinArchive::encodePng(image));
        // Fatal, because the pixel comparison relies on equal sizes.
        ASSERT_EQ(back.getBounds(), image.getBounds());
        // Straight colour in the file, premultiplied in memory: two steps of rounding at most.
        EXPECT_LE(largestDifference(image, back), opaque ? 0 : 2);
    }
}

TEST(SkinFileFormat, FewColoursGoThroughAPaletteUnchanged)
{
    juce::Image image(juce::Image::ARGB, 50, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::orange.withAlpha(0.5f));
        g.fillRect(5, 5, 20, 10);
        g.setColour(juce::Colours::teal);
        // Starts at x = 25, just where the first rectangle ends (5 + 20), so nothing blends and
        // the image holds three colours: transparent, half-clear orange and teal.
        g.fillRect(25, 10, 20, 15);
    }
    const std::vector<std::uint8_t> png = SkinArchive::encodePng(image);
    // The colour type follows 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 each of
    // width and height, and 1 of bit depth: 25 bytes in all.
    EXPECT_EQ(png[25], 3) << "colour type: indexed";
    EXPECT_LE(largestDifference(image, SkinArchive::decode(png)), 2);
}

TEST(SkinFileFormat, ReducedColoursStayCloseToTheDrawing)
{
    // A soft-edged, graded disc over transparency, like a knob.
    juce::Image image(juce::Image::ARGB, 96, 96 * 4, true, juce::SoftwareImageType());
    for (int frame = 0; frame < 4; ++frame)
    {
        // A new Graphics for each frame, because setOrigin adds to the origin already set; with a
        // fresh one, frame 2 starts at row 192.
        juce::Graphics g(image);
        g.setOrigin({0, frame * 96});
        g.setGradientFill(
            juce::ColourGradient(juce::Colours::white, 20.0f, 20.0f, juce::Colour(20, 30, 40), 80.0f, 80.0f, false));
        g.fillEllipse(8.0f, 8.0f, 80.0f, 80.0f);
        g.setColour(juce::Colours::lime);
        // The pointer is 30 long and turns by one radian per frame; in frame 0 it points straight
        // up, from 48, 48 to 48, 18.
        g.drawLine(48.0f, 48.0f, 48.0f + 30.0f * std::sin(static_cast<float>(frame)),
                   48.0f - 30.0f * std::cos(static_cast<float>(frame)), 4.0f);
    }
    // The second argument asks for reduced colours, so even this graded drawing has to come out
    // with a palette.
    const std::vector<std::uint8_t> png = SkinArchive::encodePng(image, true);
    EXPECT_EQ(png[25], 3);
    const juce::Image back = SkinArchive::decode(png);
    ASSERT_EQ(back.getBounds(), image.getBounds());
    EXPECT_LE(largestDifference(image, back), 24);
    // Transparent stays transparent, opaque stays opaque.
    EXPECT_EQ(back.getPixelAt(0, 0).getAlpha(), 0);
    // Both points lie in frame 0: 0, 0 is outside the disc, which spans 8 to 88, and 48, 48 is its
    // centre.
    EXPECT_EQ(back.getPixelAt(48, 48).getAlpha(), 255);
}

TEST(SkinFileFormat, ArchivesReadBackWithTheirEntriesInOrder)
{
    // The names are out of alphabetical order, so a writer that sorted them would fail, and the
    // empty entry covers a length of zero.
    const std::vector<SkinArchive::Entry> written{{"b.png", {1, 2, 3}}, {"a.png", {}}, {"c.png", {9, 8, 7, 6, 5}}};
    const std::vector<std::uint8_t> zip = SkinArchive::writeZip(written);
    Pyrane::ZipFile archive(zip.data(), zip.size());
    ASSERT_EQ(archive.getNumEntries(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(archive.getEntry(i)->name.toStdString(), written[static_cast<std::size_t>(i)].name);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(archive.extract(i, bytes).ok);
        EXPECT_EQ(bytes, written[static_cast<std::size_t>(i)].bytes);
    }
    // The same entries give the same bytes: nothing in the archive depends on the clock.
    EXPECT_EQ(SkinArchive::writeZip(written), zip);
    // JUCE's reader agrees on the names and the fixed date.
    juce::MemoryInputStream in(zip.data(), zip.size(), false);
    // The stream was made without a copy of the bytes and the reader only borrows the stream, so
    // zip and in must both outlive juceZip.
    juce::ZipFile juceZip(in);
    ASSERT_EQ(juceZip.getNumEntries(), 3);
    EXPECT_EQ(juceZip.getEntry(2)->filename, "c.png");
    // 1980 is the earliest year a ZIP entry's date field can hold.
    EXPECT_EQ(juceZip.getEntry(0)->fileTime.getYear(), 1980);
}

} // namespace
