#pragma once

#include <atomic>

// The processor's own processing settings: written by the parameter and metadata hooks on
// whatever thread runs them, read by the audio thread at every block. Single words, so plain
// (relaxed) atomic stores and loads are all the hand-over they need.
struct ProcessorFields
{
    std::atomic<float> inputGain{2.0f}; // 2 x 10^(0/20): "InputLevel" 0.5 is 0 dB
    std::atomic<float> outputGain{1.0f};
    std::atomic<int> routingMode{0}; // 0 "Mono", 1 "Mono/Stereo", 2 "Stereo"
    std::atomic<bool> mixerEnabled{false};
    std::atomic<float> chainALevel{0.5f};
    std::atomic<float> chainBLevel{0.5f};
    std::atomic<float> chainASolo{0.0f};
    std::atomic<float> chainBSolo{0.0f};
    std::atomic<float> mixerLevel{0.5f};
};
