#pragma once

#include "core/ConcurrentObject.h"
#include "core/File.h"
#include "core/Result.h"
#include "framework/MidiBindingChangeBroadcaster.h"
#include "framework/Program.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Pyrane
{

// Keeps every MIDI binding of an instance, in two scopes: global bindings, stored in one JSON
// file shared by every instance, and preset bindings, stored in the current program's metadata.
// It also runs MIDI learn: a control arms a request and the next CC or PC message completes it.
// Owned by the application object.
//
// Threads: the tables belong to the message thread, which runs every operation here except
// learnFromMessage, isArmed and getAudioBindings. The audio thread never edits them and never
// touches the file: learnFromMessage only queues the message (lock-free, into storage made in
// advance) and the message thread completes the learn in completePendingLearns. The audio
// thread reads an immutable copy of the tables that the message thread publishes after every
// change.
//
// A learn has two flags. The audio thread routes MIDI by isArmed, which the message that ends
// the learn clears at once, so the messages after it reach their bindings. The GUI reads
// isLearning, which stays set until that message's learn has completed on the message thread,
// so whoever sees it drop finds the new binding in the tables.
class MidiLearnHandler : public MidiBindingChangeBroadcaster
{
public:
    // Loads the global file; a missing or invalid one leaves the global tables empty.
    MidiLearnHandler(const Program& program, const File& globalBindingsFile, const String& metadataKey);
    ~MidiLearnHandler() override = default;

    MidiLearnHandler(const MidiLearnHandler&) = delete;
    MidiLearnHandler& operator=(const MidiLearnHandler&) = delete;

    // Arms a learn of request; replaced names the kind and number of the binding that the
    // learned one replaces (null for none). Learns already queued complete first, with the
    // request they were made for.
    void startLearning(const MidiBinding& request, const MidiLearnEvent* replaced = nullptr);
    void cancelLearning() noexcept;
    // Any thread: whether the next CC or PC message goes to the learn.
    bool isArmed() const noexcept { return armed.load(std::memory_order_seq_cst); }
    // Message thread: from the request until the learn has completed here, or a cancel.
    bool isLearning() const noexcept { return learning.load(std::memory_order_seq_cst); }

    // Audio thread (one thread at a time); allocates nothing and takes no lock. While a learn
    // is armed, a CC or PC message is queued for the message thread and, with stopAfter, the
    // learn is disarmed (its completion then ends it). Returns whether the message was taken.
    bool learnFromMessage(const MidiLearnEvent& message, bool stopAfter) noexcept;
    // Message thread, from a timer: completes the queued learns in arrival order (tables, the
    // global file, listeners), ending the learn after a message that disarmed it. Returns how
    // many completed.
    int completePendingLearns();

    // Audio thread (one reader at a time); allocates nothing and takes no lock: the tables as
    // last published. The reference stays valid until the next call of this function.
    const MidiBindingTables& getAudioBindings() noexcept;

    // Message-thread queries of the tables.
    bool hasCCBinding(int number) const noexcept { return tables.hasCCBinding(number); }
    bool hasPCBinding(int number) const noexcept { return tables.hasPCBinding(number); }
    const MidiBindingSet& getCCBindings(int number) const noexcept { return tables.getCCBindings(number); }
    const MidiBindingSet& getPCBindings(int number) const noexcept { return tables.getPCBindings(number); }
    const MidiBinding* findBinding(int scope, int kind, int target, int number) const
    {
        return tables.findBinding(scope, kind, target, number);
    }
    const MidiBindingTable& getTable(int scope, int kind) const noexcept { return tables.get(scope, kind); }
    // The request of the armed (or last) learn.
    const MidiBinding& getPendingBinding() const noexcept { return pendingBinding; }

    // Remove the binding of target on the message's kind and number and return it; an empty
    // binding (target -1) when there is none.
    MidiBinding removeGlobalBinding(int target, const MidiLearnEvent& message);
    MidiBinding removePresetBinding(int target, const MidiLearnEvent& message);

    // Set the range end of target's binding on the message's kind and number, or of its first
    // binding when no message is named; unclamped (taps keep milliseconds).
    void setGlobalBindingMin(int target, float value, const MidiLearnEvent* message = nullptr);
    void setGlobalBindingMax(int target, float value, const MidiLearnEvent* message = nullptr);
    void setPresetBindingMin(int target, float value, const MidiLearnEvent* message = nullptr);
    void setPresetBindingMax(int target, float value, const MidiLearnEvent* message = nullptr);

    // Empties both preset tables; nobody is told.
    void clearPresetBindings();
    // Writes the preset tables into the program's value of the metadata key; false when the
    // program does not declare the key.
    bool storePresetBindings(Program& target) const;
    Result loadPresetBindings(const Variant& json);

    // Replaces the global tables with a file's bindings; the global file is not rewritten.
    Result importBindings(const File& file);
    Result exportBindings(const File& file) const;
    Result saveGlobalBindings() const;

    // The JSON form of one scope's tables, as the files and the metadata hold it.
    Variant getBindingsJSON(int scope) const;

    const File& getGlobalBindingsFile() const noexcept { return globalBindingsFile; }
    // The program whose parameters the bindings name.
    const Program& getProgram() const noexcept { return program; }
    const String& getMetadataKey() const noexcept { return metadataKey; }

private:
    // A single-producer, single-consumer ring of learn messages, from the audio thread to the
    // message thread.
    struct LearnedMessage
    {
        MidiLearnEvent message;
        bool endsLearn = false; // it disarmed the learn
    };

    class LearnQueue
    {
    public:
        bool hasSpace() const noexcept;
        void push(const LearnedMessage& message) noexcept;
        bool pop(LearnedMessage& message) noexcept;

    private:
        static constexpr uint32_t capacity = 64;
        std::array<LearnedMessage, capacity> messages{};
        std::atomic<uint32_t> written{0};
        std::atomic<uint32_t> read{0};
    };

    void completeLearn(const MidiLearnEvent& message, bool endsLearn);
    void clearTheWay(MidiBindingTable& table, int kind);
    MidiBinding removeBinding(int scope, int target, const MidiLearnEvent& message);
    void setBindingRange(int scope, int target, float value, bool minimum, const MidiLearnEvent* message);
    Result parseBindings(const Variant& json, int scope);
    void readBinding(const Variant& element, int kind, int scope, MidiBindingTable& table) const;
    Variant tableToJSON(const MidiBindingTable& table) const;
    String getTargetName(int target) const;
    void saveIfGlobal(int scope) const;
    void notify(int scope, const MidiBinding& binding, int change);
    void publishTables();

    Program program;
    File globalBindingsFile;
    String metadataKey;
    std::atomic<bool> armed{false};
    std::atomic<bool> learning{false};
    MidiBinding pendingBinding;
    MidiBinding replacedBinding;
    MidiBindingTables tables;

    LearnQueue learnedMessages;
    // Set while the audio thread is inside learnFromMessage, so that a new request waits for a
    // message that already saw the old one to be queued.
    std::atomic<bool> audioLearning{false};
    ConcurrentObject<std::shared_ptr<const MidiBindingTables>> audioTables;
};

} // namespace Pyrane
