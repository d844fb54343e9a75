/*
 * Connects a JUCE audio processor to banks of stored programs, and brings host parameters,
 * metadata, saved state, preset files, undo and MIDI bindings together around the current program.
 * A host parameter change is written to that program at once on the message thread; from another
 * thread it waits in an atomic slot until a posted call stores it. Methods that switch, revert or
 * apply programs empty those slots first, so that a late value lands in the program it was meant
 * for. Values then flow the other way through applyCurrentProgram, which pushes the program to the
 * host and runs the hooks. createHostParameters has to run before slots or host parameters are of
 * use.
 */
#include "framework/juce_ext/AudioApplication.h"

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "core/JuceStringConversions.h"
#include "core/Unicode.h"
#include "framework/TapTempo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <vector>

namespace Pyrane::juce_ext
{

namespace
{
// Made before any audio thread runs, so that looking members up there builds no string.
const String bankMember("Bank");
const String presetMember("Preset");
const String sessionMember(AudioApplication::sessionMetadataMember);
const String defaultName("Default");

// Program files are small; anything larger is not one.
constexpr int64_t maximumProgramFileSize = int64_t(16) << 20;

// The loaders add banks and programs in this order, so sorting keeps their indices independent of
// the order in which the iterator returns the files.
std::vector<File> sortedEntries(const File& folder)
{
    std::vector<File> entries;
    for (FileIterator it = folder.getFileIterator(); it.hasNext();)
        entries.push_back(it.next());
    const auto& comparator = File::CaseInsensitiveTypeAndNameComparator::getInstance();
    std::stable_sort(entries.begin(), entries.end(),
                     [&comparator](const File& a, const File& b) { return comparator.compare(a, b) < 0; });
    return entries;
}

std::vector<File> unsortedEntries(const File& folder)
{
    std::vector<File> entries;
    for (FileIterator it = folder.getFileIterator(); it.hasNext();)
        entries.push_back(it.next());
    return entries;
}

// An extension given with its dot compares with the dot, one without it without.
bool hasExtension(const File& file, const String& extension)
{
    return file.getExtension(extension.startsWith(String("."))).equals(extension);
}

Result readJSONFile(const File& file, Variant& root)
{
    // The size is tested before the file is opened, so an oversized file is never read into
    // memory. A file of exactly the limit still passes.
    if (!file.isRegularFile() || file.getSize() > maximumProgramFileSize)
        return Result::failure("Not a readable file");
    FileInputStream stream(file);
    if (!stream.getStatus().ok)
        return stream.getStatus();
    return JSON::parse(stream.readEntireStreamAsString(), root);
}

String legalFileName(const String& name)
{
    String legal(juce::File::createLegalFileName(name.toJuceString()));
    // Leading dots go as well, because loadProgramFolders passes over folders whose name starts
    // with one: a bank converted to such a folder would not be loaded again.
    while (legal.startsWith(String(".")))
        legal = legal.substring(1);
    return legal;
}
} // namespace

String formatParameterValueText(float value, int decimals, const String& label, int maximumLength)
{
    juce::String number;
    if (decimals > 0)
        number = juce::String(value, decimals);
    else if (std::isfinite(value))
    {
        // Converting a double outside the integer's range is undefined, so the value is pinned
        // first; infinities and NaN take the branch below for the same reason. Truncation goes
        // towards zero: 2.9 shows as 2 and -2.9 as -2.
        const double limited = std::clamp(static_cast<double>(value), -9.0e15, 9.0e15);
        number = juce::String(static_cast<juce::int64>(std::trunc(limited)));
    }
    else
        number = juce::String(value);
    const juce::String unit = label.toJuceString();
    if (maximumLength > 0 && number.length() + 1 + unit.length() > maximumLength)
    {
        // Decimals go first; the integer part (with its sign) always stays whole.
        const int point = number.indexOfChar('.');
        const int integerLength = point >= 0 ? point : number.length();
        const int keep = std::max(maximumLength - unit.length() - 1, integerLength);
        if (keep < number.length())
        {
            number = number.substring(0, keep);
            if (number.endsWithChar('.'))
                number = number.dropLastCharacters(1);
        }
    }
    return String(number + " " + unit);
}

// --- Undo -------------------------------------------------------------------------------------

void AudioApplication::UndoRedoHandler::beginParameterGesture(int index)
{
    const juce::AudioProcessorParameter* parameter = application.getHostParameter(index);
    if (parameter == nullptr)
        return;
    // Only the value before the gesture is known yet; 0.0 holds the place of the new value until
    // endParameterGesture fills it in. A whole drag thus becomes one undo action.
    pendingGestures.put(index, makeParameterAction(index, parameter->getValue(), 0.0));
}

void AudioApplication::UndoRedoHandler::endParameterGesture(int index)
{
    auto* entry = pendingGestures.findEntry(index);
    const juce::AudioProcessorParameter* parameter = application.getHostParameter(index);
    if (entry == nullptr)
        return;
    // Copied before the removal, because entry points into the map and must not be used after
    // remove. The pending entry goes even when the parameter no longer exists.
    Action action = entry->value;
    pendingGestures.remove(index);
    if (parameter == nullptr)
        return;
    action.newValue = static_cast<double>(parameter->getValue());
    addAction(action);
}

// Parameters go through the host, whose listener call stores the value in the program like any
// other change. Metadata takes applyProgramMetadata and not setProgramMetadata, which would record
// the undo itself as a new action.
void AudioApplication::UndoRedoHandler::apply(const Action& action, const Variant& value)
{
    if (isParameterAction(action))
    {
        if (auto* parameter = application.getHostParameter(action.target.getInt()))
            parameter->setValueNotifyingHost(value.toFloat());
    }
    else if (isMetadataAction(action))
        application.applyProgramMetadata(action.target.getString(), value);
}

// --- Construction -----------------------------------------------------------------------------

const String& AudioApplication::getUserBankName()
{
    // Takes the place of the bank name "Default" when a session is restored, a bank file is
    // converted or a MIDI command names that bank. These places must agree, or a converted bank
    // could not be found again.
    static const String name("User Presets 1");
    return name;
}

const String& AudioApplication::getUserProgramName()
{
    static const String name("User Preset 1");
    return name;
}

// The default layout declares a stereo input and a stereo output, both inactive until the host
// enables them; the false arguments say so. The other constructor takes a layout from the caller.
AudioApplication::AudioApplication(AudioApplicationDescriptor* applicationDescriptor)
    : AudioApplication(applicationDescriptor, BusesProperties()
                                                  .withInput("Input", juce::AudioChannelSet::stereo(), false)
                                                  .withOutput("Output", juce::AudioChannelSet::stereo(), false))
{
}

// The descriptor must not be null, since it is dereferenced while the members are being
// initialised.
AudioApplication::AudioApplication(AudioApplicationDescriptor* applicationDescriptor, const BusesProperties& buses)
    : juce::AudioProcessor(buses), descriptor(applicationDescriptor), bankAggregator(*applicationDescriptor),
      undoRedoHandler(*this)
{
    // Tempo and time signature stay zero until the host first delivers a position, because
    // updatePlayPosition returns this record unchanged while there is none.
    positionInfo.bpm = 0.0;
    positionInfo.timeSigNumerator = 0;
    positionInfo.timeSigDenominator = 0;
}

AudioApplication::~AudioApplication()
{
    // No posted call may run on what is being torn down.
    callQueue.shutdown();
    if (midiLearnHandler != nullptr)
        midiLearnHandler->removeListener(this);
}

// --- juce::AudioProcessor ---------------------------------------------------------------------

void AudioApplication::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The sample rate hook runs before the block size hook, so an override of the second can rely
    // on the rate being set.
    prepareSampleRate(static_cast<float>(sampleRate));
    prepareBlockSize(maximumExpectedSamplesPerBlock);
}

void AudioApplication::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Output channels without a matching input may hold leftovers from the host, so they are
    // silenced before processing. With 1 input and 2 outputs, channel 1 is cleared and channel 0
    // keeps its input. The limit also respects a buffer with fewer channels than the declared
    // outputs, and a buffer already marked as cleared needs no work.
    if (!buffer.hasBeenCleared())
    {
        const int last = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
        for (int channel = getTotalNumInputChannels(); channel < last; ++channel)
            buffer.clear(channel, 0, buffer.getNumSamples());
    }
    processAudio(buffer, midi);
}

// --- Host parameters --------------------------------------------------------------------------

void AudioApplication::createHostParameters(const Program& program)
{
    const int count = program.getNumParameters();
    pendingValues.values.reset(new std::atomic<float>[static_cast<size_t>(count)]);
    pendingValues.waiting.reset(new std::atomic<bool>[static_cast<size_t>(count)]);
    // The arrays are created without initial values, so each slot is given a value and a lowered
    // flag before anything can read it.
    for (int i = 0; i < count; ++i)
    {
        pendingValues.values[static_cast<size_t>(i)].store(0.0f);
        pendingValues.waiting[static_cast<size_t>(i)].store(false);
    }
    // Set once the slots are filled: storeParameterValue ignores indices at or above count, so
    // until then no change can reach a slot.
    pendingValues.count = count;

    const Program* current = bankAggregator.getCurrentBankIndex() >= 0 ? getCurrentProgramObject() : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const auto& attributes = program.getParameterAttributes(i);
        const ParameterRange range = attributes.range;
        const juce::ParameterID id(program.getParameter(i).getId().toJuceString(), attributes.versionHint);
        const juce::String name = attributes.displayName.toJuceString();
        // The starting value comes from the selected program if it has this index, otherwise from
        // the declared default. JUCE takes the same number as the parameter's default, so the
        // program selected at this moment also decides what a host reset returns to.
        const float normalised = current != nullptr && i < current->getNumParameters() ? current->getParameterValue(i)
                                                                                       : program.getParameterDefault(i);

        std::unique_ptr<juce::RangedAudioParameter> parameter;
        if (attributes.kind >= 2)
        {
            juce::StringArray labels;
            for (const String& label : attributes.choiceLabels)
                labels.add(label.toJuceString());
            const int numLabels = labels.size();
            // Maps the normalised value to a label: with 4 labels, 0.5 gives index 2, while 1.0
            // gives 4 and is pulled back to 3. Without labels the step back gives -1, which the
            // last line raises to 0.
            int defaultIndex = static_cast<int>(static_cast<float>(numLabels) * normalised);
            if (defaultIndex >= numLabels)
                defaultIndex = numLabels - 1;
            defaultIndex = std::max(defaultIndex, 0);
            auto choiceAttributes = juce::AudioParameterChoiceAttributes()
                                        .withLabel(attributes.label.toJuceString())
                                        .withMeta(attributes.meta);
            parameter = std::make_unique<juce::AudioParameterChoice>(id, name, labels, defaultIndex, choiceAttributes);
        }
        else
        {
            // The lambdas hold their own copies of the range, and of the text settings below,
            // because the host calls them long after this method has returned. The start and end
            // that JUCE passes are ignored, as the copied range does the whole mapping.
            juce::NormalisableRange<float> hostRange(
                range.min, range.max, [range](float, float, float x) { return range.fromNormalised(x); },
                [range](float, float, float v) { return range.toNormalised(v, false); });
            const int decimals = attributes.decimals;
            const String label = attributes.label;
            const auto custom = attributes.valueToText;
            auto floatAttributes =
                juce::AudioParameterFloatAttributes()
                    .withCategory(juce::AudioProcessorParameter::genericParameter)
                    .withMeta(attributes.meta)
                    .withStringFromValueFunction(
                        [decimals, label, custom](float value, int maximumLength)
                        {
                            if (custom)
                                return custom(value, maximumLength).toJuceString();
                            return formatParameterValueText(value, decimals, label, maximumLength).toJuceString();
                        });
            // Programs hold normalised values, but this constructor expects its default in real
            // units, hence the conversion.
            parameter = std::make_unique<juce::AudioParameterFloat>(id, name, hostRange,
                                                                    range.fromNormalised(normalised), floatAttributes);
        }
        parameter->addListener(this);
        // The processor takes ownership here. JUCE numbers parameters in the order they are added,
        // so host index and program index agree as long as no other parameter was added before
        // these.
        addParameter(parameter.release());
    }
}

juce::AudioProcessorParameter* AudioApplication::getHostParameter(int index) const
{
    // Null for an index outside the list, which can happen with a MIDI binding whose target the
    // application does not have; callers test for it and skip the change.
    const auto& parameters = getParameters();
    return index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
}

// JUCE calls this on the thread that made the change, which may be the audio thread, so
// parameterChanged must be fit to run there. The value is stored first, so a hook that asks
// getStoredParameterValue gets the new one.
void AudioApplication::parameterValueChanged(int index, float value)
{
    storeParameterValue(index, value);
    parameterChanged(index, value);
}

void AudioApplication::storeParameterValue(int index, float value)
{
    if (index < 0 || index >= pendingValues.count)
        return;
    const auto slot = static_cast<size_t>(index);
    if (isMessageThread())
    {
        // A value still waiting from another thread is older than this one.
        pendingValues.waiting[slot].store(false);
        if (Program* program = getCurrentProgramObject())
            program->setParameterValue(index, value);
        return;
    }
    // The value is written before its flag goes up. A reader that sees the flag therefore loads
    // this value or a newer one, never the one before it.
    pendingValues.values[slot].store(value);
    pendingValues.waiting[slot].store(true);
    // Only the change that raises storeRequested posts a call; later ones leave their values in
    // the slots for that same call. A burst of automation over many parameters thus costs one
    // post.
    if (!pendingValues.storeRequested.exchange(true))
        if (!callQueue.post([this] { storePendingParameterValues(); }))
            pendingValues.storeRequested.store(false); // the next change asks again
}

bool AudioApplication::isMessageThread() noexcept
{
    // The message thread is set once, before any audio runs, so reading it needs no lock.
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager the caller counts as another thread, so its value waits in a slot
    // and is not written to the program directly.
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

float AudioApplication::getStoredParameterValue(int index) const
{
    // A waiting value is newer than the one in the program, so it wins. Without a program, or for
    // an index outside it, the result is 0.
    if (index >= 0 && index < pendingValues.count && pendingValues.waiting[static_cast<size_t>(index)].load())
        return pendingValues.values[static_cast<size_t>(index)].load();
    const Program* program = getCurrentProgramObject();
    return program != nullptr && index >= 0 && index < program->getNumParameters() ? program->getParameterValue(index)
                                                                                   : 0.0f;
}

void AudioApplication::storePendingParameterValues()
{
    // Lowered before the slots are read: a change that arrives during the loop then posts a new
    // call. Lowered afterwards, it could leave such a value waiting with no call on its way.
    pendingValues.storeRequested.store(false);
    Program* program = getCurrentProgramObject();
    for (int i = 0; i < pendingValues.count; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        // The flag is taken down before the value is read. If another thread writes in between,
        // the new value is stored now and stored again by the next call, which does no harm; the
        // opposite order could lose it. Without a program the waiting values are discarded.
        if (pendingValues.waiting[slot].exchange(false) && program != nullptr)
            program->setParameterValue(i, pendingValues.values[slot].load());
    }
}

void AudioApplication::parameterGestureChanged(int index, bool starting)
{
    if (starting)
        undoRedoHandler.beginParameterGesture(index);
    else
        undoRedoHandler.endParameterGesture(index);
}

// --- Selection --------------------------------------------------------------------------------

Program* AudioApplication::getCurrentProgramObject() const
{
    // Methods fetch the program anew when they need it and do not keep the pointer, since a
    // selection changes which program this is. Null while no bank is selected.
    const ProgramBank* bank = bankAggregator.getCurrentBank();
    return bank != nullptr ? bank->getCurrentProgram() : nullptr;
}

void AudioApplication::selectProgramByName(const String& name, bool force)
{
    if (const ProgramBank* bank = bankAggregator.getCurrentBank())
    {
        const int index = bank->findProgram(name);
        if (index >= 0)
            selectProgram(index, force);
    }
}

void AudioApplication::selectProgram(int index, bool force)
{
    ProgramBank* bank = bankAggregator.getCurrentBank();
    // Choosing the current program again does nothing unless forced. Force matters when the caller
    // has switched banks itself, because the new bank's own index may already equal the one asked
    // for.
    if (bank == nullptr || (!force && index == bank->getCurrentProgramIndex()))
        return;
    // Values that arrived for the program being left belong to it.
    storePendingParameterValues();
    // The index moves first, because applyCurrentProgram works on whatever program is current;
    // afterSelection runs last and so sees the new values in place.
    bank->setCurrentProgramIndex(index);
    applyCurrentProgram();
    afterSelection();
}

void AudioApplication::selectBankByName(const String& name, bool apply)
{
    const int index = bankAggregator.findBank(name);
    if (index >= 0)
        selectBank(index, apply);
}

void AudioApplication::selectBank(int index, bool apply)
{
    if (index == bankAggregator.getCurrentBankIndex())
        return;
    storePendingParameterValues();
    bankAggregator.setCurrentBankIndex(index);
    // With apply false, the host parameters and the hooks keep the values of the program that was
    // left, so the caller has to apply the new one. afterSelection runs in both cases.
    if (apply)
        applyCurrentProgram();
    afterSelection();
}

void AudioApplication::applyCurrentProgram()
{
    storePendingParameterValues();
    Program* program = getCurrentProgramObject();
    if (program == nullptr)
        return;
    for (int i = 0; i < program->getNumParameters(); ++i)
    {
        // Read before the host is told, because the notification comes back through
        // parameterValueChanged and writes to this same program.
        const float value = program->getParameterValue(i);
        if (auto* parameter = getHostParameter(i))
            parameter->setValueNotifyingHost(value);
        // Also reaches parameters that have no host counterpart. Where there is one, its listener
        // call has already run this hook, so parameterChanged has to cope with the same value
        // twice in a row.
        parameterChanged(i, value);
    }
    // Hooks may change metadata; walk a copy.
    const ParametricComponent::MetadataTable table = program->getMetadataTable();
    // An entry that validation refuses stays in the program, but its hook is not run.
    for (const auto& entry : table)
        if (validateProgramMetadata(entry.key, entry.value.value).ok)
            programMetadataChanged(entry.key, entry.value.value);
    // A void value clears the preset bindings, so those of the previous program do not linger. A
    // program that does not declare the key leaves the present bindings as they are.
    if (midiLearnHandler != nullptr && program->hasMetadata(midiLearnHandler->getMetadataKey()))
    {
        const Variant& bindings = program->getMetadataValue(midiLearnHandler->getMetadataKey());
        if (bindings.isVoid())
            midiLearnHandler->clearPresetBindings();
        else
            midiLearnHandler->loadPresetBindings(bindings);
    }
    // The recorded actions hold values from before this point, often of another program; undoing
    // one now would write them into the wrong place. This also drops any actions recorded by the
    // hooks above.
    undoRedoHandler.clear();
}

// Finds a place for a program read from a session. If its bank and name both exist, that program
// takes over the values; if just the bank exists, the program is added there; if the bank is
// unknown, it joins the current bank under a free name. Only the stored side changes here, so the
// caller follows with applyCurrentProgram.
void AudioApplication::restoreSessionProgram(const Program& restored)
{
    storePendingParameterValues();
    Program program(restored);
    if (program.getBankName().equals(defaultName))
        program.setBankName(getUserBankName());
    // A read-only program would keep "Default" silently, and come back as another name.
    const bool readOnly = program.isReadOnly();
    program.setReadOnly(false);
    if (program.getName().equals(defaultName))
        program.setName(getUserProgramName());
    program.setReadOnly(readOnly);

    const int bankIndex = bankAggregator.findBank(program.getBankName());
    if (bankIndex < 0)
    {
        ProgramBank* bank = bankAggregator.getCurrentBank();
        if (bank == nullptr)
            return;
        program.setUnsaved(true);
        // Cleared before setName below, since a read-only program keeps its name.
        program.setReadOnly(false);
        String name = program.getName();
        // Lengthens the name until it is free, so the added program cannot be mistaken for one
        // already in the bank: with "Lead" taken it becomes "Lead 2", and with that taken too,
        // "Lead 2 2".
        while (bank->containsProgram(name))
            name = name + " 2";
        program.setName(name);
        bank->addProgram(program, true);
        return;
    }
    bankAggregator.setCurrentBankIndex(bankIndex);
    ProgramBank* bank = bankAggregator.getBank(bankIndex);
    const int programIndex = bank->findProgram(program.getName());
    if (programIndex >= 0)
    {
        // Selected first, because the next line writes into the bank's current program. The order
        // matters: otherwise the program selected earlier would be overwritten.
        bank->setCurrentProgramIndex(programIndex);
        bank->getCurrentProgram()->copyValuesFrom(program);
        return;
    }
    // The bank has no program of this name, so the restored one is added as unsaved and open to
    // changes.
    program.setUnsaved(true);
    program.setReadOnly(false);
    bank->addProgram(program, true);
}

void AudioApplication::validateAllBanks()
{
    for (int i = 0; i < bankAggregator.getNumBanks(); ++i)
        validateProgramBank(*bankAggregator.getBank(i));
}

// --- Metadata ---------------------------------------------------------------------------------

const Variant& AudioApplication::getProgramMetadata(const String& key)
{
    const Program* program = getCurrentProgramObject();
    return program != nullptr ? program->getMetadataValue(key) : Variant::nullVariant;
}

Result AudioApplication::setProgramMetadata(const String& key, const Variant& value)
{
    // A copy, not a reference: the call below changes the very value that getProgramMetadata
    // refers to, and undo needs the one from before.
    const Variant old = getProgramMetadata(key);
    Result result = applyProgramMetadata(key, value);
    // Recorded only after the value was accepted, so a refused change leaves no undo step that
    // would restore nothing.
    if (result.ok)
        undoRedoHandler.addAction(AbstractUndoRedoHandler::makeMetadataAction(key, old, value));
    return result;
}

// Sets a value without recording undo, for undo itself and for setProgramMetadata. A key the
// program does not declare is a failure, so keys are never created here. Validation comes first,
// which leaves the program unchanged on a refusal.
Result AudioApplication::applyProgramMetadata(const String& key, const Variant& value)
{
    Program* program = getCurrentProgramObject();
    if (program == nullptr || !program->hasMetadata(key))
        return Result::failure(String("Undeclared metadata key: ") + key);
    Result result = validateProgramMetadata(key, value);
    if (!result.ok)
        return result;
    // Stored before the hook runs, so a hook that reads the metadata finds the new value.
    program->setMetadataValue(key, value);
    programMetadataChanged(key, value);
    return result;
}

// The result refers to the map's own entry or to the shared null value. Callers that change the
// map must copy it first.
const Variant& AudioApplication::valueOf(const HashMap<String, Variant>& map, const String& key)
{
    const auto* entry = map.findEntry(key);
    return entry != nullptr ? entry->value : Variant::nullVariant;
}

void AudioApplication::storeAndNotify(HashMap<String, Variant>& map, const String& key, const Variant& value,
                                      void (AudioApplication::*changed)(const String&, const Variant&))
{
    map.put(key, value);
    (this->*changed)(key, value);
}

const Variant& AudioApplication::getSessionMetadata(const String& key)
{
    return valueOf(sessionMetadata, key);
}

Result AudioApplication::setSessionMetadata(const String& key, const Variant& value)
{
    Result result = validateSessionMetadata(key, value);
    if (result.ok)
        storeAndNotify(sessionMetadata, key, value, &AudioApplication::sessionMetadataChanged);
    return result;
}

const Variant& AudioApplication::getApplicationMetadata(const String& key)
{
    return valueOf(applicationMetadata, key);
}

Result AudioApplication::setApplicationMetadata(const String& key, const Variant& value)
{
    Result result = validateApplicationMetadata(key, value);
    if (result.ok)
        storeAndNotify(applicationMetadata, key, value, &AudioApplication::applicationMetadataChanged);
    return result;
}

// Stores directly, with no validation and no sessionMetadataChanged call, unlike
// setSessionMetadata. The application counterpart below does the same for its own map.
void AudioApplication::setSessionMetadataValue(const String& key, const Variant& value)
{
    sessionMetadata.put(key, value);
}

void AudioApplication::setApplicationMetadataValue(const String& key, const Variant& value)
{
    applicationMetadata.put(key, value);
}

// --- State ------------------------------------------------------------------------------------

Variant AudioApplication::makeStateObject()
{
    Variant object(Variant::TypeObject);
    const Program* program = getCurrentProgramObject();
    if (program != nullptr)
    {
        // Values from other threads that the message thread has not stored yet are saved too,
        // without touching the program from this (possibly the host's) thread.
        Program snapshot(*program);
        // The flags are read but not lowered, so the posted call still stores these values in the
        // real program later.
        for (int i = 0; i < pendingValues.count && i < snapshot.getNumParameters(); ++i)
            if (pendingValues.waiting[static_cast<size_t>(i)].load())
                snapshot.setParameterValue(i, pendingValues.values[static_cast<size_t>(i)].load());
        snapshot.toJSON(object);
    }
    // Session values are kept together under one member, beside the properties the program wrote,
    // so the two sets of names cannot collide. Without session values the member is left out.
    if (sessionMetadata.size() > 0)
    {
        Variant session(Variant::TypeObject);
        for (const auto& entry : sessionMetadata)
            session.setProperty(entry.key, entry.value);
        object.setProperty(sessionMember, std::move(session));
    }
    return object;
}

void AudioApplication::getStateInformation(juce::MemoryBlock& destination)
{
    // The host's thread; the calls posted to the message thread store into the program meanwhile.
    const std::lock_guard<std::recursive_mutex> turn(callQueue.getRunningLock());
    // Runs before the text is built, so metadata that the hook updates is part of the saved state.
    beforeStateSave(destination);
    const String text = JSON::toString(makeStateObject());
    destination.append(text.toUTF8(), static_cast<size_t>(text.getNumBytes(false)));
    // The closing zero is part of the format: setStateInformation takes a block as complete when
    // it starts with '{' and ends with '}' and this byte. Without it, the last character would be
    // cut off on reading.
    const char terminator = 0;
    destination.append(&terminator, 1);
}

void AudioApplication::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // The same lock as in getStateInformation: the host may call this on its own thread, and
    // posted calls must not work on the programs while they are being replaced.
    const std::lock_guard<std::recursive_mutex> turn(callQueue.getRunningLock());
    const char* bytes = static_cast<const char*>(data);
    const auto size = static_cast<size_t>(sizeInBytes);
    String text;
    // For {"a":1} and its zero, size is 8 and strnlen gives 7, so the whole text is kept and the
    // terminator left out. In both branches the text stops at the first zero byte, and bytes that
    // are not valid UTF-8 change nothing.
    if (size >= 2 && bytes[0] == '{' && bytes[size - 1] == 0 && bytes[size - 2] == '}' &&
        isValidUTF8(bytes, sizeInBytes, false))
        text = String::fromBytes(bytes, 0, static_cast<int64_t>(strnlen(bytes, size)));
    else if (isValidUTF8(bytes, sizeInBytes, false))
        // A block without its terminator loses its last byte, as older states were read.
        text = String::fromBytes(bytes, 0, static_cast<int64_t>(strnlen(bytes, size - 1)));
    else
        return;

    Variant root;
    if (!JSON::parse(text, root).ok)
        return;
    const Variant& session = root.getProperty(sessionMember);
    // Session values are restored before the program and independently of it: they stay even if
    // the program part is refused below. Each goes through validation, and a refused one is passed
    // over without stopping the rest.
    for (int i = 0; i < session.getNumProperties(); ++i)
        setSessionMetadata(session.getPropertyName(i), session.getPropertyValue(i));

    const ProgramBank* bank = bankAggregator.getCurrentBank();
    if (bank == nullptr)
        return;
    // The state is read into a copy of the prototype, so the current program stays as it was
    // unless both reading and validation succeed.
    Program copy(bank->getPrototype());
    if (!copy.fromJSON(root, getMissingParameterHandler()).ok || !validateProgram(copy).ok)
        return;
    restoreSessionProgram(copy);
    applyCurrentProgram();
}

// --- Folders ----------------------------------------------------------------------------------

void AudioApplication::loadProgramBanks(const File& folder, const String& extension, const String& bankToSelect,
                                        const Program& prototype)
{
    // A bank is added even when there is nothing to load, because the selection and state methods
    // do nothing without one.
    if (!folder.exists())
    {
        bankAggregator.addBank(ProgramBank(defaultName, prototype, *descriptor), true);
        return;
    }
    for (const File& file : sortedEntries(folder))
    {
        if (!hasExtension(file, extension))
            continue;
        ProgramBank bank(defaultName, prototype, *descriptor);
        Variant root;
        // A file that cannot be read or parsed is passed over, so one damaged bank does not keep
        // the others from loading.
        if (!readJSONFile(file, root).ok || !bank.fromJSON(root, getMissingParameterHandler()).ok)
            continue;
        bank.sortPrograms();
        bankAggregator.addBank(bank, false);
    }
    // The bank is looked up by name after loading, since its index depends on which files were
    // there. If the name is missing, a new "Default" bank is added; the first loaded bank is not
    // used in its place.
    const int index = bankAggregator.findBank(bankToSelect);
    if (index >= 0)
        bankAggregator.setCurrentBankIndex(index);
    else
        bankAggregator.addBank(ProgramBank(defaultName, prototype, *descriptor), true);
}

// Loads one bank for each folder and one program for each file in it. The names on disk win over
// those inside the files, so renaming a file or folder renames the program or bank on the next
// load. The files themselves are not rewritten.
void AudioApplication::loadProgramFolders(const File& root, const String& extension, const String& bankToSelect,
                                          const Program& prototype)
{
    if (!root.exists())
    {
        bankAggregator.addBank(ProgramBank(defaultName, prototype, *descriptor), true);
        return;
    }
    for (const File& folder : sortedEntries(root))
    {
        const String folderName = folder.getFileName(true);
        // Loose files in the root and hidden folders are not banks. The dot is tested separately
        // because a leading dot does not hide a folder on every platform.
        if (!folder.isDirectory() || folder.isHidden() || folderName.startsWith(String(".")))
            continue;
        ProgramBank bank(folderName, prototype, *descriptor);
        std::vector<std::pair<String, int>> versions;
        for (const File& file : sortedEntries(folder))
        {
            if (!hasExtension(file, extension))
                continue;
            Program program(prototype);
            Variant json;
            if (!readJSONFile(file, json).ok || !program.fromJSON(json, getMissingParameterHandler()).ok)
                continue;
            const String fileName = file.getFileName(false);
            if (!program.getName().equals(fileName))
            {
                std::cout << "Loaded program file '" << fileName << "' with mismatched name '" << program.getName()
                          << "'. Correcting... " << std::endl;
                program.setName(fileName);
            }
            const String bankFolderName = folder.getFileName(false);
            if (!program.getBankName().equals(bankFolderName))
            {
                std::cout << "Loaded program file from folder '" << bankFolderName << "' with mismatched bank name '"
                          << program.getBankName() << "'. Correcting... " << std::endl;
                program.setBankName(bankFolderName);
            }
            // Noted by name and not by index, because sortPrograms reorders the bank before the
            // versions are put back.
            versions.emplace_back(program.getName(), program.getVersion());
            bank.addProgram(program, false);
        }
        bank.sortPrograms();
        // Adding stamps the bank's version; each program keeps the one it was read with.
        for (const auto& [name, version] : versions)
            if (Program* added = bank.getProgram(bank.findProgram(name)))
                added->setBankNameAndVersion(added->getBankName(), version);
        bankAggregator.addBank(bank, false);
    }
    const int index = bankAggregator.findBank(bankToSelect);
    if (index >= 0)
        bankAggregator.setCurrentBankIndex(index);
    else
        bankAggregator.addBank(ProgramBank(defaultName, prototype, *descriptor), true);
}

// Writes each program of each bank file as a file of its own, in the layout loadProgramFolders
// reads. A missing bank folder counts as success with nothing to do, and unreadable bank files are
// passed over. The result is false only when a program file cannot be written; files written up to
// then remain, and the bank files are not changed.
bool AudioApplication::convertBankFilesToProgramFolders(const File& bankFolder, const String& bankExtension,
                                                        const File& targetRoot, const String& programExtension,
                                                        const Program& prototype)
{
    if (!bankFolder.exists())
        return true;
    for (const File& file : unsortedEntries(bankFolder))
    {
        if (!hasExtension(file, bankExtension))
            continue;
        ProgramBank bank(defaultName, prototype, *descriptor);
        Variant root;
        if (!readJSONFile(file, root).ok || !bank.fromJSON(root, getMissingParameterHandler()).ok)
            continue;
        const String folderName = bank.getName().equals(defaultName)
                                      ? getUserBankName()
                                      : legalFileName(String(bank.getName().toJuceString().trim()));
        const File folder = targetRoot.getChildFile(folderName);
        folder.createDirectory();
        for (int i = 0; i < bank.getNumPrograms(); ++i)
        {
            Program copy(*bank.getProgram(i));
            // The program records the folder's name, not the bank's original one, so
            // loadProgramFolders finds no mismatch to correct. The program name is matched to its
            // file name below for the same reason.
            copy.setBankName(folderName);
            const String name =
                copy.getName().equals(defaultName) ? getUserProgramName() : legalFileName(copy.getName());
            copy.setName(name);
            Variant object(Variant::TypeObject);
            copy.toJSON(object);
            // The dot is added here, so programExtension must come without one, although
            // hasExtension would accept either form.
            const File target = folder.getChildFile(name + "." + programExtension);
            // Replaced whole: converting twice must not leave two programs in one file.
            if (!replaceFileWithBytes(target, JSON::toString(object)).ok)
            {
                std::cout << "Error creating program file '" << target.getPath() << "' - quitting process."
                          << std::endl;
                return false;
            }
            std::cout << "Created program file: " << target.getPath() << std::endl;
        }
    }
    return true;
}

// --- Play position and default hooks ----------------------------------------------------------

const juce::AudioPlayHead::CurrentPositionInfo& AudioApplication::updatePlayPosition()
{
    // JUCE offers the play head during processBlock, so this is to be called from there. Without a
    // head or a position, the last known values are returned.
    juce::AudioPlayHead* head = getPlayHead();
    if (head == nullptr)
        return positionInfo;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return positionInfo;
    // Cleared first, because a host may leave out any of the fields below. A field it omits then
    // holds JUCE's default and not a value from an earlier block.
    positionInfo.resetToDefault();
    if (const auto signature = position->getTimeSignature())
    {
        positionInfo.timeSigNumerator = signature->numerator;
        positionInfo.timeSigDenominator = signature->denominator;
    }
    if (const auto loop = position->getLoopPoints())
    {
        positionInfo.ppqLoopStart = loop->ppqStart;
        positionInfo.ppqLoopEnd = loop->ppqEnd;
    }
    if (const auto frameRate = position->getFrameRate())
        positionInfo.frameRate = *frameRate;
    if (const auto seconds = position->getTimeInSeconds())
        positionInfo.timeInSeconds = *seconds;
    if (const auto barStart = position->getPpqPositionOfLastBarStart())
        positionInfo.ppqPositionOfLastBarStart = *barStart;
    if (const auto ppq = position->getPpqPosition())
        positionInfo.ppqPosition = *ppq;
    if (const auto origin = position->getEditOriginTime())
        positionInfo.editOriginTime = *origin;
    if (const auto bpm = position->getBpm())
        positionInfo.bpm = *bpm;
    if (const auto samples = position->getTimeInSamples())
        positionInfo.timeInSamples = *samples;
    positionInfo.isPlaying = position->getIsPlaying();
    positionInfo.isRecording = position->getIsRecording();
    positionInfo.isLooping = position->getIsLooping();
    return positionInfo;
}

// The default hooks from here on do nothing or accept everything, so an application without rules
// of its own works with them as they are.
void AudioApplication::parameterChanged(int, float)
{
}
Result AudioApplication::validateProgramMetadata(const String&, const Variant&)
{
    return Result::success();
}
Result AudioApplication::validateSessionMetadata(const String&, const Variant&)
{
    return Result::success();
}
Result AudioApplication::validateApplicationMetadata(const String&, const Variant&)
{
    return Result::success();
}
void AudioApplication::programMetadataChanged(const String&, const Variant&)
{
}
void AudioApplication::sessionMetadataChanged(const String&, const Variant&)
{
}
void AudioApplication::applicationMetadataChanged(const String&, const Variant&)
{
}
void AudioApplication::beforeStateSave(juce::MemoryBlock&)
{
}
void AudioApplication::afterSelection()
{
}
void AudioApplication::resetAudio()
{
}
void AudioApplication::prepareSampleRate(float)
{
}
void AudioApplication::prepareBlockSize(int)
{
}
void AudioApplication::release()
{
}
Result AudioApplication::checkProgram(const Program&)
{
    return Result::success();
}
Result AudioApplication::checkProgramBank(const ProgramBank&)
{
    return Result::success();
}

Result AudioApplication::handleEvent(const Event& event)
{
    // Unlike the hooks above, the default is a failure, so the sender learns that nobody handled
    // the event.
    return Result::failure(String("Unsupported event") + String(event.getName()));
}

// --- MIDI -------------------------------------------------------------------------------------

void AudioApplication::setMidiLearnHandler(MidiLearnHandler* handler)
{
    // Null is ignored, so a handler can be replaced but not taken away through this method. A
    // handler that is passed in becomes owned by this object.
    if (handler == nullptr)
        return;
    // Passing the handler already held must not reach reset, which would delete the object and
    // then keep a pointer to it.
    if (handler != midiLearnHandler.get())
    {
        if (midiLearnHandler != nullptr)
            midiLearnHandler->removeListener(this);
        midiLearnHandler.reset(handler);
    }
    midiLearnHandler->addListener(this);
}

void AudioApplication::forwardMidiToLearnHandler(const juce::MidiMessage& message, bool stopAfter)
{
    if (midiLearnHandler == nullptr)
        return;
    MidiLearnEvent event;
    // Controllers and program changes are the two kinds that handleMidiMessage can look up later,
    // so other messages are not offered for learning. A controller value of 127 becomes 1.0; a
    // program change carries no value.
    if (message.isController())
    {
        event.kind = MidiBinding::CC;
        event.number = message.getControllerNumber();
        event.value = static_cast<float>(message.getControllerValue()) / 127.0f;
    }
    else if (message.isProgramChange())
    {
        event.kind = MidiBinding::PC;
        event.number = message.getProgramChangeNumber();
    }
    else
        return;
    // The learn completes on the message thread, where tables and the bindings file may change.
    if (midiLearnHandler->learnFromMessage(event, stopAfter))
        callQueue.post(
            [this]
            {
                // The handler is looked up again when the call runs, not captured when it is
                // posted, because it may have been replaced in between.
                if (midiLearnHandler != nullptr)
                    midiLearnHandler->completePendingLearns();
            });
}

void AudioApplication::dispatchMidiMessage(const juce::MidiMessage& message)
{
    // While a learn is armed, the message goes to it alone. Otherwise turning a knob to teach it
    // would also move whatever that knob is already bound to.
    if (midiLearnHandler != nullptr && midiLearnHandler->isArmed())
        forwardMidiToLearnHandler(message, true);
    else
        handleMidiMessage(message);
}

void AudioApplication::handleMidiMessage(const juce::MidiMessage& message)
{
    if (midiLearnHandler == nullptr)
        return;
    // One controller or program number can carry several bindings, and each of them is run. A
    // number without any is ignored.
    const MidiBindingTables& tables = midiLearnHandler->getAudioBindings();
    if (message.isController())
    {
        const int number = message.getControllerNumber();
        const float value = std::clamp(static_cast<float>(message.getControllerValue()) / 127.0f, 0.0f, 1.0f);
        if (tables.hasCCBinding(number))
            for (const MidiBinding& binding : tables.getCCBindings(number))
                handleMidiBinding(binding, true, value);
    }
    else if (message.isProgramChange())
    {
        const int number = message.getProgramChangeNumber();
        if (tables.hasPCBinding(number))
            for (const MidiBinding& binding : tables.getPCBindings(number))
                handleMidiBinding(binding, false, 0.0f);
    }
}

void AudioApplication::handleMidiBinding(const MidiBinding& binding, bool controller, float value)
{
    // Tested first, because the target of a feature is a command number; used as a parameter index
    // it would move an unrelated parameter. Tap bindings come next, as they measure time and do
    // not set a position directly.
    if (binding.isFeature())
    {
        executeMidiCommand(binding);
        return;
    }
    if (binding.tap)
    {
        handleTapBinding(binding);
        return;
    }
    juce::AudioProcessorParameter* parameter = getHostParameter(binding.target);
    if (parameter == nullptr)
        return;
    const float lo = std::min(binding.min, binding.max);
    const float hi = std::max(binding.min, binding.max);
    // A controller sets a position within the range. A program change has no position, so it
    // switches between the ends: below hi it goes to hi, at or above hi it goes back to lo.
    if (controller)
    {
        // A range given backwards turns the control around. With min 0.8, max 0.2 and a value of
        // 0.25, x is 0.75 and the result 0.2 + 0.6 * 0.75 = 0.65, a quarter of the way down from
        // 0.8.
        const float x = binding.min > binding.max ? 1.0f - value : value;
        parameter->setValueNotifyingHost(lo + (hi - lo) * x);
    }
    else
        // The host parameter holds the value the program has (or is about to store), and it
        // can be read here without touching a program the message thread may replace.
        parameter->setValueNotifyingHost(parameter->getValue() >= hi ? lo : hi);
}

// Runs where the MIDI arrives, possibly on the audio thread, so it just posts the command. The
// result tells whether the call was posted, not whether a program was selected.
bool AudioApplication::executeMidiCommand(const MidiBinding& binding)
{
    const int target = binding.target;
    String bankName;
    String programName;
    if (target == MidiBinding::PresetUserSelected)
    {
        // Strings share their buffers: copying them here allocates nothing.
        const Variant& bank = binding.data.getProperty(bankMember);
        const Variant& preset = binding.data.getProperty(presetMember);
        // Both names are taken or neither, so a half-filled binding never selects a program by one
        // name alone.
        if (bank.isString() && preset.isString())
        {
            bankName = bank.asString();
            programName = preset.asString();
        }
    }
    // The lambda copies what it needs and does not refer to the binding, whose table may have
    // changed by the time the call runs.
    return callQueue.post([this, target, bankName, programName] { runMidiCommand(target, bankName, programName); });
}

bool AudioApplication::handleTapBinding(const MidiBinding& binding)
{
    // The time is taken on arrival and passed along. Taken in runTap, it would include the wait
    // for the message thread, which varies from tap to tap and would distort the interval.
    const int64_t now = juce::Time::currentTimeMillis();
    const float min = binding.min;
    const float max = binding.max;
    const int target = binding.target;
    return callQueue.post([this, now, min, max, target] { runTap(now, min, max, target); });
}

void AudioApplication::revertCurrentProgram()
{
    // What arrived from other threads is reverted with the rest.
    storePendingParameterValues();
    // The MIDI preset commands do this before they switch, so edits to the program being left do
    // not stay in it.
    if (Program* program = getCurrentProgramObject())
        program->resetToDefaults(true);
}

void AudioApplication::runMidiCommand(int target, const String& bankName, const String& programName)
{
    if (target == MidiBinding::PresetNext || target == MidiBinding::PresetPrevious)
    {
        const ProgramBank* bank = bankAggregator.getCurrentBank();
        if (bank == nullptr)
            return;
        const int count = bank->getNumPrograms();
        const int start = bank->getCurrentProgramIndex();
        // Going back is written as count - 1 steps forward, which keeps the index from turning
        // negative: in a bank of 5 at index 0, (0 + 4) % 5 is 4. The test below must come before
        // the first remainder, as an empty bank would divide by zero.
        const int step = target == MidiBinding::PresetNext ? 1 : count - 1;
        if (count < 2)
            return;
        // One pass at most: programs named "Default" are passed over, and a bank holding no
        // other program selects nothing.
        int found = -1;
        // A start of -1, with no program selected, counts as 0. In a bank of 4 at index 3, the
        // next candidate is 0; if that one is named "Default", the loop goes on to 1.
        int candidate = (std::clamp(start, 0, count - 1) + step) % count;
        for (int tried = 1; tried < count; ++tried, candidate = (candidate + step) % count)
            if (!bank->getProgram(candidate)->getName().equalsIgnoreCase(defaultName))
            {
                found = candidate;
                break;
            }
        if (found < 0 || found == start)
            return;
        // Must come before the selection, because it resets whichever program is current.
        revertCurrentProgram();
        selectProgram(found, false);
        return;
    }
    if (target == MidiBinding::PresetUserSelected && !bankName.isNull() && !programName.isNull())
    {
        const String bankToFind = bankName.equalsIgnoreCase(defaultName) ? getUserBankName() : bankName;
        const String programToFind = programName.equalsIgnoreCase(defaultName) ? getUserProgramName() : programName;
        // Bank and program are both looked up before anything changes, so an unknown name leaves
        // the current program and its edits alone.
        const int bankIndex = bankAggregator.findBank(bankToFind);
        if (bankIndex < 0)
            return;
        const int programIndex = bankAggregator.getBank(bankIndex)->findProgram(programToFind);
        if (programIndex < 0)
            return;
        revertCurrentProgram();
        // Set directly and not through selectBank, so the host receives one set of values, not
        // first those of the bank's old program. The forced selection below is needed because the
        // bank may already point at this program.
        bankAggregator.setCurrentBankIndex(bankIndex);
        selectProgram(programIndex, true);
    }
}

void AudioApplication::runTap(int64_t timeMs, float min, float max, int target)
{
    // Until a series is complete there is no new average, and the parameter keeps its value.
    if (!midiTaps.tapAt(timeMs))
        return;
    juce::AudioProcessorParameter* parameter = getHostParameter(target);
    if (parameter == nullptr)
        return;
    const auto average = static_cast<float>(midiTaps.getAverageInterval());
    float value;
    // The binding's min and max are milliseconds here, not parameter positions. With 200 and 1200,
    // an average of 700 gives 0.5, while anything longer than 1200 gives 1 and anything shorter
    // than 200 gives 0.
    if (average > max)
        value = 1.0f;
    else if (average < min)
        value = 0.0f;
    else
        value = max > min ? (average - min) / (max - min) : 0.0f; // a range of one point pins to it
    parameter->setValueNotifyingHost(value);
}

void AudioApplication::requestMidiLearn(int scope, int target, float min, float max, const Variant& data, bool tap,
                                        const MidiLearnEvent* source)
{
    if (midiLearnHandler == nullptr)
        return;
    MidiBinding binding;
    binding.scope = scope;
    binding.target = target;
    // No message is attached yet: kind and number stay empty until the learn finds the controller
    // or program change to bind.
    binding.kind = MidiBinding::None;
    binding.number = -1;
    binding.min = min;
    binding.max = max;
    binding.data = data;
    binding.tap = tap;
    midiLearnHandler->startLearning(binding, source);
}

void AudioApplication::cancelMidiLearn()
{
    if (midiLearnHandler != nullptr)
        midiLearnHandler->cancelLearning();
}

void AudioApplication::midiLearnRequested(const MidiLearnRequest& request)
{
    // Requests with another scope are ignored. No source message is passed on, so the learn starts
    // without one.
    if (request.scope == MidiBinding::Preset || request.scope == MidiBinding::Global)
        requestMidiLearn(request.scope, request.target, request.min, request.max, request.data, request.tap, nullptr);
}

void AudioApplication::midiBindingsChanged(MidiLearnHandler& handler, const MidiBinding&, int)
{
    // A handler that is no longer the one in use may still report changes; its bindings must not
    // reach the current program.
    if (&handler != midiLearnHandler.get())
        return;
    // Written into the program so the bindings travel with it: applyCurrentProgram loads them back
    // when the program is applied again.
    if (Program* program = getCurrentProgramObject())
        handler.storePresetBindings(*program);
}

} // namespace Pyrane::juce_ext
