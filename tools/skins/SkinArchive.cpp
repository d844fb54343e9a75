/*
 * Turns images into PNG files in memory and packs named blocks of bytes into a ZIP archive, and
 * reads both back. For a PNG, the pixels become palette indices or filtered colour rows, pass
 * through zlib and are wrapped in chunks with a length and a checksum. For an archive, each entry
 * is written uncompressed while its directory record is collected on the side and added at the
 * end. The helpers append to a buffer owned by the caller, and nothing is kept between calls. The
 * entries carry a fixed date, so equal input gives equal archive bytes.
 */
#include "tools/skins/SkinArchive.h"

#include "core/ZipFile.h"
#include "tools/skins/SkinPalette.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace SkinArchive
{

namespace
{

// PNG stores its numbers with the highest byte first: a width of 1600 becomes 00 00 06 40.
void put32be(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// ZIP stores the lowest byte first. Only the low 16 bits are written, so larger values must not be
// passed in.
void put16le(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The signature 0x04034b50 comes out as 50 4b 03 04, which begins with the letters PK.
void put32le(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16le(out, v & 0xffffu);
    put16le(out, v >> 16);
}

// Writes length, type, data and checksum. The length counts the data only, while the checksum
// covers the type as well. The type must have four characters, since exactly four are copied.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put32be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The address is taken only now, because the inserts above may have moved the buffer. That is
    // why start is an index and not a pointer.
    const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put32be(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of left, above and upper left is nearest to a + b - c. For 10, 20 and 15 the
// estimate is 15, so c wins. On a tie the order is a, b, c, and a decoder relies on exactly that
// order.
std::uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Un-premultiplied, top row first.
std::vector<std::uint8_t> rawRows(const juce::Image& image, int channels)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                  static_cast<std::size_t>(channels));
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            raw[i++] = c.getRed();
            raw[i++] = c.getGreen();
            raw[i++] = c.getBlue();
            // With three channels the alpha is dropped, so callers may ask for three only when
            // isOpaque holds.
            if (channels == 4)
                raw[i++] = c.getAlpha();
        }
    return raw;
}

// An image without an alpha channel needs no scan. Otherwise a single pixel below 255 settles the
// answer.
bool isOpaque(const juce::Image& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() != 255)
                return false;
    return true;
}

// Tries the five PNG filters on each row and keeps the one whose differences have the smallest
// sum, a common estimate of what will compress best. Each row in the result is preceded by the
// number of its filter.
std::vector<std::uint8_t> filtered(const std::vector<std::uint8_t>& raw, int width, int height, int channels)
{
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // The left neighbour is one whole pixel back, so red is compared with red and not with the
    // blue next to it.
    const std::size_t bpp = static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out;
    out.reserve((stride + 1) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> candidate(stride), best(stride);
    // Stands in for the row above the first one, which PNG defines as zeros.
    const std::vector<std::uint8_t> zeros(stride, 0);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = raw.data() + stride * static_cast<std::size_t>(y);
        const std::uint8_t* up = y > 0 ? row - stride : zeros.data();
        // Negative means that no filter has been tried yet, so type 0 is accepted first in any
        // case.
        long bestSum = -1;
        std::uint8_t bestType = 0;
        for (std::uint8_t type = 0; type < 5; ++type)
        {
            long sum = 0;
            for (std::size_t i = 0; i < stride; ++i)
            {
                const int a = i >= bpp ? row[i - bpp] : 0;
                const int b = up[i];
                const int c = i >= bpp ? up[i - bpp] : 0;
                int predicted = 0;
                switch (type)
                {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    break;
                }
                // The difference wraps modulo 256: 5 - 10 is stored as 251, and the decoder gets 5
                // back by adding 10 with the same wrap.
                const auto value = static_cast<std::uint8_t>(row[i] - predicted);
                candidate[i] = value;
                // Counts the byte as a signed distance, so 251 costs 5 and not 251.
                sum += value < 128 ? value : 256 - value;
            }
            if (bestSum < 0 || sum < bestSum)
            {
                bestSum = sum;
                bestType = type;
                // Swapping avoids a copy. The old contents that land in candidate do no harm, as
                // the next filter overwrites every byte.
                best.swap(candidate);
            }
        }
        out.push_back(bestType);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& data)
{
    z_stream stream{};
    // The window value 15 selects the zlib header and checksum, which PNG requires around its
    // data.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Large enough for the worst case with these settings, so the single call with Z_FINISH can
    // complete. The bound has to be asked for after the stream is set up.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The leading colons select the function of zlib; without them the name would mean the
    // function we are in.
    const int result = ::deflate(&stream, Z_FINISH);
    // Released before the result is tested, so the throw below does not leak the state. total_out
    // can still be read afterwards.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

} // namespace

std::vector<std::uint8_t> encodePng(const juce::Image& image, bool reduceColours)
{
    const int width = image.getWidth(), height = image.getHeight();
    SkinPalette::Indexed indexed;
    // exact runs in every case, so reduction is only a fallback for images it turns down. The next
    // test relies on pixels being empty when exact has returned false.
    const bool palette = SkinPalette::exact(image, indexed) || reduceColours;
    if (palette && indexed.pixels.empty())
        indexed = SkinPalette::reduced(image);
    const int channels = isOpaque(image) ? 3 : 4;
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put32be(header, static_cast<std::uint32_t>(width));
    put32be(header, static_cast<std::uint32_t>(height));
    header.push_back(8); // bit depth
    // Colour type 3 is a palette, 6 is colour with alpha and 2 is colour without it.
    header.push_back(palette ? 3 : channels == 4 ? 6 : 2);
    header.insert(header.end(), {0, 0, 0}); // deflate, adaptive filters, not interlaced
    chunk(out, "IHDR", header);
    if (palette)
    {
        std::vector<std::uint8_t> colours, alphas, rows;
        for (const auto& c : indexed.colours)
        {
            colours.insert(colours.end(), {c[0], c[1], c[2]});
            alphas.push_back(c[3]);
        }
        for (int y = 0; y < height; ++y)
        {
            // Palette rows all use filter 0, because differences between indices say nothing about
            // how close the colours are.
            rows.push_back(0);
            const auto start = indexed.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
            rows.insert(rows.end(), start, start + width);
        }
        // The order is fixed by PNG: the palette first, then its alphas, then the pixels. Both
        // lists follow the same order of colours, so one index fits both.
        chunk(out, "PLTE", colours);
        chunk(out, "tRNS", alphas);
        chunk(out, "IDAT", deflate(rows));
    }
    else
        chunk(out, "IDAT", deflate(filtered(rawRows(image, channels), width, height, channels)));
    chunk(out, "IEND", {});
    return out;
}

// Sizes and offsets are written in 32 bits, the number of entries and the name lengths in 16, so
// an archive has to stay below 4 GiB and 65536 entries.
std::vector<std::uint8_t> writeZip(const std::vector<Entry>& entries)
{
    constexpr std::uint32_t dosTime = 0, dosDate = (0u << 9) | (1u << 5) | 1u; // 1980-01-01 00:00
    std::vector<std::uint8_t> out, directory;
    for (const Entry& entry : entries)
    {
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, entry.bytes.data(), static_cast<uInt>(entry.bytes.size())));
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
        // Taken before the local header is written, since the directory record must point to the
        // start of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());

        put32le(out, 0x04034b50u);
        put16le(out, 10); // version needed: stored
        put16le(out, 0);  // flags
        put16le(out, 0);  // stored
        put16le(out, dosTime);
        put16le(out, dosDate);
        put32le(out, crc);
        // Written twice, as compressed and as original size, which are equal for stored data.
        put32le(out, size);
        put32le(out, size);
        put16le(out, nameLength);
        put16le(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());

        put32le(directory, 0x02014b50u);
        put16le(directory, 10); // made by: MS-DOS, 1.0
        put16le(directory, 10);
        put16le(directory, 0);
        put16le(directory, 0);
        put16le(directory, dosTime);
        put16le(directory, dosDate);
        put32le(directory, crc);
        put32le(directory, size);
        put32le(directory, size);
        put16le(directory, nameLength);
        put16le(directory, 0); // extra
        put16le(directory, 0); // comment
        put16le(directory, 0); // disk
        put16le(directory, 0); // internal attributes
        put32le(directory, 0); // external attributes
        put32le(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32le(out, 0x06054b50u);
    put16le(out, 0);
    put16le(out, 0);
    // The number of entries on this disk and then in total, the same for an archive in one piece.
    put16le(out, static_cast<std::uint32_t>(entries.size()));
    put16le(out, static_cast<std::uint32_t>(entries.size()));
    put32le(out, static_cast<std::uint32_t>(directory.size()));
    put32le(out, directoryOffset);
    put16le(out, 0);
    return out;
}

// Replaces the contents of entries. Returns false for an archive without entries or when one
// cannot be extracted; in the second case the entries read before it stay in the list, so callers
// should not use it.
bool readZip(const std::string& path, std::vector<Entry>& entries)
{
    Pyrane::ZipFile zip(Pyrane::ByteSource::openFile(path.c_str()), Pyrane::String(path));
    entries.clear();
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        Entry entry{zip.getEntry(i)->name.toStdString(), {}};
        if (!zip.extract(i, entry.bytes).ok)
            return false;
        entries.push_back(std::move(entry));
    }
    return zip.getNumEntries() > 0;
}

juce::Image decode(const std::vector<std::uint8_t>& bytes)
{
    juce::PNGImageFormat png;
    // The false means that the stream reads from bytes directly without a copy, which is enough as
    // the decoding ends before this function returns.
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    return png.decodeImage(in);
}

} // namespace SkinArchive
