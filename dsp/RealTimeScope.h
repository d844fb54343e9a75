#pragma once

namespace Pyrane
{

// Marks the calling thread, for the scope's life, as an audio thread that plays in real time: the
// processor opens one around each block it plays for a host that is not rendering offline. A block
// whose change needs work that may take longer than a block (a cabinet render) asks isActive() and,
// while it is, leaves that work to its owner's service off the audio thread and keeps playing as
// it was; anywhere else (offline renders, control threads, blocks driven on their own) the work is
// done at once on the calling thread.
class RealTimeScope
{
public:
    explicit RealTimeScope(bool realTime) noexcept : previous(active) { active = realTime; }
    ~RealTimeScope() { active = previous; }
    RealTimeScope(const RealTimeScope&) = delete;
    RealTimeScope& operator=(const RealTimeScope&) = delete;

    static bool isActive() noexcept { return active; }

private:
    bool previous;
    // Initial-exec: in a plug-in the host loads, other thread-local storage is made on each
    // thread's first use, an allocation on the audio thread's first block.
    __attribute__((tls_model("initial-exec"))) static thread_local bool active;
};

} // namespace Pyrane
