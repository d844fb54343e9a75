#pragma once

#include <string>

#include "tests/host/TestSignal.h"

// What a host run must get back from the plug-in for a given input: empty when `output` is
// right, otherwise a description of the first fault. The processor passes audio through, so
// every output channel must equal its input channel sample for sample; a mono input feeds
// every output channel.
std::string findOutputMismatch(const Signal& input, const Signal& output);
