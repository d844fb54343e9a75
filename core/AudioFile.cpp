/*
 * Each open picks a parser by the first four bytes, lets it fill a local Header and passes that to
 * decode, which checks the sample span against the source, gathers the kept channels into a raw
 * buffer, converts them to planar floats and swaps the result in. The parsers write to the Header
 * alone, so the object stays untouched until decode calls replaceSamples. The opening thread and
 * the readers share samples, ready, inUse and handedOut. Their handshake in replaceSamples and
 * getChannelData needs the default sequentially consistent order of those atomics; weaker orders
 * would break it.
 */
#include "core/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace Pyrane
{
namespace
{
constexpr std::uint32_t minSampleRate = 1;
constexpr std::uint32_t maxSampleRate = 768000;
constexpr std::uint32_t maxChannels = 32;

std::uint16_t get16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p, bool bigEndian)
{
    // Widened to 32 unsigned bits before shifting: a byte would otherwise promote to int, and a
    // top byte of 0x80 or more shifted by 24 would reach the sign bit.
    const std::uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
    return bigEndian ? (a << 24) | (b << 16) | (c << 8) | d : a | (b << 8) | (c << 16) | (d << 24);
}

bool sameId(const std::uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Walks the chunks from `position`; on success `position` is just past the wanted chunk's id.
// Odd chunk sizes are followed by a pad byte.
bool findChunk(ByteSource& source, std::uint64_t& position, const char* id, bool bigEndian)
{
    std::uint8_t header[8];
    while (source.readExactly(position, header, 4))
    {
        if (sameId(header, id))
        {
            // Only the id is skipped, so the caller finds the 4-byte size at position and the
            // chunk's contents at position + 4.
            position += 4;
            return true;
        }
        if (!source.readExactly(position + 4, header + 4, 4))
            return false;
        const std::uint64_t size = get32(header + 4, bigEndian);
        // The 8 covers id and size: a chunk of size 5 moves the position by 8 + 5 + 1 = 14. The
        // sum is 64-bit, so a size near 4 GiB cannot wrap it, and the step of at least 8 makes the
        // walk end.
        position += 8 + size + (size & 1);
        if (position >= source.size())
            return false;
    }
    return false;
}

// Sign-extends the low `bits` bits of v.
std::int32_t signExtend(std::uint32_t v, int bits)
{
    // Bits of v above the sign bit must be zero. With 24 bits, 0xFFFFFF ^ 0x800000 = 0x7FFFFF, and
    // subtracting 0x800000 gives 0xFFFFFFFF, which is -1.
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((v ^ sign) - sign);
}

// Turns interleaved items into one run of floats per channel, calling decode on the address of
// each item. Here channels is the number of channels present in raw, that is the kept ones, not
// the file's count.
template <typename Decode>
void deinterleave(const std::uint8_t* raw, float* out, std::uint32_t frames, std::uint32_t channels,
                  std::uint32_t width, Decode decode)
{
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        // Channel c fills out[c * frames] onwards, the layout getChannelData indexes. For 16-bit
        // stereo, channel 1 starts at raw byte 2 and steps by 4.
        float* channel = out + static_cast<std::size_t>(c) * frames;
        const std::uint8_t* item = raw + static_cast<std::size_t>(c) * width;
        const std::size_t stride = static_cast<std::size_t>(channels) * width;
        for (std::uint32_t i = 0; i < frames; ++i, item += stride)
            channel[i] = decode(item);
    }
}

void convert(const std::uint8_t* raw, float* out, std::uint32_t frames, std::uint32_t channels, std::uint32_t width,
             bool isFloat, bool bigEndian)
{
    constexpr float scale8 = 1.0f / 128.0f, scale16 = 1.0f / 32768.0f, scale24 = 1.0f / 8388608.0f;
    constexpr double scale32 = 1.0 / 2147483648.0;
    if (isFloat && width == 4)
        return deinterleave(raw, out, frames, channels, width,
                            [bigEndian](const std::uint8_t* p)
                            {
                                const std::uint32_t bits = get32(p, bigEndian);
                                float value;
                                std::memcpy(&value, &bits, sizeof value);
                                return value;
                            });
    switch (width)
    {
    case 1:
        // Byte order tells the container apart here: 8-bit samples are signed in AIFF and unsigned
        // around 128 in WAV. In the WAV case 0 becomes -1, 128 becomes 0 and 255 becomes 127/128.
        if (bigEndian)
            return deinterleave(raw, out, frames, channels, width,
                                [](const std::uint8_t* p)
                                { return static_cast<float>(static_cast<std::int8_t>(p[0])) * scale8; });
        return deinterleave(raw, out, frames, channels, width,
                            [](const std::uint8_t* p) { return static_cast<float>(p[0] - 128) * scale8; });
    case 2:
        return deinterleave(raw, out, frames, channels, width,
                            [bigEndian](const std::uint8_t* p)
                            { return static_cast<float>(static_cast<std::int16_t>(get16(p, bigEndian))) * scale16; });
    case 3:
        return deinterleave(raw, out, frames, channels, width,
                            [bigEndian](const std::uint8_t* p)
                            {
                                const std::uint32_t v =
                                    bigEndian ? (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]
                                              : p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
                                return static_cast<float>(signExtend(v, 24)) * scale24;
                            });
    // Only 4-byte integers get here: decode refuses wider samples, and the parsers' rounding up
    // gives at least 1 byte.
    default:
        return deinterleave(raw, out, frames, channels, width,
                            [bigEndian](const std::uint8_t* p)
                            { return static_cast<float>(static_cast<std::int32_t>(get32(p, bigEndian)) * scale32); });
    }
}

// Checks shared by both containers, after the format-specific ones; sets the channels decoded.
int checkHeader(std::uint16_t channels, std::int16_t bits, double rate, std::uint16_t channelLimit,
                std::uint16_t& decoded)
{
    if (bits == 0 || channels == 0)
        return -2;
    // A limit of 1 on a 6-channel file decodes 1 channel; a limit of 0, or of 8, decodes all 6.
    decoded = channelLimit != 0 && channelLimit < channels ? channelLimit : channels;
    // The rate test is written as a negated range, so a NaN would fail it too, as does the
    // infinity readAiff produces for a reserved exponent.
    if (decoded > maxChannels || !(rate >= minSampleRate && rate <= maxSampleRate))
        return -7;
    return 0;
}

// Reads the first keptBytes of each of `frames` frames of frameBytes. Small frames are read
// whole in batches (a few bytes too many, far fewer calls); wide ones one prefix at a time, so
// the other channels of a file with thousands of them are never read.
bool gatherFrames(ByteSource& source, std::uint64_t offset, std::uint64_t frames, std::uint64_t frameBytes,
                  std::uint64_t keptBytes, std::uint8_t* out)
{
    // With no channel dropped the frames are contiguous, so a single read fetches them.
    if (keptBytes == frameBytes)
        return source.readExactly(offset, out, static_cast<std::size_t>(frames * frameBytes));
    constexpr std::uint64_t batchBytes = 4096, wideFrame = 256;
    if (frameBytes > wideFrame)
    {
        for (std::uint64_t i = 0; i < frames; ++i)
            if (!source.readExactly(offset + i * frameBytes, out + i * keptBytes, static_cast<std::size_t>(keptBytes)))
                return false;
        return true;
    }
    std::uint8_t batch[batchBytes];
    // At least 16 frames fit, since frameBytes is at most 256 here.
    const std::uint64_t perBatch = batchBytes / frameBytes;
    for (std::uint64_t first = 0; first < frames; first += perBatch)
    {
        const std::uint64_t count = std::min(perBatch, frames - first);
        // The last frame of a batch is read only as far as its kept bytes. With 12-byte frames and
        // 2 kept bytes, 341 frames take 340 * 12 + 2 = 4082 bytes. This matches the span decode
        // checks, so a source ending right after the last kept bytes still reads in full.
        if (!source.readExactly(offset + first * frameBytes, batch,
                                static_cast<std::size_t>((count - 1) * frameBytes + keptBytes)))
            return false;
        for (std::uint64_t j = 0; j < count; ++j)
            std::memcpy(out + (first + j) * keptBytes, batch + j * frameBytes, static_cast<std::size_t>(keptBytes));
    }
    return true;
}
} // namespace

AudioFile::~AudioFile()
{
    // samples owns its array through a raw pointer and needs this delete, while retired frees its
    // own entries. No hold is waited for, so readers must be finished before the record is
    // destroyed.
    delete samples.load();
}

int AudioFile::openFile(const char* utf8Path, std::uint32_t startFrame, std::uint32_t maxFrames, bool headerOnly,
                        std::uint16_t channelLimit)
{
    const auto source = ByteSource::openFile(utf8Path);
    if (source == nullptr)
        return -1;
    return open(*source, startFrame, maxFrames, headerOnly, channelLimit);
}

int AudioFile::openMemory(const void* data, std::uint32_t size, std::uint32_t startFrame, std::uint32_t maxFrames,
                          bool headerOnly, std::uint16_t channelLimit)
{
    if (data == nullptr || size == 0 || *static_cast<const std::uint8_t*>(data) == 0)
        return -1;
    // The block is needed only until this call returns, because the decoded samples are copies.
    MemoryByteSource source(data, size);
    return open(source, startFrame, maxFrames, headerOnly, channelLimit);
}

int AudioFile::open(ByteSource& source, std::uint32_t startFrame, std::uint32_t maxFrames, bool headerOnly,
                    std::uint16_t channelLimit)
{
    // Zeroed so that a source shorter than 4 bytes matches neither id and gives -6.
    std::uint8_t magic[4] = {};
    source.read(0, magic, sizeof magic);
    Header header;
    int code;
    if (sameId(magic, "RIFF"))
        code = readWave(source, header, channelLimit);
    else if (sameId(magic, "FORM"))
        code = readAiff(source, header, channelLimit);
    else
        return -6;
    if (code != 0)
        return code;
    return decode(source, header, startFrame, maxFrames, headerOnly);
}

int AudioFile::readWave(ByteSource& source, Header& header, std::uint16_t channelLimit)
{
    std::uint8_t bytes[24];
    if (!source.readExactly(8, bytes, 4) || !sameId(bytes, "WAVE"))
        return -6;

    std::uint64_t position = 12;
    // Offsets into bytes count from the chunk's size field: tag at 4, channels at 6, rate at 8,
    // block alignment at 16 and bits at 18.
    if (!findChunk(source, position, "fmt ", false) || !source.readExactly(position, bytes, 20))
        return -2;
    std::uint16_t tag = get16(bytes + 4, false);
    header.channels = get16(bytes + 6, false);
    header.rate = get32(bytes + 8, false);
    const std::uint16_t blockAlign = get16(bytes + 16, false);
    header.bits = static_cast<std::int16_t>(get16(bytes + 18, false));
    if (tag == 0xfffe)
    {
        // WAVE_FORMAT_EXTENSIBLE: extension size and valid bits, the speaker mask, then the
        // sub-format GUID, whose first two bytes are the format tag.
        if (!source.readExactly(position + 24, bytes, 10))
            return -2;
        header.mask = static_cast<std::int32_t>(get32(bytes, false));
        tag = get16(bytes + 4, false);
    }
    if (tag != 1 && tag != 3)
        return -7;
    if (const int code = checkHeader(header.channels, header.bits, header.rate, channelLimit, header.decodedChannels);
        code != 0)
        return code;
    // Rounds bits up to whole bytes: 12 bits take 2 and 24 take 3, so 24-bit stereo needs a block
    // alignment of 6. It must follow checkHeader, because zero bits would wrap the subtraction.
    // The unsigned cast turns a negative bit count into a large width, which decode refuses.
    header.bytesPerSample = (static_cast<std::uint16_t>(header.bits) - 1u) / 8u + 1u;
    if (header.bytesPerSample * header.channels != blockAlign)
        return -7;
    header.isFloat = tag == 3;

    // The search restarts at the first chunk, so the data chunk may stand before the format chunk.
    position = 12;
    if (!findChunk(source, position, "data", false) || !source.readExactly(position, bytes, 4))
        return -2;
    header.dataOffset = position + 4;
    // A file written to a pipe states the largest size (its writer could not go back), and a cut
    // one states more than it holds: the samples are those the file holds.
    const std::uint64_t held = source.size() > header.dataOffset ? source.size() - header.dataOffset : 0;
    // The divisions drop an incomplete last frame: a stated size of 0xFFFFFFFF with 1003 bytes
    // held, in 16-bit stereo, gives 1003 / 2 / 2 = 250 frames.
    header.frames = std::min<std::uint64_t>(get32(bytes, false), held) / header.bytesPerSample / header.channels;
    return 0;
}

int AudioFile::readAiff(ByteSource& source, Header& header, std::uint16_t channelLimit)
{
    std::uint8_t bytes[24];
    if (!source.readExactly(8, bytes, 4))
        return -6;
    const bool compressed = sameId(bytes, "AIFC");
    if (!compressed && !sameId(bytes, "AIFF"))
        return -6;
    header.bigEndian = true;

    std::uint64_t position = 12;
    if (!findChunk(source, position, "COMM", true) || !source.readExactly(position, bytes, 22))
        return -2;
    header.channels = get16(bytes + 4, true);
    header.frames = get32(bytes + 6, true);
    header.bits = static_cast<std::int16_t>(get16(bytes + 10, true));

    // The rate is an 80-bit IEEE 754 extended number: sign and exponent, then a 64-bit mantissa
    // with an explicit integer bit.
    const std::uint16_t signAndExponent = get16(bytes + 12, true);
    const int exponent = signAndExponent & 0x7fff;
    double rate = HUGE_VAL;
    // The exponent bias is 16383 and the mantissa has 63 fraction bits, so the low word scales by
    // 2^(exponent - 16446) and the high word by 2^32 more. For 44100 Hz the exponent is 16398 and
    // the high word 44100 * 65536, which 2^-16 brings back to 44100.
    if (exponent <= 32766)
        rate = std::ldexp(static_cast<double>(get32(bytes + 14, true)), exponent - 16414) +
               std::ldexp(static_cast<double>(get32(bytes + 18, true)), exponent - 16446);
    if ((signAndExponent & 0x8000) != 0)
        rate = -rate;
    rate = std::floor(rate + 0.5);

    if (compressed)
    {
        std::uint8_t type[4];
        if (!source.readExactly(position + 22, type, 4))
            return -2;
        if (sameId(type, "fl32") || sameId(type, "FL32"))
            header.isFloat = true;
        else if (!sameId(type, "NONE"))
            return -7;
    }
    if (const int code = checkHeader(header.channels, header.bits, rate, channelLimit, header.decodedChannels);
        code != 0)
        return code;
    // Converted only after checkHeader has bounded the rate, as casting a double outside the range
    // of the integer type is undefined.
    header.rate = static_cast<std::uint32_t>(rate);
    header.bytesPerSample = (static_cast<std::uint16_t>(header.bits) - 1u) / 8u + 1u;

    // A file that states no frames may lack the sound chunk, so it is looked up only when there is
    // something to read.
    if (header.frames != 0)
    {
        position = 12;
        if (!findChunk(source, position, "SSND", true) || !source.readExactly(position + 4, bytes, 4))
            return -2;
        // The chunk's size, offset and block size fields take 12 bytes, and the samples begin as
        // many bytes after them as the offset field says.
        header.dataOffset = position + 12 + get32(bytes, true);
    }
    return 0;
}

int AudioFile::decode(ByteSource& source, const Header& header, std::uint32_t startFrame, std::uint32_t maxFrames,
                      bool headerOnly)
{
    // Checked before a header-only open returns, so that checking a file tells the truth about
    // loading it.
    if (header.bytesPerSample > 4)
        return -7;

    const std::uint64_t frameBytes = std::uint64_t{header.bytesPerSample} * header.channels;
    std::uint64_t frames = 0;
    std::uint64_t offset = header.dataOffset;
    // A start at or past the end leaves 0 frames, which counts as success below. With 1000 frames
    // and a start of 100, 900 remain before maxFrames cuts them.
    if (startFrame < header.frames)
    {
        frames = header.frames - startFrame;
        offset += std::uint64_t{startFrame} * frameBytes;
    }
    if (maxFrames != 0 && frames > maxFrames)
        frames = maxFrames;

    if (frames == 0 || headerOnly)
    {
        replaceSamples(nullptr);
        storeHeader(header, static_cast<std::uint32_t>(frames));
        return 0;
    }

    // The header's size is only believed as far as the file reaches; no buffer is made for data
    // that is not there.
    const std::uint64_t keptBytes = std::uint64_t{header.bytesPerSample} * header.decodedChannels;
    // The last frame counts only its kept channels: 1000 frames of 6-channel 16-bit audio limited
    // to 1 channel span 999 * 12 + 2 = 11990 bytes. Zero frames have already returned, so frames -
    // 1 cannot wrap.
    const std::uint64_t spanBytes = (frames - 1) * frameBytes + keptBytes;
    // The offset is compared first so that the subtraction cannot wrap.
    if (offset > source.size() || spanBytes > source.size() - offset)
        return -2;
    std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[frames * keptBytes]);
    if (raw == nullptr)
        return -10;
    if (!gatherFrames(source, offset, frames, frameBytes, keptBytes, raw.get()))
        return -2;

    const std::uint64_t count = frames * header.decodedChannels;
    auto next = std::unique_ptr<Samples>(new (std::nothrow)
                                             Samples{std::unique_ptr<float[]>(new (std::nothrow) float[count]),
                                                     static_cast<std::uint32_t>(frames), header.decodedChannels});
    if (next == nullptr || next->data == nullptr)
    {
        // The old samples are released here, so the frame count drops to 0 with them; the other
        // header fields keep their earlier values.
        replaceSamples(nullptr);
        numFrames.store(0, std::memory_order_relaxed);
        return -11;
    }
    convert(raw.get(), next->data.get(), next->frames, header.decodedChannels, header.bytesPerSample, header.isFloat,
            header.bigEndian);
    replaceSamples(std::move(next));
    storeHeader(header, static_cast<std::uint32_t>(frames));
    // Set last, so that a reader who sees ready also sees the array and header fields stored
    // before it.
    ready.store(true);
    return 0;
}

void AudioFile::replaceSamples(std::unique_ptr<Samples> next)
{
    // ready falls before inUse is read, while getChannelData raises inUse before it reads ready.
    // So either the reader sees the reload and backs off, or this loop sees the hold and waits.
    // Swapping either pair would let an array be freed under a holder.
    ready.store(false);
    while (inUse.load())
        std::this_thread::yield();
    // Ownership moves into samples and out to old, which frees the array on return unless it is
    // retired. handedOut is not cleared again, so after one pointer without hold every later
    // replaced array is retired.
    std::unique_ptr<Samples> old(samples.exchange(next.release()));
    // A reader that took a pointer without hold may still be reading the old array.
    if (old != nullptr && handedOut.load())
        retired.push_back(std::move(old));
}

void AudioFile::storeHeader(const Header& header, std::uint32_t frames)
{
    numFrames.store(frames, std::memory_order_relaxed);
    bitsPerSample.store(header.bits, std::memory_order_relaxed);
    // This is the file's own channel count; the number decoded is kept in Samples::channels.
    numChannels.store(header.channels, std::memory_order_relaxed);
    sampleRate.store(header.rate, std::memory_order_relaxed);
    channelMask.store(header.mask, std::memory_order_relaxed);
}

float* AudioFile::getChannelData(std::uint32_t channel, bool hold)
{
    if (channel >= getNumChannels())
    {
        inUse.store(false);
        return nullptr;
    }
    // A reader that already holds skips the ready test. A waiting reload has lowered ready but
    // cannot swap until the hold ends, so further channels still come from the same array.
    if (!(hold && inUse.load()))
    {
        inUse.store(hold);
        if (!ready.load())
        {
            inUse.store(false);
            return nullptr;
        }
    }
    // Marked before the pointer is taken: a reload that swaps the array after this load sees
    // the mark and keeps the old array.
    if (!hold)
        handedOut.store(true);
    Samples* current = samples.load();
    // The earlier test used the file's channel count, this one the decoded count: channel 3 of a
    // 6-channel file opened with a limit of 1 stops here.
    if (current == nullptr || channel >= current->channels)
        return nullptr;
    return current->data.get() + static_cast<std::size_t>(channel) * current->frames;
}

} // namespace Pyrane
