#pragma once

#include "cabinet/CabSimulator.h"
#include "dsp/NoiseGate.h"
#include "processor/StandInBlocks.h"

// The block types of the chain that the processor builds. Where the real block has not landed
// yet a stand-in serves; its alias moves to the real class when it does (the amplifier stage to
// models/, the lo-fi adapter to models/).
using NoiseGateBlock = Pyrane::NoiseGate;
using AmpSimulatorBlock = StandIn::AmpSimulator;
using CabSimulatorBlock = Pyrane::CabSimulator;
using LoFiStage = StandIn::PyraneLoFi;
