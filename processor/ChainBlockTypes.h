#pragma once

#include "cabinet/CabSimulator.h"
#include "dsp/NoiseGate.h"
#include "models/AmpSimulator.h"
#include "models/CircuitModelAdapters.h"

// The block types of the chain that the processor builds, one alias each, so that the binding
// tests and the processor name them the same way.
using NoiseGateBlock = Pyrane::NoiseGate;
using AmpSimulatorBlock = Pyrane::AmpSimulator;
using CabSimulatorBlock = Pyrane::CabSimulator;
using LoFiStage = Pyrane::PyraneLoFi;
