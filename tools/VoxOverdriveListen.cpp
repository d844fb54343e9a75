// Renders a plucked riff through the Vox AC30 model (at a few gain settings, one with the tremolo)
// and through the overdrive pedal into each of them, into WAV files, so a person can listen.
//
//     vox_overdrive_listen [output folder]     (default: build/listen)
//
// Files: vox_riff_dry.wav, vox_gain_<g>.wav, vox_tremolo_depth_0.80.wav, od808_drive_<d>.wav (the pedal alone)
// and od808_vox_drive_<d>.wav (the pedal into the amplifier at mid gain); 48 kHz mono 32-bit float.
// Both models run at 192 kHz.

#include "models/MaxonOD808Lite.h"
#include "models/VoxAC30.h"
#include "tools/ListenSupport.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{

using PyraneLib::MaxonOD808Lite;
using PyraneLib::VoxAC30;

// The pedal straight into the amplifier at the oversampled rate, so the pedal's own level drives it.
struct PedalIntoAmplifier
{
    explicit PedalIntoAmplifier(float rate) : pedal(rate), amplifier(rate) {}

    void process(const double* in, double* out, int n)
    {
        pedal.process(in, out, n);
        amplifier.process(out, out, n);
    }

    MaxonOD808Lite pedal;
    VoxAC30 amplifier;
};

void setAmplifier(VoxAC30& model, float gain, float depth)
{
    model.setParameter(VoxAC30::circuitModeParameter, 0.0f);
    model.setParameter(VoxAC30::gain, gain);
    model.setParameter(VoxAC30::tremoloDepth, depth);
}

std::vector<double> amplifier(const std::vector<double>& dry, float gain, float depth)
{
    return ListenSupport::render<VoxAC30>(dry, [&](VoxAC30& model) { setAmplifier(model, gain, depth); });
}

std::vector<double> pedal(const std::vector<double>& dry, float drive)
{
    return ListenSupport::render<MaxonOD808Lite>(dry, [&](MaxonOD808Lite& model)
                                                 { model.setParameter(MaxonOD808Lite::overdrive, drive); });
}

std::vector<double> pedalIntoAmplifier(const std::vector<double>& dry, float drive)
{
    return ListenSupport::render<PedalIntoAmplifier>(dry,
                                                     [&](PedalIntoAmplifier& chain)
                                                     {
                                                         chain.pedal.setParameter(MaxonOD808Lite::overdrive, drive);
                                                         setAmplifier(chain.amplifier, 0.5f, 0.0f);
                                                     });
}

bool write(const std::filesystem::path& folder, const char* format, double value, const std::vector<double>& samples)
{
    char name[48];
    std::snprintf(name, sizeof name, format, value);
    return ListenSupport::writeWav(folder / name, samples);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff(5150);
    bool ok = ListenSupport::writeWav(folder / "vox_riff_dry.wav", dry);
    for (const float gain : {0.0f, 0.5f, 1.0f})
        ok = write(folder, "vox_gain_%.2f.wav", gain, amplifier(dry, gain, 0.0f)) && ok;
    ok = write(folder, "vox_tremolo_depth_%.2f.wav", 0.8, amplifier(dry, 0.5f, 0.8f)) && ok;
    for (const float drive : {0.0f, 0.5f, 1.0f})
    {
        ok = write(folder, "od808_drive_%.2f.wav", drive, pedal(dry, drive)) && ok;
        ok = write(folder, "od808_vox_drive_%.2f.wav", drive, pedalIntoAmplifier(dry, drive)) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
