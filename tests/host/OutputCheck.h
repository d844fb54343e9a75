#pragma once

#include <string>

#include "tests/host/TestSignal.h"

// What a host run must get back from the plug-in for a given input: empty when `output` is
// right, otherwise a description of the first fault. The chain (one mono amplifier chain for
// now) distorts, so the output is not compared with the input sample for sample: it must have
// the input's length on every channel, be finite and bounded, carry sound, and give every
// output channel the same signal.
std::string findOutputFault(const Signal& input, const Signal& output);
