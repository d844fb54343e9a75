#!/usr/bin/env python3
"""Derives the knob dependence of the lead channel's tone stack (bass, mids, treble, volume).

The stack's analog coefficients a0..a4, b1..b4 (b0 = 0) are known with every knob at mid travel,
and its magnitude at five frequencies with one knob at either end. Each knob moves every
coefficient by a factor quadratic in that knob's pot position u (taper and clamp applied),
1 + p * (u - u0) + q * (u - u0)^2, with u0 the mid-travel position; the knobs' factors multiply.
A pot's two legs enter the network's coefficients linearly each, so a quadratic in the position
is the most a single pot can do. The tool fits p and q per knob to the end rows by damped
Gauss-Newton from a fixed start; between the rows the levels are pulled faintly towards a smooth
interpolation of the known ones, so that no knob position makes a resonance the rows do not
have. It checks every row, the absence of such peaks, positivity and stability over a grid of
the whole travel, and writes the factors as C++.

    python3 tools/evh_tonestack_fit.py            # print the header
    python3 tools/evh_tonestack_fit.py --write    # rewrite models/EVH5150IIITonestackData.h
    python3 tools/evh_tonestack_fit.py --check    # fail when the committed header differs
    python3 tools/evh_tonestack_fit.py --report   # the worst magnitude-row error
"""
import os
import sys

from knob_factor_fit import Network, linear, rational, render_factors, run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "EVH5150IIITonestackData.h")

# Coefficients with every knob at 0.5: a0..a4 and b1..b4.
MID = [1.493807731e12, 1.280505479e10, 19971093.28, 8550.914809, 0.7393493941,
       220969193.1, 165210.744, 48.87483278, 0.006078215891]
FREQUENCIES = [10.0, 100.0, 1000.0, 3000.0, 10000.0]
# Magnitudes in dB with one knob at an end and the others at 0.5.
ROWS = {
    "bass": {0: [-52.67, -42.82, -44.34, -42.35, -41.77], 1: [-33.10, -34.18, -45.57, -42.47, -41.78]},
    "mids": {0: [-41.89, -36.05, -50.90, -45.30, -44.30], 1: [-40.89, -35.21, -42.85, -40.89, -40.37]},
    "treble": {0: [-40.60, -34.71, -47.59, -49.09, -49.29], 1: [-42.07, -36.53, -42.53, -38.20, -37.22]},
    "volume": {0: [-70.09, -64.39, -74.13, -71.20, -70.52], 1: [-25.83, -19.67, -28.96, -25.83, -25.09]},
}
MID_ROW = [-41.37, -35.67, -45.40, -42.46, -41.78]
# Fixed starting points of the fit (p, q per coefficient); the volume scales the numerator
# roughly with its lower leg.
START = {
    "bass": [1.155, -0.368, -3.696, 3.986, 0.730, 2.758, 1.735, -0.384, -0.217, 0.334, 4.566, -1.555, -2.187, 3.253,
             1.546, 0.333, -0.211, 0.330],
    "mids": [0.0] * 18,
    "treble": [0.0] * 18,
    "volume": [0.0] * 10 + [6.5, 0.0] * 4,
}

NETWORK = Network(MID, 4, [1, 2, 3, 4], {"bass": rational, "mids": linear, "treble": linear, "volume": rational},
                  FREQUENCIES, ROWS, MID_ROW, START, smooth=0.1, audio=("bass", "volume"))


def render(factors):
    return render_factors("PyraneLib::EVH5150IIITonestackData", "evh_tonestack_fit.py", MID,
                          "a0..a4 then b1..b4 with every knob at mid travel (b0 = 0).", NETWORK.knobs,
                          [factors[k] for k in NETWORK.knobs])


if __name__ == "__main__":
    run(sys.argv, NETWORK, TARGET, render, 6)
