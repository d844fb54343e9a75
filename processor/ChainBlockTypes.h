#pragma once

#include "dsp/NoiseGate.h"
#include "models/AmpSimulator.h"
#include "models/CircuitModelAdapters.h"
#include "processor/StandInBlocks.h"

// The block types of the chain that the processor builds. Where the real block has not landed
// yet a stand-in serves; its alias moves to the real class when it does (the cabinet block to
// cabinet/).
using NoiseGateBlock = Pyrane::NoiseGate;
using AmpSimulatorBlock = Pyrane::AmpSimulator;
using CabSimulatorBlock = StandIn::CabSimulator;
using LoFiStage = Pyrane::PyraneLoFi;
