#include "framework/MidiLearnHandler.h"

#include "core/FileStreams.h"
#include "core/JSON.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <thread>

namespace Pyrane
{

namespace
{

// Far above any real bindings file; a larger one is not read into memory.
constexpr int64_t maximumBindingsFileSize = 16 * 1024 * 1024;

const char* const invalidBindingsFile = "The selected file doesn't contain valid MIDI bindings data";

bool isMidiNumber(int number) noexcept
{
    return number >= 0 && number <= 127;
}

// The number a binding element's first member names: the whole name must read as a decimal
// number (leading blanks allowed), and its leading integer must be a MIDI number; -1 otherwise.
// "12.7" therefore gives 12.
int readMidiNumber(const String& name)
{
    if (name.isNullOrEmpty())
        return -1;
    const std::string text = name.toStdString();
    std::istringstream whole(text);
    whole.imbue(std::locale::classic());
    double number = 0.0;
    whole >> number;
    if (whole.fail() || whole.peek() != std::char_traits<char>::eof())
        return -1;
    std::istringstream leading(text);
    leading.imbue(std::locale::classic());
    long integer = -1;
    leading >> integer;
    if (leading.fail() || integer < 0 || integer > 127)
        return -1;
    return static_cast<int>(integer);
}

MidiBindingSet* findSet(MidiBindingTable& table, int number) noexcept
{
    if (!isMidiNumber(number))
        return nullptr;
    MidiBindingTable::Entry* entry = table.findEntry(static_cast<uint8_t>(number));
    return entry != nullptr ? &entry->value : nullptr;
}

// Into the number's set, or a new set; a set that already holds the target keeps its binding.
void insertBinding(MidiBindingTable& table, int number, const MidiBinding& binding)
{
    if (MidiBindingSet* set = findSet(table, number))
    {
        set->add(binding);
        return;
    }
    MidiBindingSet fresh;
    fresh.add(binding);
    table.put(static_cast<uint8_t>(number), fresh);
}

template <typename Predicate> void removeFromEverySet(MidiBindingTable& table, Predicate shouldGo)
{
    for (auto& entry : table)
        for (int i = entry.value.size(); --i >= 0;)
            if (shouldGo(entry.value[i]))
                entry.value.remove(i);
}

} // namespace

bool MidiLearnHandler::LearnQueue::hasSpace() const noexcept
{
    return written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire) < capacity;
}

void MidiLearnHandler::LearnQueue::push(const LearnedMessage& message) noexcept
{
    const uint32_t position = written.load(std::memory_order_relaxed);
    messages[position % capacity] = message;
    written.store(position + 1, std::memory_order_release);
}

bool MidiLearnHandler::LearnQueue::pop(LearnedMessage& message) noexcept
{
    const uint32_t position = read.load(std::memory_order_relaxed);
    if (position == written.load(std::memory_order_acquire))
        return false;
    message = messages[position % capacity];
    read.store(position + 1, std::memory_order_release);
    return true;
}

MidiLearnHandler::MidiLearnHandler(const Program& programToCopy, const File& bindingsFile, const String& key)
    : program(programToCopy), globalBindingsFile(bindingsFile), metadataKey(key),
      audioTables(std::make_shared<const MidiBindingTables>())
{
    importBindings(globalBindingsFile);
}

void MidiLearnHandler::startLearning(const MidiBinding& request, const MidiLearnEvent* replaced)
{
    // The old request ends first; a message that the audio thread already took for it is
    // queued before the request changes, and completes with the request it was taken for.
    armed.store(false, std::memory_order_seq_cst);
    while (audioLearning.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    completePendingLearns();

    pendingBinding = request;
    if (pendingBinding.target == MidiBinding::TapTempo)
        pendingBinding.tap = true;
    replacedBinding = MidiBinding();
    replacedBinding.target = replaced != nullptr ? request.target : -1;
    replacedBinding.kind = replaced != nullptr ? replaced->kind : static_cast<int>(MidiBinding::None);
    replacedBinding.number = replaced != nullptr ? replaced->number : -1;
    learning.store(true, std::memory_order_seq_cst);
    armed.store(true, std::memory_order_seq_cst);
}

void MidiLearnHandler::cancelLearning() noexcept
{
    armed.store(false, std::memory_order_seq_cst);
    learning.store(false, std::memory_order_seq_cst);
}

bool MidiLearnHandler::learnFromMessage(const MidiLearnEvent& message, bool stopAfter) noexcept
{
    if ((message.kind != MidiBinding::CC && message.kind != MidiBinding::PC) || !isMidiNumber(message.number))
        return false;
    // seq_cst pairs with startLearning: either it sees this flag and waits for the push, or
    // this thread sees the old request already ended.
    audioLearning.store(true, std::memory_order_seq_cst);
    bool taken = false;
    if (armed.load(std::memory_order_seq_cst) && learnedMessages.hasSpace())
    {
        taken = !stopAfter || armed.exchange(false, std::memory_order_seq_cst);
        if (taken)
            learnedMessages.push({message, stopAfter});
    }
    audioLearning.store(false, std::memory_order_release);
    return taken;
}

int MidiLearnHandler::completePendingLearns()
{
    int completed = 0;
    LearnedMessage learned;
    while (learnedMessages.pop(learned))
    {
        completeLearn(learned.message, learned.endsLearn);
        ++completed;
    }
    return completed;
}

const MidiBindingTables& MidiLearnHandler::getAudioBindings() noexcept
{
    audioTables.take();
    return *audioTables.get();
}

void MidiLearnHandler::completeLearn(const MidiLearnEvent& message, bool endsLearn)
{
    pendingBinding.kind = message.kind;
    pendingBinding.number = message.number;
    const int target = pendingBinding.target;
    const int scope = pendingBinding.scope == MidiBinding::Global ? MidiBinding::Global : MidiBinding::Preset;
    pendingBinding.scope = scope;
    MidiBindingTable& global = tables.get(MidiBinding::Global, message.kind);

    if (MidiBinding::isFeature(target))
        global.remove(static_cast<uint8_t>(message.number));
    else if (scope == MidiBinding::Global)
    {
        // A global number drives either features or parameters, never both.
        if (MidiBindingSet* set = findSet(global, message.number))
            for (int i = set->size(); --i >= 0;)
                if ((*set)[i].isFeature() && (*set)[i].number == message.number)
                    set->remove(i);
    }

    clearTheWay(tables.get(scope, MidiBinding::CC), MidiBinding::CC);
    clearTheWay(tables.get(scope, MidiBinding::PC), MidiBinding::PC);
    insertBinding(tables.get(scope, message.kind), message.number, pendingBinding);
    publishTables();

    saveIfGlobal(scope);
    // startLearning completes every queued message before it arms again, so this ends the learn
    // the message was taken for; it ends before the listeners hear, as one may arm the next.
    if (endsLearn)
        learning.store(false, std::memory_order_seq_cst);
    // A copy: a listener may arm the next learn while it is told.
    const MidiBinding learned = pendingBinding;
    notify(scope, learned, MidiBindingChangeListener::Learned);
}

void MidiLearnHandler::clearTheWay(MidiBindingTable& table, int kind)
{
    const int target = pendingBinding.target;
    const bool replacing = replacedBinding.number >= 0;
    if (MidiBinding::isFeature(target) && target != MidiBinding::PresetUserSelected)
    {
        // A feature is bound to one number per scope: learning it again moves it.
        removeFromEverySet(table, [target](const MidiBinding& b) { return b.target == target; });
    }
    else if (target == MidiBinding::PresetUserSelected && !replacing)
    {
        // One number per selected preset.
        const Variant& data = pendingBinding.data;
        removeFromEverySet(table,
                           [target, &data](const MidiBinding& b) { return b.target == target && b.data == data; });
    }
    else if (replacing && kind == replacedBinding.kind)
    {
        if (MidiBindingSet* set = findSet(table, replacedBinding.number))
            for (int i = set->size(); --i >= 0;)
                if ((*set)[i].target == replacedBinding.target && (*set)[i].number == replacedBinding.number)
                    set->remove(i);
    }
}

MidiBinding MidiLearnHandler::removeGlobalBinding(int target, const MidiLearnEvent& message)
{
    return removeBinding(MidiBinding::Global, target, message);
}

MidiBinding MidiLearnHandler::removePresetBinding(int target, const MidiLearnEvent& message)
{
    return removeBinding(MidiBinding::Preset, target, message);
}

MidiBinding MidiLearnHandler::removeBinding(int scope, int target, const MidiLearnEvent& message)
{
    MidiBindingTable& table = tables.get(scope, message.kind == MidiBinding::CC ? MidiBinding::CC : MidiBinding::PC);
    for (auto& entry : table)
        for (int i = entry.value.size(); --i >= 0;)
        {
            const MidiBinding& candidate = entry.value[i];
            if (candidate.target != target || candidate.number != message.number)
                continue;
            // An emptied set stays: the next save writes that kind as an empty array.
            const MidiBinding removed = entry.value.remove(i);
            publishTables();
            saveIfGlobal(scope);
            notify(scope, removed, MidiBindingChangeListener::Removed);
            return removed;
        }
    return MidiBinding();
}

void MidiLearnHandler::setGlobalBindingMin(int target, float value, const MidiLearnEvent* message)
{
    setBindingRange(MidiBinding::Global, target, value, true, message);
}

void MidiLearnHandler::setGlobalBindingMax(int target, float value, const MidiLearnEvent* message)
{
    setBindingRange(MidiBinding::Global, target, value, false, message);
}

void MidiLearnHandler::setPresetBindingMin(int target, float value, const MidiLearnEvent* message)
{
    setBindingRange(MidiBinding::Preset, target, value, true, message);
}

void MidiLearnHandler::setPresetBindingMax(int target, float value, const MidiLearnEvent* message)
{
    setBindingRange(MidiBinding::Preset, target, value, false, message);
}

void MidiLearnHandler::setBindingRange(int scope, int target, float value, bool minimum, const MidiLearnEvent* message)
{
    for (const int kind : {MidiBinding::CC, MidiBinding::PC})
        for (auto& entry : tables.get(scope, kind))
            for (MidiBinding& binding : entry.value)
            {
                if (binding.target != target ||
                    (message != nullptr && (message->kind != kind || message->number != binding.number)))
                    continue;
                (minimum ? binding.min : binding.max) = value;
                const MidiBinding changed = binding;
                publishTables();
                notify(scope, changed,
                       minimum ? MidiBindingChangeListener::MinimumChanged : MidiBindingChangeListener::MaximumChanged);
                saveIfGlobal(scope);
                return;
            }
}

void MidiLearnHandler::clearPresetBindings()
{
    tables.presetCC = MidiBindingTable(16, 0.75f);
    tables.presetPC = MidiBindingTable(16, 0.75f);
    publishTables();
}

bool MidiLearnHandler::storePresetBindings(Program& target) const
{
    if (!target.hasMetadata(metadataKey))
        return false;
    const Variant json = getBindingsJSON(MidiBinding::Preset);
    // Compared as text: a void payload equals nothing as a value, so unchanged bindings would
    // mark the program modified on every store.
    if (JSON::toString(target.getMetadataValue(metadataKey)) != JSON::toString(json))
        target.setMetadataValue(metadataKey, json);
    return true;
}

Result MidiLearnHandler::loadPresetBindings(const Variant& json)
{
    return parseBindings(json, MidiBinding::Preset);
}

Result MidiLearnHandler::importBindings(const File& file)
{
    if (!file.exists())
        return Result::failure(String("File does not exist: ") + file.getPath());
    if (!file.isRegularFile() || file.getSize() > maximumBindingsFileSize)
        return Result::failure(invalidBindingsFile);
    FileInputStream stream(file);
    if (!stream.getStatus().ok)
        return Result::failure(invalidBindingsFile);
    Variant json;
    if (!JSON::parse(stream.readEntireStreamAsString(), json).ok || !parseBindings(json, MidiBinding::Global).ok)
        return Result::failure(invalidBindingsFile);
    return Result::success();
}

Result MidiLearnHandler::exportBindings(const File& file) const
{
    if (!replaceFileWithBytes(file, JSON::toString(getBindingsJSON(MidiBinding::Global))).ok)
        return Result::failure(String("Error writing file: ") + file.getPath() +
                               "\nCheck your user permission for the selected folder and the available drive space.");
    return Result::success();
}

Result MidiLearnHandler::saveGlobalBindings() const
{
    if (!replaceFileWithBytes(globalBindingsFile, JSON::toString(getBindingsJSON(MidiBinding::Global))).ok)
        return Result::failure(String("Error writing file: ") + globalBindingsFile.getPath());
    return Result::success();
}

Variant MidiLearnHandler::getBindingsJSON(int scope) const
{
    Variant root(Variant::TypeObject);
    const MidiBindingTable& cc = tables.get(scope, MidiBinding::CC);
    const MidiBindingTable& pc = tables.get(scope, MidiBinding::PC);
    if (cc.size() > 0)
        root.setProperty("CC", tableToJSON(cc));
    if (pc.size() > 0)
        root.setProperty("PC", tableToJSON(pc));
    // The reader refuses an object with neither member, so empty tables are written as an
    // empty "CC" array, which reads back as two empty tables.
    if (root.getNumProperties() == 0)
        root.setProperty("CC", Variant(Variant::TypeArray));
    return root;
}

Variant MidiLearnHandler::tableToJSON(const MidiBindingTable& table) const
{
    Variant array(Variant::TypeArray);
    for (const auto& entry : table)
        for (const MidiBinding& binding : entry.value)
        {
            const String name = getTargetName(binding.target);
            if (name.isNull())
                continue; // a target the program does not have would not read back
            Variant object(Variant::TypeObject);
            object.setProperty(String(static_cast<uint32_t>(entry.key), "%u"), Variant(name));
            object.setProperty("Min", Variant(static_cast<double>(binding.min)));
            object.setProperty("Max", Variant(static_cast<double>(binding.max)));
            object.setProperty("Data", binding.data);
            object.setProperty("Tap", Variant(binding.tap));
            array.asArray().add(object);
        }
    return array;
}

String MidiLearnHandler::getTargetName(int target) const
{
    if (MidiBinding::isFeature(target))
        return MidiBinding::getFeatureName(target);
    if (target >= 0 && target < program.getNumParameters())
        return program.getParameter(target).getId();
    return String();
}

Result MidiLearnHandler::parseBindings(const Variant& json, int scope)
{
    if (!json.isObject())
        return Result::failure("JSON root is not an Object.");
    const bool hasCC = json.hasProperty("CC");
    const bool hasPC = json.hasProperty("PC");
    if (!hasCC && !hasPC)
        return Result::failure("JSON does not contain any CC or PC binding");
    if (hasCC && !json.getProperty("CC").isArray())
        return Result::failure("CC array not valid.");
    if (hasPC && !json.getProperty("PC").isArray())
        return Result::failure("PC array not valid.");

    MidiBindingTable cc(16, 0.75f);
    MidiBindingTable pc(16, 0.75f);
    for (const Variant& element : json.getProperty("CC").asArray())
        readBinding(element, MidiBinding::CC, scope, cc);
    for (const Variant& element : json.getProperty("PC").asArray())
        readBinding(element, MidiBinding::PC, scope, pc);
    tables.get(scope, MidiBinding::CC) = cc;
    tables.get(scope, MidiBinding::PC) = pc;
    publishTables();
    return Result::success();
}

void MidiLearnHandler::readBinding(const Variant& element, int kind, int scope, MidiBindingTable& table) const
{
    if (!element.isObject() || element.getNumProperties() == 0)
        return;
    const int number = readMidiNumber(element.getPropertyName(0));
    const Variant& targetName = element.getPropertyValue(0);
    if (number < 0 || !targetName.isString())
        return;
    int target = program.indexOfParameter(targetName.asString());
    if (target < 0)
        target = MidiBinding::findFeature(targetName.asString());
    const Variant& min = element.getProperty("Min");
    const Variant& max = element.getProperty("Max");
    if (target < 0 || !min.isNumber() || !max.isNumber())
        return;

    MidiBinding binding;
    binding.scope = scope;
    binding.target = target;
    binding.kind = kind;
    binding.number = number;
    binding.min = min.toFloat();
    binding.max = max.toFloat();
    binding.data = element.getProperty("Data");
    binding.tap = element.getProperty("Tap").getBool();
    // A tap binding's range is in milliseconds; every other one is a normalised value.
    if (!binding.tap)
    {
        binding.min = std::clamp(binding.min, 0.0f, 1.0f);
        binding.max = std::clamp(binding.max, 0.0f, 1.0f);
    }
    insertBinding(table, number, binding);
}

void MidiLearnHandler::saveIfGlobal(int scope) const
{
    if (scope == MidiBinding::Global)
        saveGlobalBindings(); // a file that cannot be written leaves the tables as they are
}

void MidiLearnHandler::notify(int scope, const MidiBinding& binding, int change)
{
    // By index: a listener may remove itself while it is told.
    for (int i = 0; i < listeners.size(); ++i)
    {
        MidiBindingChangeListener* listener = listeners[i];
        if (scope == MidiBinding::Global)
            listener->globalMidiBindingsChanged(*this, binding, change);
        else
            listener->midiBindingsChanged(*this, binding, change);
    }
}

void MidiLearnHandler::publishTables()
{
    // Built here, where allocating is allowed; the audio thread only adopts the pointer, and
    // the copy it retires is freed by a later publication on this thread.
    audioTables.publish(std::make_shared<const MidiBindingTables>(tables));
}

} // namespace Pyrane
