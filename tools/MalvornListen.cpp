// Renders a plucked riff through the distortion pedal into WAV files, so a person can listen to it:
// at a few gain settings, with the boost in front, with the other shape and with the mids scooped.
//
//     malvorn_listen [output folder]     (default: build/listen)
//
// Files: malvorn_riff_dry.wav, malvorn_gain_<g>.wav, malvorn_focus.wav, malvorn_shape.wav and
// malvorn_scooped.wav, 48 kHz mono 32-bit float; the pedal runs at 192 kHz.

#include "models/Malvorn.h"
#include "tools/ListenSupport.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace
{

using PyraneLib::Malvorn;

std::vector<double> render(const std::vector<double>& dry, std::vector<std::pair<int, float>> settings)
{
    return ListenSupport::render<Malvorn>(dry,
                                          [&](Malvorn& pedal)
                                          {
                                              for (const auto& [index, value] : settings)
                                                  pedal.setParameter(index, value);
                                          });
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff(808);
    bool ok = ListenSupport::writeWav(folder / "malvorn_riff_dry.wav", dry);
    char name[40];
    for (const float gain : {0.0f, 0.5f, 1.0f})
    {
        std::snprintf(name, sizeof name, "malvorn_gain_%.2f.wav", static_cast<double>(gain));
        ok = ListenSupport::writeWav(folder / name, render(dry, {{Malvorn::gain, gain}})) && ok;
    }
    const struct
    {
        const char* file;
        std::vector<std::pair<int, float>> settings;
    } variants[] = {
        {"malvorn_focus.wav", {{Malvorn::gain, 0.75f}, {Malvorn::focus, 1.0f}}},
        {"malvorn_shape.wav", {{Malvorn::gain, 0.75f}, {Malvorn::shape, 1.0f}}},
        {"malvorn_scooped.wav", {{Malvorn::gain, 0.75f}, {Malvorn::loMids, 0.0f}, {Malvorn::hiMids, 0.2f}}},
    };
    for (const auto& v : variants)
        ok = ListenSupport::writeWav(folder / v.file, render(dry, v.settings)) && ok;
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
