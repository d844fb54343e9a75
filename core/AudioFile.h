#pragma once

#include "core/ByteSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pyrane
{

// Decodes an uncompressed WAV, AIFF or AIFC file (from a path or a memory block) into planar
// float samples: integers scaled by exact powers of two to [-1, 1), floats taken unchanged.
// The cabinet engines load user and built-in impulse responses with it.
//
// A WAV data chunk whose size runs past the end of the file (one written to a pipe, or cut
// short) holds the whole frames that are there; an AIFF's frame count is its header's.
//
// Open results: 0 success (also zero frames or header only); -1 nothing to open; -2 a needed
// chunk missing, a short read (an AIFF frame count or offset past the end of the file
// included), zero channels or bits; -6 not RIFF/WAVE nor FORM/AIFF/AIFC; -7 an unsupported format (a WAV tag other than
// PCM and IEEE float, a wrong block alignment, samples wider than 4 bytes, an AIFC compression
// other than "NONE", "fl32" and "FL32", a rate outside 1 Hz to 768 kHz, more than 32 channels);
// -10 and -11 no memory for the raw or the decoded samples. A failure leaves the header fields
// as they were; one before decoding starts also keeps the previous samples.
//
// A channel limit decodes only the first channels of each frame (0: all of them). The cap of 32
// channels then applies to the channels decoded, and the bytes of the others are never read, so
// a loader that uses one channel opens a file of any channel count in bounded time and memory.
// The header still reports the file's own channel count.
//
// A record may be reopened while another thread still reads samples it handed out. A reader
// that passes hold = true keeps the reload waiting until it calls again with hold = false; the
// pointers handed out without hold are not known to be finished with, so the arrays they point
// into are kept, not freed, until the record is destroyed. One thread opens a record at a time.
class AudioFile
{
public:
    AudioFile() = default;
    ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Skips startFrame frames, reads at most maxFrames frames (all when 0), and with headerOnly
    // fills the header fields without decoding (and releases earlier samples).
    int openFile(const char* utf8Path, std::uint32_t startFrame, std::uint32_t maxFrames, bool headerOnly,
                 std::uint16_t channelLimit = 0);
    // The same over a caller's block, read in place; a null or empty block, or one whose first
    // byte is zero, gives -1.
    int openMemory(const void* data, std::uint32_t size, std::uint32_t startFrame, std::uint32_t maxFrames,
                   bool headerOnly, std::uint16_t channelLimit = 0);
    // The same over any byte source.
    int open(ByteSource& source, std::uint32_t startFrame, std::uint32_t maxFrames, bool headerOnly,
             std::uint16_t channelLimit = 0);

    std::uint16_t getNumChannels() const noexcept { return numChannels.load(std::memory_order_relaxed); }
    std::uint32_t getSampleRate() const noexcept { return sampleRate.load(std::memory_order_relaxed); }
    std::uint32_t getNumFrames() const noexcept { return numFrames.load(std::memory_order_relaxed); }
    std::int16_t getBitsPerSample() const noexcept { return bitsPerSample.load(std::memory_order_relaxed); }
    std::int32_t getChannelMask() const noexcept { return channelMask.load(std::memory_order_relaxed); }
    bool isReady() const noexcept { return ready.load(); }

    // The samples of one channel (getNumFrames() values), or null when the channel does not
    // exist, lies past the channel limit or nothing is decoded. With hold true the samples stay until a call with hold
    // false.
    float* getChannelData(std::uint32_t channel, bool hold);

    // Frees the arrays that earlier opens replaced while pointers into them were out. Only for
    // an owner that knows no thread still reads a pointer taken before the last open.
    void releaseRetiredSamples() { retired.clear(); }

private:
    struct Samples
    {
        std::unique_ptr<float[]> data;
        std::uint32_t frames;
        std::uint16_t channels;
    };

    struct Header
    {
        std::uint16_t channels = 0;
        std::int16_t bits = 0;
        std::uint32_t rate = 0;
        std::int32_t mask = 0;
        std::uint32_t bytesPerSample = 0;
        bool isFloat = false;
        bool bigEndian = false;
        std::uint64_t dataOffset = 0;      // where the sample data begins
        std::uint64_t frames = 0;          // as the header states them
        std::uint16_t decodedChannels = 0; // the first ones, as the channel limit allows
    };

    int readWave(ByteSource& source, Header& header, std::uint16_t channelLimit);
    int readAiff(ByteSource& source, Header& header, std::uint16_t channelLimit);
    int decode(ByteSource& source, const Header& header, std::uint32_t startFrame, std::uint32_t maxFrames,
               bool headerOnly);
    void replaceSamples(std::unique_ptr<Samples> next);
    void storeHeader(const Header& header, std::uint32_t frames);

    std::atomic<Samples*> samples{nullptr};
    std::vector<std::unique_ptr<Samples>> retired; // handed out without hold; freed with the record
    std::atomic<bool> ready{false};
    std::atomic<bool> inUse{false};
    std::atomic<bool> handedOut{false};
    std::atomic<std::uint32_t> numFrames{0};
    std::atomic<std::uint32_t> sampleRate{0};
    std::atomic<std::int32_t> channelMask{0};
    std::atomic<std::int16_t> bitsPerSample{0};
    std::atomic<std::uint16_t> numChannels{0};
};

} // namespace Pyrane
