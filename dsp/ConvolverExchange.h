#pragma once

#include "dsp/FFTConvolver.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace Pyrane
{

// Hands new impulse responses from the thread that prepares them to the audio thread without
// a lock on the audio side. The control side prepares a spare convolver completely and
// publishes it as next; the audio thread takes next over at the start of a block (it becomes
// active and the old active retires). A second next published before the audio thread took the
// first replaces it: the last response given wins.
//
// Nothing the audio thread may be running is ever rewritten or freed by the control side: each
// preparation builds a fresh convolver, or after reserve reuses a spare no one runs, and retired
// ones are freed (kept as spares after reserve) by the control side's next call or the destructor.
// The audio side only moves indices, so it allocates and locks nothing.
// Control calls may come from several threads; they are serialised among themselves.
//
// The control state is owned through one atomic flag. Control calls queue on a mutex and then
// spin for the flag, which only tryPrepareNext holds besides them; tryPrepareNext takes the flag
// with one exchange and never touches the mutex, so it never waits and never enters the kernel.
class ConvolverExchange
{
public:
    using Convolver = FFTConvolver<float, 1>;

    enum class Handover
    {
        published,
        refused, // the convolver refused the response; nothing published
        noRoom,  // no reserved spare fits it; nothing published
        busy     // a control call held the control side; nothing done, try again later
    };

    // Holds the control side until destroyed: control calls from other threads wait and
    // tryPrepareNext reports busy. The holding thread must not call the control side itself.
    class ControlHold
    {
    public:
        explicit ControlHold(ConvolverExchange& owner);
        ~ControlHold();
        ControlHold(const ControlHold&) = delete;
        ControlHold& operator=(const ControlHold&) = delete;

    private:
        ConvolverExchange& exchange;
    };

    // Active: the 64-sample unit impulse at block size 64.
    ConvolverExchange();
    ~ConvolverExchange();

    ConvolverExchange(const ConvolverExchange&) = delete;
    ConvolverExchange& operator=(const ConvolverExchange&) = delete;

    // Control side. Prepares a spare from the response and publishes it as next; false (nothing
    // published) when the convolver refuses the response.
    bool prepareNext(const float* response, int32_t length, int32_t blockSize, float threshold);
    // The same at the newest convolver's block size.
    bool prepareNext(const float* response, int32_t length, float threshold);
    // The newest response given (next when one waits, else active) again, at another block size.
    bool repartitionNext(int32_t blockSize, float threshold);

    // Control side. Keeps the spare convolvers allocated from now on, each with room for
    // responses up to maxLength samples at blockSize (the newest's block size when <= 0): a later
    // preparation that fits is made in place in a spare and allocates nothing, so it may run on
    // the audio thread. A call at another block size makes room again.
    bool reserve(int32_t maxLength, int32_t blockSize);

    // prepareNext at the newest convolver's block size for a thread that must not wait (the
    // audio thread, for a renderer that makes responses there): busy instead of waiting when a
    // control call runs. Only ever prepares in a reserved spare and frees nothing, so it
    // allocates nothing either; noRoom when no spare fits (nothing reserved, too long a response).
    Handover tryPrepareNext(const float* response, int32_t length, float threshold);

    // Audio side, at the start of a block: adopts a waiting next, which continues the old
    // active's output owed to past input (heard once), and returns the active convolver.
    Convolver& takeNext();
    Convolver& getActive() { return *slots[static_cast<std::size_t>(activeIndex)]; }

private:
    enum State
    {
        vacant,
        inUse, // active, or next not yet taken
        retired
    };
    static constexpr int slotCount = 4;
    static constexpr int none = -1;

    bool prepareLocked(const float* response, int32_t length, int32_t blockSize, float threshold);
    bool publish(std::unique_ptr<Convolver> convolver);
    void collectLocked();
    Handover prepareInSpare(const float* response, int32_t length, int32_t blockSize, float threshold);
    void release(int index);

    std::array<std::unique_ptr<Convolver>, slotCount> slots;
    std::array<std::atomic<int>, slotCount> states{};
    std::atomic<int> next{none};
    int activeIndex = 0;        // audio side only
    int newestIndex = 0;        // with controlBusy held
    int32_t reservedLength = 0; // with controlBusy held: spares are kept and reused when positive
    std::mutex controlQueue;    // control threads only
    std::atomic<bool> controlBusy{false};
};

} // namespace Pyrane
