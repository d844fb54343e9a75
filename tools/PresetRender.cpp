// Renders every factory preset through the whole processor with a plucked guitar riff and prints
// each one's peak and RMS level, so the banks can be level-matched and checked for clipping or
// silence, and how the preset treats a tone: the amplifier's distortion of a sine, how much of the
// riff's energy lies above 5 kHz, and the strongest alias of a sine. Optionally writes one stereo
// WAV per preset of the riff. Developer tool, not installed.
//
//   preset_render [--rate HZ] [--block N] [--seconds S] [--target DB] [--wav FOLDER]
//                 [--compare FOLDER [--limit DB]]
//
// The factory banks come from this build (a fresh temporary home, so a user's edited bank files
// never take part). Each preset starts from cleared signal state and is rendered offline, so a
// run is repeatable. "level" is the "Output Level" that would bring the preset's RMS to the
// target. "thd" is the amplifier alone (pedals, gate, cabinets and effects off) on a 220 Hz sine at
// the riff's RMS level; a preset named "Clean" must keep it below -25 dB. "hf" is the percentage of
// the riff's energy above 5 kHz through the whole preset. "alias" is the strongest component of a
// 997 Hz sine at -12 dBFS that is no harmonic, relative to the fundamental, and "at" its frequency,
// through the preset with its delay and reverb off.
// With --compare, each render is also held to the file of the same name in FOLDER (one
// written by --wav, say by an earlier build): "vs ref" is the RMS of the difference over the RMS
// of that file, both channels together, and a preset above the limit (-50 dB unless told) fails.

#include "framework/ProgramBank.h"
#include "framework/ProgramBankAggregator.h"
#include "processor/HostParameter.h"
#include "processor/ParameterTable.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"
#include "tools/SpectrumMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

struct Options
{
    double rate = 48000.0;
    int block = 256;
    double seconds = GuitarRiff::riffSeconds + 1.0; // the riff, then its tails
    double target = -20.0;
    std::string wavFolder;
    std::string compareFolder;
    double limit = -50.0;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        const auto is = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && hasValue; };
        if (is("--rate"))
            options.rate = std::atof(argv[++i]);
        else if (is("--block"))
            options.block = std::atoi(argv[++i]);
        else if (is("--seconds"))
            options.seconds = std::atof(argv[++i]);
        else if (is("--target"))
            options.target = std::atof(argv[++i]);
        else if (is("--wav"))
            options.wavFolder = argv[++i];
        else if (is("--compare"))
            options.compareFolder = argv[++i];
        else if (is("--limit"))
            options.limit = std::atof(argv[++i]);
        else
            return false;
    }
    return options.rate >= 8000.0 && options.rate <= 384000.0 && options.block > 0 && options.block <= 8192 &&
           options.seconds > 0.0 && options.seconds <= 600.0;
}

struct Levels
{
    double peakDb[2];
    double rmsDb[2];
    long nonFinite;
};

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), rate, static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Non-finite samples are counted and left out of the levels.
Levels measure(const juce::AudioBuffer<float>& audio)
{
    Levels levels{};
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        float peak = 0.0f;
        const float* x = audio.getReadPointer(c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (!std::isfinite(x[i]))
            {
                ++levels.nonFinite;
                continue;
            }
            sum += static_cast<double>(x[i]) * x[i];
            peak = std::max(peak, std::abs(x[i]));
        }
        levels.peakDb[c] = peak > 0.0f ? 20.0 * std::log10(peak) : -300.0;
        levels.rmsDb[c] = sum > 0.0 ? 10.0 * std::log10(sum / audio.getNumSamples()) : -300.0;
    }
    return levels;
}

// The difference from a reference file in dB of the reference's RMS; NaN when the file is missing,
// unreadable or of another shape.
double differenceDb(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != static_cast<unsigned>(audio.getNumChannels()) ||
        reader->lengthInSamples != audio.getNumSamples())
        return std::nan("");
    juce::AudioBuffer<float> reference(audio.getNumChannels(), audio.getNumSamples());
    if (!reader->read(&reference, 0, audio.getNumSamples(), 0, true, true))
        return std::nan("");
    double error = 0.0, signal = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double r = reference.getSample(c, i), d = audio.getSample(c, i) - r;
            error += d * d;
            signal += r * r;
        }
    if (error == 0.0)
        return -400.0; // bit for bit
    return signal > 0.0 ? 10.0 * std::log10(error / signal) : std::nan("");
}

std::string fileNameFor(const Pyrane::String& bank, const Pyrane::String& preset)
{
    std::string name = bank.toStdString() + " - " + preset.toStdString();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return name + ".wav";
}

// The same guitar on both inputs, as a mono source reaches a stereo input, in blocks of the
// host's size; out gets both outputs.
void play(QZVCorvantaOTAudioProcessor& processor, const std::vector<float>& source, int blockSize,
          juce::AudioBuffer<float>& out)
{
    const int total = static_cast<int>(source.size());
    out.setSize(2, total, false, false, true);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, source.data() + start, n);
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, start, block, c, 0, n);
    }
}

// A sine of the given peak amplitude played through the preset from cleared state; the part after
// the preset has settled on it (its effects' transitions and tails included) is analysed.
SpectrumMeasures::Tone playTone(QZVCorvantaOTAudioProcessor& processor, const Options& options, double hz,
                                double amplitude)
{
    const std::size_t settled = static_cast<std::size_t>(0.5 * options.rate);
    const std::size_t analysed = SpectrumMeasures::toneLength(options.rate);
    std::vector<float> sine(settled + analysed);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(amplitude *
                                     std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / options.rate));
    processor.resetProcessing();
    juce::AudioBuffer<float> out;
    play(processor, sine, options.block, out);
    // Factory presets play the mono path to both outputs: the left one says it all.
    return SpectrumMeasures::analyseTone(out.getReadPointer(0) + settled, analysed, options.rate, hz);
}

int parameterIndex(const char* id)
{
    for (int i = 0; i < ProductParameters::numParameters; ++i)
        if (std::strcmp(ProductParameters::parameters[static_cast<std::size_t>(i)].id, id) == 0)
            return i;
    return -1;
}

// Switches off parts of the current preset (a change of its values, as a knob turn makes).
void switchOff(QZVCorvantaOTAudioProcessor& processor, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        processor.getHostParameter(parameterIndex(id))->setValueNotifyingHost(0.0f);
    processor.serviceMessageThreadWork();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: %s [--rate HZ] [--block N] [--seconds S] [--target DB] [--wav FOLDER] "
                     "[--compare FOLDER [--limit DB]]\n",
                     argv[0]);
        return 2;
    }
    const TempHome home;
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    processor->setNonRealtime(true);
    processor->prepareToPlay(options.rate, options.block);

    juce::File folder;
    if (!options.wavFolder.empty())
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile(options.wavFolder);
        if (!folder.createDirectory())
        {
            std::fprintf(stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    const juce::File references = options.compareFolder.empty()
                                      ? juce::File()
                                      : juce::File::getCurrentWorkingDirectory().getChildFile(options.compareFolder);

    const std::vector<float> riff = GuitarRiff::make(options.rate, options.seconds);
    // The tone for the distortion plays at the whole riff's RMS level, however much of it is played.
    const std::vector<float> wholeRiff = GuitarRiff::make(options.rate);
    const double riffRmsDb = GuitarRiff::rmsDb(wholeRiff.data(), wholeRiff.size());
    std::printf("rate %.0f Hz, blocks of %d, %.1f s; riff %.1f dBFS peak, %.1f dBFS RMS; target %.1f dBFS RMS; "
                "thd at %.1f dBFS RMS\n",
                options.rate, options.block, options.seconds, GuitarRiff::peakDb(riff.data(), riff.size()),
                GuitarRiff::rmsDb(riff.data(), std::min(riff.size(), static_cast<std::size_t>(GuitarRiff::riffSeconds *
                                                                                              options.rate))),
                options.target, riffRmsDb);
    std::printf("%-30s %-24s %7s %7s %7s %7s %6s %5s %7s %6s %7s %7s %7s %s\n", "bank", "preset", "peakL", "peakR",
                "rmsL", "rmsR", "level", "nan", "thd", "hf%", "alias", "at", "vs ref", "note");

    int faults = 0;
    Pyrane::ProgramBankAggregator& banks = processor->getProgramBankAggregator();
    juce::AudioBuffer<float> out;
    for (int b = 0; b < banks.getNumBanks(); ++b)
    {
        processor->selectBank(b, false);
        const Pyrane::ProgramBank& bank = *banks.getBank(b);
        for (int p = 0; p < bank.getNumPrograms(); ++p)
        {
            const std::string name = bank.getProgram(p)->getName().toStdString();
            processor->selectProgram(p, true);
            processor->serviceMessageThreadWork();
            processor->resetProcessing();
            const float outputLevel = processor->getHostParameter(HostParameter::outputLevel)->getValue();
            play(*processor, riff, options.block, out);
            const Levels levels = measure(out);
            const double peak = std::max(levels.peakDb[0], levels.peakDb[1]);
            const double rms = std::max(levels.rmsDb[0], levels.rmsDb[1]);
            const double highShare = SpectrumMeasures::shareAbove(
                out.getReadPointer(0), static_cast<std::size_t>(out.getNumSamples()), options.rate, 5000.0);
            if (folder.exists() && !writeWav(folder.getChildFile(fileNameFor(bank.getName(), name)), out, options.rate))
            {
                std::fprintf(stderr, "cannot write a WAV in %s\n", folder.getFullPathName().toRawUTF8());
                return 1;
            }
            // The delay and the reverb fold nothing back, but their echoes building up on the sine
            // would read as sidebands of it.
            switchOff(*processor, {"Delay Status", "Reverb Status"});
            const SpectrumMeasures::Tone alias = playTone(*processor, options, 997.0, std::pow(10.0, -12.0 / 20.0));
            // The amplifiers alone.
            switchOff(*processor,
                      {"Noise Gate Threshold", "Stomps Status", "Effects Status", "Cab A Status", "Cab B Status"});
            const SpectrumMeasures::Tone amp =
                playTone(*processor, options, 220.0, std::sqrt(2.0) * std::pow(10.0, riffRmsDb / 20.0));

            const char* note = "";
            if (levels.nonFinite > 0)
                note = "NON-FINITE";
            else if (peak >= 0.0)
                note = "CLIPS";
            else if (rms < -40.0)
                note = "NEAR SILENT";
            else if (name.find("Clean") != std::string::npos && !(amp.thdDb < -25.0))
                note = "NOT CLEAN";
            double difference = std::nan("");
            if (references != juce::File())
            {
                difference = differenceDb(references.getChildFile(fileNameFor(bank.getName(), name)), out);
                if (*note == '\0' && !(difference <= options.limit))
                    note = std::isnan(difference) ? "NO REFERENCE" : "DIFFERS";
            }
            faults += *note != '\0';
            const double level = std::min(1.0, outputLevel * std::pow(10.0, (options.target - rms) / 20.0));
            std::printf("%-30s %-24s %7.1f %7.1f %7.1f %7.1f %6.3f %5ld %7.1f %6.2f %7.1f %7.0f %7.1f %s\n",
                        bank.getName().toStdString().c_str(), name.c_str(), levels.peakDb[0], levels.peakDb[1],
                        levels.rmsDb[0], levels.rmsDb[1], level, levels.nonFinite, amp.thdDb, 100.0 * highShare,
                        alias.inharmonicDbc, alias.inharmonicHz, difference, note);
        }
    }
    processor->releaseResources();
    return faults == 0 ? 0 : 3;
}
