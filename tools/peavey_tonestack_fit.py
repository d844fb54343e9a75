#!/usr/bin/env python3
"""Derives the knob dependence of the lead channel's tone stack with its volume control.

The sixth-order stack's analog coefficients a0..a6, b2..b5 (b0 = b1 = b6 = 0) are known with every
knob at mid travel, and its magnitude at six frequencies with one knob at either end. As for the
other amplifier's stack (tools/knob_factor_fit.py), each knob moves every coefficient by a factor
quadratic in its pot position, the knobs' factors multiplying; the mid-shift knob's position is
its capacitor's change from 470 pF, in units of 470 pF, worked in single precision as the model
does. Only the volume moves a0 and a1, which set the coupling capacitor's pole near 0.2 Hz, and
a6, which sets the pole near 540 kHz: both lie far outside the rows. Between its rows the bass
knob's levels are pulled faintly towards a smooth interpolation of its ends and mid travel, so
that no position makes a bump the rows do not have. The tool fits, checks every row, the absence
of such bumps, positivity and stability over a grid of the whole travel, and writes the factors
as C++.

    python3 tools/peavey_tonestack_fit.py            # print the header
    python3 tools/peavey_tonestack_fit.py --write    # rewrite models/Peavey5150TonestackData.h
    python3 tools/peavey_tonestack_fit.py --check    # fail when the committed header differs
    python3 tools/peavey_tonestack_fit.py --report   # the worst magnitude-row error
"""
import math
import os
import sys

from knob_factor_fit import Network, clamp, f32, linear, rational, render_factors, run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "Peavey5150TonestackData.h")

# Coefficients with every knob at 0.5 and the sixth stage's output resistance: a0..a6, b2..b5.
MID = [1.716476377e22, 1.492231589e22, 1.211015508e20, 1.976754797e17, 9.335881657e13, 8198961446.0, 2429.023766,
       4.555821882e17, 4.623059763e14, 1.620176733e11, 21324828.76]
FREQUENCIES = [20.0, 100.0, 500.0, 1000.0, 3000.0, 10000.0]


def db(values):
    return [20.0 * math.log10(v) for v in values]


ROWS = {
    "bass": {0: db([0.0008747, 0.001658, 0.001557, 0.001798, 0.002366, 0.002535]),
             1: db([0.006052, 0.00443, 0.001528, 0.001735, 0.002402, 0.002594])},
    "mids": {0: db([0.002879, 0.003675, 0.0007712, 0.0007799, 0.001563, 0.001772]),
             1: db([0.003171, 0.003993, 0.001854, 0.001977, 0.002587, 0.00277])},
    "midShift": {0: db([0.002977, 0.003716, 0.001469, 0.00137, 0.002036, 0.002529]),
                 1: db([0.003063, 0.003769, 0.001762, 0.00205, 0.002507, 0.002599])},
    "treble": {0: db([0.003294, 0.004152, 0.001735, 0.001435, 0.001356, 0.001352]),
               1: db([0.002793, 0.003404, 0.001587, 0.002255, 0.003653, 0.004094])},
    "volume": {0: db([0.0001043, 0.0001291, 5.461e-05, 6.051e-05, 8.271e-05, 8.921e-05]),
               1: db([0.0189, 0.02394, 0.01032, 0.0115, 0.01589, 0.0172])},
}
MID_ROW = db([0.00302, 0.00374, 0.001583, 0.001755, 0.002399, 0.002587])


def mid_shift(x):
    """The capacitor's change 470 * (t - 0.5) pF (single precision) over 470 pF, plus 0.5."""
    t = f32(clamp(f32(x)))
    return f32(470.0 * f32(t - 0.5)) / 470.0 + 0.5


START = {
    "bass": [0.0] * 22,
    "mids": [0.0] * 22,
    "midShift": [0.0] * 22,
    "treble": [0.0] * 22,
    "volume": [0.0] * 14 + [6.5, 0.0] * 4,
}

NETWORK = Network(MID, 6, [2, 3, 4, 5],
                  {"bass": rational, "mids": linear, "midShift": mid_shift, "treble": linear, "volume": rational},
                  FREQUENCIES, ROWS, MID_ROW, START,
                  held={knob: (0, 1, 6) for knob in ("bass", "mids", "midShift", "treble")},
                  smooth={"bass": 0.01}, audio=("bass", "volume"),
                  smooth_frequencies=[10.0 * 2.0 ** (i / 2.0) for i in range(21)])


def render(factors):
    return render_factors("PyraneLib::Peavey5150TonestackData", "peavey_tonestack_fit.py", MID,
                          "a0..a6 then b2..b5 with every knob at mid travel (b0 = b1 = b6 = 0).",
                          ["bass", "mids", "mid shift", "treble", "volume"], [factors[k] for k in NETWORK.knobs])


if __name__ == "__main__":
    run(sys.argv, NETWORK, TARGET, render, 4)
