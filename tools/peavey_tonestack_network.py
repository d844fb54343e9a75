#!/usr/bin/env python3
"""Derives the lead channel's tone stack and volume control from its network: the transfer
function, the C++ data and a check against the reference magnitude rows.

The network (nodes in capitals; the source is the sixth stage's open-circuit voltage behind its
output resistance R):

    source --R + 470k-- IN --33k-- ground,  IN --10n-- D --47k-- ground      (input divider)
    IN --midShift-- T --trebleTop-- W --trebleBottom-- B                        (Treble: 240k pot)
    IN --47k-- S,  S --22n-- B,  S --22n-- M                                    (slope, bass and mid caps)
    B --bass-- P --midTop-- M --midGround-- ground,  P --47k-- ground           (Mids: 51k pot, wiper M)
    W --volumeTop-- V --volumeBottom-- ground                                   (Volume: 1M pot)
    V --22n-- G,  G --2.4p-- ground,  G --grid-- ground                         (into the follower)

The follower's grid sees its grid-to-plate capacitance (its cathode follows the grid, so the
grid-to-cathode capacitance drops out) and its 1M grid resistor bootstrapped from the cathode.
The tool solves the nodes symbolically (sympy) and multiplies numerator and denominator by the
product of every resistance, so that each coefficient of s is a sum of products of the parts, of
first degree in each. A trim per coefficient (the reference at mid travel over the network's
value, in the reference's common scale; a few parts in 1e7 from 1, a0 within 1e-4) takes the
reference's rounding. The tool checks the mid-travel
coefficients, every magnitude row and positivity over the knobs' travel, and writes the terms and
trims as data.

    python3 tools/peavey_tonestack_network.py            # print the header
    python3 tools/peavey_tonestack_network.py --write    # rewrite models/Peavey5150TonestackData.h
    python3 tools/peavey_tonestack_network.py --check    # fail when the committed header differs
    python3 tools/peavey_tonestack_network.py --report   # worst row and coefficient errors
"""
import itertools
import math
import os
import sys

import sympy as sp

import nodal_network
from nodal_network import evaluate, f32, response, terms_of

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "Peavey5150TonestackData.h")

Q = sp.Rational
# The variable parts, in the bit order of the generated terms; midShift is a capacitance.
RESISTORS = ["source", "bass", "midGround", "midTop", "trebleTop", "trebleBottom", "volumeTop", "volumeBottom"]
CAPACITORS = ["midShift"]
VARIABLES = RESISTORS + CAPACITORS
SYMBOLS = sp.symbols(VARIABLES, positive=True)
S = sp.Symbol("s")
# The follower's 1M grid resistor as its grid sees it, lifted by the cathode's swing.
GRID_LOAD = Q(390154413, 10)

# (node, node, kind, value): value a part name or an exact number.
NETWORK = [
    ("SRC", "IN", "R", "source"),
    ("IN", "GND", "R", 33000),
    ("IN", "D", "C", Q(10, 10**9)),
    ("D", "GND", "R", 47000),
    ("IN", "T", "C", "midShift"),
    ("T", "W", "R", "trebleTop"),
    ("W", "B", "R", "trebleBottom"),
    ("IN", "S", "R", 47000),
    ("S", "B", "C", Q(22, 10**9)),
    ("S", "M", "C", Q(22, 10**9)),
    ("B", "P", "R", "bass"),
    ("P", "M", "R", "midTop"),
    ("M", "GND", "R", "midGround"),
    ("P", "GND", "R", 47000),
    ("W", "V", "R", "volumeTop"),
    ("V", "GND", "R", "volumeBottom"),
    ("V", "OUT", "C", Q(22, 10**9)),
    ("OUT", "GND", "C", Q(24, 10**13)),
    ("OUT", "GND", "R", GRID_LOAD),
]

# Coefficients with every knob at mid travel and R = 12975.63457: a0..a6, b0..b6.
MID_R = 12975.63457
MID_A = [1.716476377e22, 1.492231589e22, 1.211015508e20, 1.976754797e17, 9.335881657e13, 8198961446.0, 2429.023766]
MID_B = [0.0, 0.0, 4.555821882e17, 4.623059763e14, 1.620176733e11, 21324828.76, 0.0]
FREQUENCIES = [20.0, 100.0, 500.0, 1000.0, 3000.0, 10000.0]
# Knobs bass, mids, mid shift, treble, volume; magnitudes at FREQUENCIES.
ROWS = [
    ("all 0.5", {}, [0.00302, 0.00374, 0.001583, 0.001755, 0.002399, 0.002587]),
    ("bass 0", {0: 0.0}, [0.0008747, 0.001658, 0.001557, 0.001798, 0.002366, 0.002535]),
    ("bass 1", {0: 1.0}, [0.006052, 0.00443, 0.001528, 0.001735, 0.002402, 0.002594]),
    ("mids 0", {1: 0.0}, [0.002879, 0.003675, 0.0007712, 0.0007799, 0.001563, 0.001772]),
    ("mids 1", {1: 1.0}, [0.003171, 0.003993, 0.001854, 0.001977, 0.002587, 0.00277]),
    ("mid shift 0", {2: 0.0}, [0.002977, 0.003716, 0.001469, 0.00137, 0.002036, 0.002529]),
    ("mid shift 1", {2: 1.0}, [0.003063, 0.003769, 0.001762, 0.00205, 0.002507, 0.002599]),
    ("treble 0", {3: 0.0}, [0.003294, 0.004152, 0.001735, 0.001435, 0.001356, 0.001352]),
    ("treble 1", {3: 1.0}, [0.002793, 0.003404, 0.001587, 0.002255, 0.003653, 0.004094]),
    ("volume 0", {4: 0.0}, [0.0001043, 0.0001291, 5.461e-05, 6.051e-05, 8.271e-05, 8.921e-05]),
    ("volume 1", {4: 1.0}, [0.0189, 0.02394, 0.01032, 0.0115, 0.01589, 0.0172]),
]
# The rows are printed to four digits (about 0.005 dB); the network meets them well inside this.
TOLERANCE_DB = 0.05
# The reference coefficients carry single-precision rounding of the parts; a0 also carries the
# grid load's last digits (it alone sets the coupling pole near 0.2 Hz).
COEFFICIENT_TOLERANCE = 1e-4


def nodal_determinants():
    """The network's determinants in s, the variable capacitance and the variable conductances."""
    conductance = {n: sp.Symbol("g_" + n) for n in RESISTORS}
    capacitance = {n: sp.Symbol("c_" + n) for n in CAPACITORS}
    return nodal_network.nodal_determinants(NETWORK, conductance, capacitance, S)


def to_resistances(det, generators):
    """Multiplies by the product of every resistance: each term becomes the product of the
    resistances it lacks (and of the variable capacitance where it has it). Returns the
    coefficients of s^0, s^1, ..."""
    fixed = 1
    for *_, kind, value in NETWORK:
        if kind == "R" and not isinstance(value, str):
            fixed *= value
    resistor_symbols = SYMBOLS[: len(RESISTORS)]
    capacitor_symbols = SYMBOLS[len(RESISTORS):]
    coefficients = {}
    for monomial, c in sp.Poly(det, *generators).terms():
        power = monomial[0]
        caps = monomial[1 : 1 + len(CAPACITORS)]
        conductances = monomial[1 + len(CAPACITORS):]
        term = c * fixed
        for e, symbol in zip(caps, capacitor_symbols):
            assert e <= 1, "a capacitance appears squared"
            if e:
                term *= symbol
        for e, symbol in zip(conductances, resistor_symbols):
            assert e <= 1, "a conductance appears squared"
            if e == 0:
                term *= symbol
        coefficients[power] = coefficients.get(power, 0) + term
    return [sp.expand(coefficients.get(k, 0)) for k in range(max(coefficients) + 1)]


def parts(knobs, r=MID_R):
    """Part values of a knob setting, as the model computes them: the audio taper x / (5.5 - 4.5 x)
    in single precision for bass and volume, mids, mid shift and treble linear, all clamped."""
    clamp = lambda t: min(max(t, 0.005), 0.995)
    bass, mids, shift, treble, volume = knobs

    def audio(x):
        x = f32(x)
        return clamp(f32(x / f32(5.5 - f32(4.5 * x))))

    b, m, t, v = audio(bass), clamp(mids), clamp(treble), audio(volume)
    shifted = f32(clamp(f32(shift)))
    lower = v * 1e6
    return {"source": r + 470000.0, "bass": b * 1e6, "midGround": m * 51000.0, "midTop": (1.0 - m) * 51000.0,
            "trebleTop": (1.0 - t) * 240000.0, "trebleBottom": t * 240000.0,
            "volumeTop": (1.0 - v) * 1e6, "volumeBottom": lower * 2.2e6 / (lower + 2.2e6),
            "midShift": 4.7e-10 + 1e-12 * f32(470.0 * f32(shifted - 0.5))}


def derive():
    (den_det, num_det), generators = nodal_determinants()
    a = to_resistances(den_det, generators)
    b = to_resistances(num_det, generators)
    b += [0] * (len(a) - len(b))
    if len(a) != 7 or b[0] != 0 or b[1] != 0 or b[6] != 0:
        raise SystemExit(f"order {len(a) - 1}, or the numerator does not block DC twice")
    return a, b


def reference_scale(a_terms):
    """The reference's coefficients are the network's times one common factor: its a6 over ours."""
    return MID_A[6] / evaluate(a_terms[6], parts([0.5] * 5), VARIABLES)


def trims(a_terms, b_terms):
    """Per coefficient, the reference value at mid travel over the network's, in the reference's
    scale."""
    values = parts([0.5] * 5)
    scale = reference_scale(a_terms)
    out = [reference / (scale * evaluate(terms, values, VARIABLES)) for terms, reference in zip(a_terms, MID_A)]
    out += [1.0, 1.0] + [reference / (scale * evaluate(terms, values, VARIABLES))
                         for terms, reference in zip(b_terms[2:6], MID_B[2:6])]
    out += [1.0]
    if max(abs(x - 1.0) for x in out) > COEFFICIENT_TOLERANCE:
        raise SystemExit("the network misses a mid-travel coefficient")
    return out


def coefficients(a_terms, b_terms, trim, knobs):
    """Trimmed coefficients in the network's own scale."""
    return nodal_network.trimmed(a_terms, b_terms, trim, parts(knobs), VARIABLES)


def check(a_terms, b_terms, trim):
    """Worst magnitude-row error in dB (trimmed network) and worst relative error of the untrimmed
    network's mid-travel coefficients; every coefficient stays positive over the knobs' travel."""
    worst = 0.0
    for name, changes, row in ROWS:
        knobs = [changes.get(i, 0.5) for i in range(5)]
        a, b = coefficients(a_terms, b_terms, trim, knobs)
        for f, expected in zip(FREQUENCIES, row):
            error = 20.0 * math.log10(abs(response(a, b, f)) / expected)
            worst = max(worst, abs(error))
            if abs(error) > TOLERANCE_DB:
                raise SystemExit(f"{name} at {f} Hz: {error:+.4f} dB off")
    values = parts([0.5] * 5)
    scale = reference_scale(a_terms)
    coefficient = 0.0
    for terms, reference in zip(a_terms + b_terms[2:6], MID_A + MID_B[2:6]):
        coefficient = max(coefficient, abs(scale * evaluate(terms, values, VARIABLES) / reference - 1.0))
    for knobs in itertools.product([0.0, 0.5, 1.0], repeat=5):
        a, b = coefficients(a_terms, b_terms, trim, list(knobs))
        if min(a) <= 0.0 or min(b[2:6]) <= 0.0:
            raise SystemExit(f"a coefficient is not positive at {knobs}")
    return worst, coefficient


def render(a_terms, b_terms, trim):
    lines = nodal_network.header_start("peavey_tonestack_network.py", "Peavey5150TonestackData", VARIABLES,
                                       "std::uint16_t", "std::uint16_t")
    lines += nodal_network.term_arrays("denominator", "a0 .. a6 (ascending powers of s).", a_terms, range(7), 3)
    lines.append("")
    lines += nodal_network.term_arrays("numerator", "b2 .. b5 (b0 = b1 = b6 = 0).", b_terms, range(2, 6), 3)
    lines += ["", "// Trims of a0 .. a6, then b0 .. b6: the reference at mid travel over the network's value.",
              f"inline constexpr std::array<double, {len(trim)}> trim{{" + ", ".join(f"{g:.17g}" for g in trim) + "};"]
    lines += ["", "} // namespace PyraneLib::Peavey5150TonestackData", ""]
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
