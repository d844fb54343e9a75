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
#include <memory>
#include <vector>

namespace
{

using PyraneLib::MaxonOD808Lite;
using PyraneLib::VoxAC30;

constexpr float modelRate = static_cast<float>(ListenSupport::hostRate * ListenSupport::factor);

std::vector<double> amplifier(const std::vector<double>& in, float gain, float depth)
{
    auto model = std::make_unique<VoxAC30>(modelRate);
    model->setParameter(VoxAC30::circuitModeParameter, 0.0f);
    model->setParameter(VoxAC30::gain, gain);
    model->setParameter(VoxAC30::tremoloDepth, depth);
    return ListenSupport::renderOversampled(*model, in);
}

std::vector<double> pedal(const std::vector<double>& in, float drive)
{
    auto model = std::make_unique<MaxonOD808Lite>(modelRate);
    model->setParameter(MaxonOD808Lite::overdrive, drive);
    return ListenSupport::renderOversampled(*model, in);
}

bool write(const std::filesystem::path& folder, const char* format, double value, std::vector<double> samples)
{
    char name[48];
    std::snprintf(name, sizeof name, format, value);
    ListenSupport::normalise(samples);
    return ListenSupport::writeWav(folder / name, samples);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff();
    bool ok = ListenSupport::writeWav(folder / "vox_riff_dry.wav", dry);
    for (const float gain : {0.0f, 0.5f, 1.0f})
        ok = write(folder, "vox_gain_%.2f.wav", gain, amplifier(dry, gain, 0.0f)) && ok;
    ok = write(folder, "vox_tremolo_depth_%.2f.wav", 0.8, amplifier(dry, 0.5f, 0.8f)) && ok;
    for (const float drive : {0.0f, 0.5f, 1.0f})
    {
        const std::vector<double> boosted = pedal(dry, drive);
        ok = write(folder, "od808_drive_%.2f.wav", drive, boosted) && ok;
        ok = write(folder, "od808_vox_drive_%.2f.wav", drive, amplifier(boosted, 0.5f, 0.0f)) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
