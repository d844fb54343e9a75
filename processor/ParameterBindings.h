#pragma once

#include "framework/ParameterBinder.h"

// The processor's eleven binding tables: each maps the global parameter indices of one kind of
// block to the block's local indices (and, for the cabinets, the program-metadata keys of a
// chain to the cabinet block's own keys). Filled once in the constructor, then only read.

class TunerParameterBindings : public Pyrane::ParameterBinder
{
public:
    TunerParameterBindings();
};

class NoiseGateParameterBindings : public Pyrane::ParameterBinder
{
public:
    NoiseGateParameterBindings();
};

class DelayParameterBindings : public Pyrane::ParameterBinder
{
public:
    DelayParameterBindings();
};

class ReverbParameterBindings : public Pyrane::ParameterBinder
{
public:
    ReverbParameterBindings();
};

class OverdriveParameterBindings : public Pyrane::ParameterBinder
{
public:
    OverdriveParameterBindings();
};

class DistortionParameterBindings : public Pyrane::ParameterBinder
{
public:
    DistortionParameterBindings();
};

class AmpSimAParameterBindings : public Pyrane::ParameterBinder
{
public:
    AmpSimAParameterBindings();
};

class AmpSimBParameterBindings : public Pyrane::ParameterBinder
{
public:
    AmpSimBParameterBindings();
};

class CabSimAParameterBindings : public Pyrane::ParameterBinder
{
public:
    CabSimAParameterBindings();
};

class CabSimBParameterBindings : public Pyrane::ParameterBinder
{
public:
    CabSimBParameterBindings();
};

class LoFiParameterBindings : public Pyrane::ParameterBinder
{
public:
    LoFiParameterBindings();
};
