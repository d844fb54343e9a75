#pragma once

#include "framework/Program.h"

// The processor's prototype program "Default": the 157 parameters of the table with their
// display names and version hints, then the 19 program metadata keys with their defaults.
// Banks read from files start every program as a copy of it.
Pyrane::Program createPrototypeProgram();

// A metadata default of the table as a value (null JSON is the void value).
Pyrane::Variant metadataDefault(int kind, const char* text, double number);
