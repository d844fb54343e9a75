// Renders a plucked riff through the EVH 5150 III model at a few gain settings into WAV files, so
// a person can listen to the model.
//
//     evh_listen [output folder]     (default: build/listen)
//
// Files: evh_riff_dry.wav and evh_gain_<g>.wav, 48 kHz mono 32-bit float; the model runs at 192 kHz.

#include "models/EVH5150III.h"
#include "tools/ListenSupport.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

std::vector<double> render(const std::vector<double>& dry, float gain)
{
    auto model = std::make_unique<PyraneLib::EVH5150III>(
        static_cast<float>(ListenSupport::hostRate * ListenSupport::factor));
    model->setParameter(PyraneLib::EVH5150III::circuitModeParameter, 0.0f);
    model->setParameter(PyraneLib::EVH5150III::leadGain, gain);
    std::vector<double> out = ListenSupport::renderOversampled(*model, dry);
    ListenSupport::normalise(out);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff();
    bool ok = ListenSupport::writeWav(folder / "evh_riff_dry.wav", dry);
    for (const float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        char name[32];
        std::snprintf(name, sizeof name, "evh_gain_%.2f.wav", static_cast<double>(gain));
        ok = ListenSupport::writeWav(folder / name, render(dry, gain)) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
