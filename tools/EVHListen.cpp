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
#include <vector>

int main(int argc, char** argv)
{
    using PyraneLib::EVH5150III;
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = ListenSupport::riff(5150);
    bool ok = ListenSupport::writeWav(folder / "evh_riff_dry.wav", dry);
    for (const float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        char name[32];
        std::snprintf(name, sizeof name, "evh_gain_%.2f.wav", static_cast<double>(gain));
        const auto wet =
            ListenSupport::render<EVH5150III>(dry,
                                              [&](EVH5150III& model)
                                              {
                                                  model.setParameter(EVH5150III::circuitModeParameter, 0.0f);
                                                  model.setParameter(EVH5150III::leadGain, gain);
                                              });
        ok = ListenSupport::writeWav(folder / name, wet) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
