#!/usr/bin/env python3
"""Derives the lead channel's tone stack and volume control from its network: the transfer
function, the C++ data and a check against the reference magnitude rows.

The network (nodes in capitals; the cathode follower is an ideal voltage behind 100 ohms, with
43k in series):

    source --43.1k-- IN --10n-- D --33k-- ground             (treble-side shelving load)
    IN --470p-- T --trebleTop-- W --trebleBottom-- B          (Treble: 250k pot, wiper W)
    IN --47k-- S,  S --22n-- B,  S --22n-- M                  (slope resistor, bass and mid caps)
    B --bass-- P --midBass-- M --midGround-- ground           (Bass leg of 1M; Mids: 25k pot, wiper M)
    W --volumeTop-- V --volumeBottom-- ground                 (Volume: 1M pot, wiper V)
    V --680k-- OUT --330k-- ground                            (divider into the next grid)

The tool solves the nodes symbolically (sympy) and multiplies numerator and denominator by the
product of every resistance, so that each coefficient of s is a sum of products of the parts, of
first degree in each. The reference coefficients at mid travel were worked with the parts rounded
to single precision: the network meets them to a few parts in 1e7, and a trim per coefficient (the
reference over the network's value there) takes the last of it. The tool checks the mid-travel
coefficients and every magnitude row, and writes the terms and trims as data.

    python3 tools/evh_tonestack_network.py            # print the header
    python3 tools/evh_tonestack_network.py --write    # rewrite models/EVH5150IIITonestackData.h
    python3 tools/evh_tonestack_network.py --check    # fail when the committed header differs
    python3 tools/evh_tonestack_network.py --report   # worst row and coefficient errors
"""
import math
import os
import sys

import sympy as sp

import nodal_network
from nodal_network import evaluate, f32, response, terms_of

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "EVH5150IIITonestackData.h")

Q = sp.Rational
# The variable parts, in the bit order of the generated terms.
VARIABLES = ["bass", "midGround", "midBass", "trebleTop", "trebleBottom", "volumeTop", "volumeBottom"]
SYMBOLS = sp.symbols(VARIABLES, positive=True)
S = sp.Symbol("s")

# (node, node, kind, value): value a part name or an exact number.
NETWORK = [
    ("SRC", "IN", "R", 43100),
    ("IN", "D", "C", Q(10, 10**9)),
    ("D", "GND", "R", 33000),
    ("IN", "T", "C", Q(470, 10**12)),
    ("T", "W", "R", "trebleTop"),
    ("W", "B", "R", "trebleBottom"),
    ("IN", "S", "R", 47000),
    ("S", "B", "C", Q(22, 10**9)),
    ("S", "M", "C", Q(22, 10**9)),
    ("B", "P", "R", "bass"),
    ("P", "M", "R", "midBass"),
    ("M", "GND", "R", "midGround"),
    ("W", "V", "R", "volumeTop"),
    ("V", "GND", "R", "volumeBottom"),
    ("V", "OUT", "R", 680000),
    ("OUT", "GND", "R", 330000),
]

# Coefficients with every knob at mid travel: a0..a4, b0..b4.
MID_A = [1.493807731e12, 1.280505479e10, 19971093.28, 8550.914809, 0.7393493941]
MID_B = [0.0, 220969193.1, 165210.744, 48.87483278, 0.006078215891]
FREQUENCIES = [10.0, 100.0, 1000.0, 3000.0, 10000.0]
# Knobs bass, mids, treble, volume; magnitudes in dB at FREQUENCIES.
ROWS = [
    ("all 0.5", [0.5, 0.5, 0.5, 0.5], [-41.37, -35.67, -45.40, -42.46, -41.78]),
    ("bass 0", [0.0, 0.5, 0.5, 0.5], [-52.67, -42.82, -44.34, -42.35, -41.77]),
    ("bass 1", [1.0, 0.5, 0.5, 0.5], [-33.10, -34.18, -45.57, -42.47, -41.78]),
    ("mids 0", [0.5, 0.0, 0.5, 0.5], [-41.89, -36.05, -50.90, -45.30, -44.30]),
    ("mids 1", [0.5, 1.0, 0.5, 0.5], [-40.89, -35.21, -42.85, -40.89, -40.37]),
    ("treble 0", [0.5, 0.5, 0.0, 0.5], [-40.60, -34.71, -47.59, -49.09, -49.29]),
    ("treble 1", [0.5, 0.5, 1.0, 0.5], [-42.07, -36.53, -42.53, -38.20, -37.22]),
    ("volume 0", [0.5, 0.5, 0.5, 0.0], [-70.09, -64.39, -74.13, -71.20, -70.52]),
    ("volume 1", [0.5, 0.5, 0.5, 1.0], [-25.83, -19.67, -28.96, -25.83, -25.09]),
]
# The rows are printed to two decimals; the network meets them to the rounding and a hair.
TOLERANCE_DB = 0.02
# The reference coefficients carry single-precision rounding of the parts.
COEFFICIENT_TOLERANCE = 1e-6


def nodal_determinants():
    """The network's determinants in s and the conductances of the variable parts."""
    conductance = {n: sp.Symbol("g_" + n) for n in VARIABLES}
    return nodal_network.nodal_determinants(NETWORK, conductance, {}, S)


def to_resistances(det, generators, scale):
    """Multiplies by the product of every resistance and by `scale`: each term becomes the
    product of the resistances it lacks. Returns the coefficients of s^0, s^1, ..."""
    fixed = scale
    for *_, kind, value in NETWORK:
        if kind == "R" and not isinstance(value, str):
            fixed *= value
    coefficients = {}
    for monomial, c in sp.Poly(det, *generators).terms():
        power, rest = monomial[0], monomial[1:]
        term = c * fixed
        for e, symbol in zip(rest, SYMBOLS):
            assert e <= 1, "a conductance appears squared"
            if e == 0:
                term *= symbol
        coefficients[power] = coefficients.get(power, 0) + term
    return [sp.expand(coefficients.get(k, 0)) for k in range(max(coefficients) + 1)]


def parts(knobs):
    """Part values of a knob setting, as the model computes them: the audio taper x / (5.5 - 4.5 x)
    in single precision for bass and volume, mids and treble linear, all clamped."""
    clamp = lambda t: min(max(t, 0.005), 0.995)
    bass, mids, treble, volume = knobs

    def audio(x):
        x = f32(x)
        return clamp(f32(x / f32(5.5 - f32(4.5 * x))))

    b, m, t, v = audio(bass), clamp(mids), clamp(treble), audio(volume)
    return {"bass": b * 1e6, "midGround": m * 25000.0, "midBass": (1.0 - m) * 25000.0,
            "trebleTop": (1.0 - t) * 250000.0, "trebleBottom": t * 250000.0,
            "volumeTop": (1.0 - v) * 1e6, "volumeBottom": v * 1e6}


def derive():
    (den_det, num_det), generators = nodal_determinants()
    a = to_resistances(den_det, generators, 1)
    b = to_resistances(num_det, generators, 1)
    if len(a) != 5 or len(b) != 5 or b[0] != 0:
        raise SystemExit(f"order {len(a) - 1} / {len(b) - 1}, or the numerator passes DC")
    return a, b


def trims(a_terms, b_terms):
    """Per coefficient, the reference value at mid travel over the network's: the reference was
    worked with the parts rounded to single precision, which moves it by a few parts in 1e7."""
    values = parts([0.5] * 4)
    out = [reference / evaluate(terms, values, VARIABLES) for terms, reference in zip(a_terms, MID_A)]
    out += [1.0] + [reference / evaluate(terms, values, VARIABLES) for terms, reference in zip(b_terms[1:], MID_B[1:])]
    if max(abs(x - 1.0) for x in out) > COEFFICIENT_TOLERANCE:
        raise SystemExit("the network misses a mid-travel coefficient")
    return out


def coefficients(a_terms, b_terms, trim, knobs):
    return nodal_network.trimmed(a_terms, b_terms, trim, parts(knobs), VARIABLES)


def check(a_terms, b_terms, trim):
    """Worst magnitude-row error in dB (trimmed network) and worst relative error of the untrimmed
    network's mid-travel coefficients; every coefficient stays positive over the knobs' travel."""
    worst = 0.0
    for name, knobs, row in ROWS:
        a, b = coefficients(a_terms, b_terms, trim, knobs)
        for f, expected in zip(FREQUENCIES, row):
            level = 20.0 * math.log10(abs(response(a, b, f)))
            worst = max(worst, abs(level - expected))
            if abs(level - expected) > TOLERANCE_DB:
                raise SystemExit(f"{name} at {f} Hz: {level:.4f} dB, expected {expected}")
    values = parts([0.5] * 4)
    coefficient = 0.0
    for terms, reference in zip(a_terms + b_terms[1:], MID_A + MID_B[1:]):
        coefficient = max(coefficient, abs(evaluate(terms, values, VARIABLES) / reference - 1.0))
    if coefficient > COEFFICIENT_TOLERANCE:
        raise SystemExit(f"a mid-travel coefficient is off by {coefficient:.3g}")
    grid = [0.0, 0.25, 0.5, 0.75, 1.0]
    for knobs in [[b, m, t, v] for b in grid for m in grid for t in grid for v in grid]:
        a, b = coefficients(a_terms, b_terms, trim, knobs)
        if min(a) <= 0.0 or min(b[1:]) <= 0.0:
            raise SystemExit(f"a coefficient is not positive at {knobs}")
    return worst, coefficient


def render(a_terms, b_terms, trim):
    lines = nodal_network.header_start("evh_tonestack_network.py", "EVH5150IIITonestackData", VARIABLES,
                                       "std::uint8_t", "std::uint8_t")
    lines += nodal_network.term_arrays("denominator", "a0 .. a4 (ascending powers of s).", a_terms, range(5), 2)
    lines.append("")
    lines += nodal_network.term_arrays("numerator", "b1 .. b4 (b0 = 0).", b_terms, range(1, 5), 2)
    lines += ["", "// Trims of a0 .. a4, then b0 .. b4: the reference at mid travel over the network's value.",
              f"inline constexpr std::array<double, {len(trim)}> trim{{" + ", ".join(f"{g:.17g}" for g in trim) + "};"]
    lines += ["", "} // namespace PyraneLib::EVH5150IIITonestackData", ""]
    return "\n".join(lines)


def main():
    a, b = derive()
    a_terms = [terms_of(c, SYMBOLS) for c in a]
    b_terms = [terms_of(c, SYMBOLS) for c in b]
    trim = trims(a_terms, b_terms)
    worst, coefficient = check(a_terms, b_terms, trim)
    text = render(a_terms, b_terms, trim)
    nodal_network.regenerate(
        sys.argv, text, TARGET, f"worst row error {worst:.4f} dB, coefficients {coefficient:.2g}",
        lambda: f"worst row error {worst:.4f} dB; worst mid-travel coefficient error {coefficient:.3g}")


if __name__ == "__main__":
    main()
