#pragma once

#include "processor/StandInBlocks.h"

// The block types of the chain where the real block has not landed yet; each alias moves to
// the real class when it does (the gate to dsp/NoiseGate.h, the amplifier stage to models/,
// the cabinet block to cabinet/, the lo-fi adapter to models/).
using NoiseGateBlock = StandIn::NoiseGate;
using AmpSimulatorBlock = StandIn::AmpSimulator;
using CabSimulatorBlock = StandIn::CabSimulator;
using LoFiStage = StandIn::PyraneLoFi;
