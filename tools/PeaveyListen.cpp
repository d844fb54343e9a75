// Renders a plucked riff through the Peavey 5150 model into WAV files, so a person can listen to
// it: at a few gain settings, and with each of the three power-tube types at high gain.
//
//     peavey_listen [output folder]     (default: build/listen)
//
// Files: peavey_riff_dry.wav, peavey_gain_<g>.wav and peavey_tubes_<type>.wav, 48 kHz mono
// 32-bit float; the model runs at 192 kHz.

#include "models/Peavey5150.h"
#include "tools/ListenSupport.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{

using PyraneLib::Peavey5150;

std::vector<double> render(const std::vector<double>& dry, float gain, float tubes)
{
    return ListenSupport::render<Peavey5150>(dry,
                                             [&](Peavey5150& model)
                                             {
                                                 model.setParameter(Peavey5150::circuitModeParameter, 0.0f);
                                                 model.setParameter(Peavey5150::leadGain, gain);
                                                 model.setParameter(Peavey5150::pentodesType, tubes);
                                             });
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff(5150);
    bool ok = ListenSupport::writeWav(folder / "peavey_riff_dry.wav", dry);
    char name[40];
    for (const float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        std::snprintf(name, sizeof name, "peavey_gain_%.2f.wav", static_cast<double>(gain));
        ok = ListenSupport::writeWav(folder / name, render(dry, gain, 0.5f)) && ok;
    }
    const struct
    {
        const char* type;
        float value;
    } tubes[] = {{"el34", 0.0f}, {"6l6", 0.5f}, {"kt88", 1.0f}};
    for (const auto& t : tubes)
    {
        std::snprintf(name, sizeof name, "peavey_tubes_%s.wav", t.type);
        ok = ListenSupport::writeWav(folder / name, render(dry, 0.75f, t.value)) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
