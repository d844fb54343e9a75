#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// UTF-8 text of at most Capacity bytes held inside the object, so that a record carrying it can
// be built and copied on the audio thread without touching the heap. Longer text is cut at the
// last whole character that fits.
template <std::size_t Capacity> class FixedText
{
public:
    static_assert(Capacity > 0 && Capacity < 65535);

    FixedText() = default;
    explicit FixedText(std::string_view text) { assign(text); }

    void assign(std::string_view text)
    {
        std::size_t n = text.size() < Capacity ? text.size() : Capacity;
        // Never end inside a multi-byte sequence: step back over continuation bytes.
        if (n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = text[i];
        length = static_cast<std::uint16_t>(n);
    }

    // True when the whole text fits, so that nothing would be cut.
    static constexpr bool fits(std::string_view text) { return text.size() <= Capacity; }

    std::string_view view() const { return std::string_view(bytes.data(), length); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    static constexpr std::size_t capacity() { return Capacity; }

private:
    std::array<char, Capacity> bytes{};
    std::uint16_t length = 0;
};

// The usage record of one processed block, handed to the report sink by value. Its texts are
// fixed-capacity, so the audio thread builds and the sink copies it without allocating.
struct PluginProcReport
{
    // An e-mail address is at most 254 bytes.
    using Email = FixedText<254>;
    using PackName = FixedText<32>;

    Email mUserEmail;
    PackName mPackName;
    // The store reads these three as unsigned 32-bit numbers.
    std::int32_t mSamplerate = 0;
    std::int32_t mTotalNumSamples = 0;
    std::int32_t mPluginInstanceId = 0;
    std::int64_t mTstamp = 0;

    // The sample-rate field for a rate in Hz: cut to whole Hz; 0 for a rate that is not a finite
    // number within the field's range.
    static std::int32_t sampleRateField(double rate);
};

// The bounded queue between the producers of usage records (every processor's audio thread) and
// the one thread that stores them. Every cell is made at construction; a push into a full queue
// fails and the record is lost instead of the queue growing. Producers never lock or wait for
// each other: each cell carries a sequence number that says whose turn it is.
class PluginProcReportQueue
{
public:
    // capacity is rounded up to a power of two, at least 2.
    explicit PluginProcReportQueue(int capacity);

    PluginProcReportQueue(const PluginProcReportQueue&) = delete;
    PluginProcReportQueue& operator=(const PluginProcReportQueue&) = delete;

    // Any thread. False, dropping the record, when the queue is full.
    bool push(const PluginProcReport& record) noexcept;
    // The consumer only. False when nothing waits.
    bool pop(PluginProcReport& record) noexcept;

    int getCapacity() const noexcept { return static_cast<int>(mask + 1); }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        PluginProcReport record;
    };

    const std::size_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<std::size_t> enqueuePosition{0};
    alignas(64) std::atomic<std::size_t> dequeuePosition{0};
};
