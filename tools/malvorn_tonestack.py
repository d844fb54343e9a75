#!/usr/bin/env python3
"""Derives the distortion pedal's tone stack: its network, its transfer function and the C++ data.

The network (nodes in capitals, the source is an ideal voltage behind its resistance Rs):

    source --Rs-- N0 --22n-- IN --2.2M-- ground
    IN --shape cap-- T --hiTop-- W --hiBottom-- B            (Hi Mids: 250k pot, wiper W)
    IN --47k-- S,  S --22n-- B,  S --22n-- L                  (slope resistor, bass and mid caps)
    B --bass-- P --loBass-- L --loGround-- ground             (Bass leg of 1M; Lo Mids: 25k pot, wiper L)
    W --470k-- V --1n-- Q --treble-- ground                   (Treble: one leg of 500k)
    V --(500k - r)-- OUT --r-- ground                         (Volume: 500k pot, output at its wiper)

The tool solves the nodes symbolically (sympy) and writes the transfer function as polynomials in
s whose coefficients are sums of products of the parts, normalised so that every term is a product
of the resistances outside one spanning tree of the network and of the capacitors inside it: a0 is
then the sum of the resistances of the network's one resistive loop. The denominator depends on the
volume pot only through its 500k total, and every numerator term carries the volume leg r, which
the tool checks and factors out. It then checks the transfer function against every reference
magnitude row and writes the coefficient terms as data.

    python3 tools/malvorn_tonestack.py            # print the header
    python3 tools/malvorn_tonestack.py --write    # rewrite models/MalvornTonestackData.h
    python3 tools/malvorn_tonestack.py --check    # fail when the committed header differs
"""
import math
import os
import sys

import sympy as sp

import nodal_network
from nodal_network import evaluate, response, terms_of

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "models", "MalvornTonestackData.h")

Q = sp.Rational
VOLUME_POT = 500000
# The variable parts, in the bit order of the generated terms.
VARIABLES = ["rs", "bass", "loGround", "loBass", "hiTop", "hiBottom", "treble", "shape"]
SYMBOLS = sp.symbols(VARIABLES, positive=True)
S = sp.Symbol("s")
R_OUT = sp.Symbol("r", positive=True)  # the volume leg to ground
R_VOLUME_TOP = sp.Symbol("rv", positive=True)

# (node, node, kind, value): value a symbol name or an exact number.
NETWORK = [
    ("SRC", "N0", "R", "rs"),
    ("N0", "IN", "C", Q(22, 10**9)),
    ("IN", "GND", "R", 2200000),
    ("IN", "T", "C", "shape"),
    ("T", "W", "R", "hiTop"),
    ("W", "B", "R", "hiBottom"),
    ("IN", "S", "R", 47000),
    ("S", "B", "C", Q(22, 10**9)),
    ("S", "L", "C", Q(22, 10**9)),
    ("B", "P", "R", "bass"),
    ("P", "L", "R", "loBass"),
    ("L", "GND", "R", "loGround"),
    ("W", "V", "R", 470000),
    ("V", "Q", "C", Q(1, 10**9)),
    ("Q", "GND", "R", "treble"),
    ("V", "OUT", "R", "rvTop"),
    ("OUT", "GND", "R", "r"),
]

FREQUENCIES = [50, 100, 300, 1000, 3000, 10000]
# Knobs bass, lo mids, hi mids, treble, volume, shape; magnitudes in dB at FREQUENCIES; source.
ROWS = [
    ("defaults", [0.5, 0.5, 0.5, 0.5, 0.5, 0.0], [-25.32, -22.49, -24.98, -30.42, -26.54, -24.53], 10000),
    ("Shape 1", [0.5, 0.5, 0.5, 0.5, 0.5, 1.0], [-25.16, -22.38, -24.90, -26.89, -24.76, -24.30], 10000),
    ("Bass 0", [0.0, 0.5, 0.5, 0.5, 0.5, 0.0], [-33.62, -29.05, -26.92, -29.22, -26.41, -24.53], 10000),
    ("Bass 1", [1.0, 0.5, 0.5, 0.5, 0.5, 0.0], [-20.08, -20.44, -25.49, -30.77, -26.56, -24.54], 10000),
    ("Lo Mids 0", [0.5, 0.0, 0.5, 0.5, 0.5, 0.0], [-26.18, -23.44, -26.64, -39.76, -29.66, -26.84], 10000),
    ("Lo Mids 1", [0.5, 1.0, 0.5, 0.5, 0.5, 0.0], [-24.54, -21.60, -23.27, -27.15, -24.83, -23.27], 10000),
    ("Hi Mids 0", [0.5, 0.5, 0.0, 0.5, 0.5, 0.0], [-24.44, -21.51, -23.40, -29.95, -31.60, -31.64], 10000),
    ("Hi Mids 1", [0.5, 0.5, 1.0, 0.5, 0.5, 0.0], [-26.12, -23.38, -26.39, -29.39, -22.91, -19.85], 10000),
    ("Treble 0", [0.5, 0.5, 0.5, 0.0, 0.5, 0.0], [-25.26, -22.28, -23.97, -31.17, -34.66, -42.62], 10000),
    ("Treble 1", [0.5, 0.5, 0.5, 1.0, 0.5, 0.0], [-25.38, -22.66, -25.06, -28.65, -24.08, -22.00], 10000),
    ("defaults, 5k", [0.5, 0.5, 0.5, 0.5, 0.5, 0.0], [-25.26, -22.32, -24.54, -29.79, -25.83, -23.78], 5000),
    ("defaults, 20k", [0.5, 0.5, 0.5, 0.5, 0.5, 0.0], [-25.47, -22.85, -25.82, -31.57, -27.81, -25.87], 20000),
]
# The rows are printed to two decimals; the derivation must meet them to the rounding and a hair.
TOLERANCE_DB = 0.006


def nodal_determinants():
    """The network's determinants in s, the capacitors and the conductances."""
    names = sorted({v for *_, kind, v in NETWORK if kind == "R" and isinstance(v, str)})
    conductance = {n: sp.Symbol("g_" + n) for n in names}
    capacitance = {"shape": SYMBOLS[VARIABLES.index("shape")]}
    dets, generators = nodal_network.nodal_determinants(NETWORK, conductance, capacitance, S)
    return dets, generators, names


def to_resistances(det, generators, names):
    """Multiplies by the product of every resistance: each term becomes the product of the
    resistances it lacks. Returns the coefficients of s^0, s^1, ..."""
    fixed = 1
    for *_, kind, value in NETWORK:
        if kind == "R" and not isinstance(value, str):
            fixed *= value
    resistance = {n: (SYMBOLS[VARIABLES.index(n)] if n in VARIABLES else sp.Symbol(n)) for n in names}
    resistance["r"] = R_OUT
    resistance["rvTop"] = R_VOLUME_TOP
    coefficients = {}
    for monomial, c in sp.Poly(det, *generators).terms():
        power, rest = monomial[0], monomial[1:]
        term = c * fixed * generators[1] ** rest[0]
        for e, n in zip(rest[1:], names):
            assert e <= 1, "a conductance appears squared"
            if e == 0:
                term *= resistance[n]
        coefficients[power] = coefficients.get(power, 0) + term
    return [sp.expand(coefficients.get(k, 0)) for k in range(max(coefficients) + 1)]


def derive():
    (den_det, num_det), generators, names = nodal_determinants()
    a = to_resistances(den_det, generators, names)
    b = to_resistances(num_det, generators, names)
    # The volume pot: rvTop = 500k - r. The denominator must lose r, the numerator carry it once.
    top = VOLUME_POT - R_OUT
    a = [sp.expand(c.subs(R_VOLUME_TOP, top)) for c in a]
    b = [sp.expand(c.subs(R_VOLUME_TOP, top)) for c in b]
    if any(c.has(R_OUT) for c in a):
        raise SystemExit("the denominator depends on the volume leg")
    b = [sp.expand(sp.cancel(c / R_OUT)) for c in b]
    if any(c.has(R_OUT) for c in b):
        raise SystemExit("a numerator term lacks the volume leg")
    if b[0] != 0 or b[1] != 0:
        raise SystemExit("the numerator has terms below s^2")
    if len(a) != 6 or len(b) != 6:
        raise SystemExit(f"order {len(a) - 1} / {len(b) - 1} instead of 5")
    return a, b


def legs(knobs, rs):
    """Part values of a knob setting, as the model computes them (floats in single precision are
    close enough here: the rows are checked to a hundredth of a dB)."""
    clamp = lambda x: min(max(x, 0.005), 0.995)
    bass, lo, hi, treble, volume, shape = knobs
    t = 0.2 * bass if bass <= 0.5 else (bass - 0.5) * 1.8 + 0.1
    t, lo, hi, treble, volume = clamp(t), clamp(lo), clamp(hi), clamp(treble), clamp(volume)
    n = int(2 * shape)
    n = n - 1 if n >= 2 else n
    values = {"rs": rs, "bass": t * 1e6, "loGround": lo * 25000.0, "loBass": (1 - lo) * 25000.0,
              "hiTop": (1 - hi) * 250000.0, "hiBottom": hi * 250000.0, "treble": treble * 500000.0,
              "shape": n * 330e-12 + 250e-12}
    return values, volume * VOLUME_POT


def check_rows(a_terms, b_terms):
    worst = 0.0
    for name, knobs, row, rs in ROWS:
        values, r = legs(knobs, rs)
        a = [evaluate(t, values, VARIABLES) for t in a_terms]
        b = [r * evaluate(t, values, VARIABLES) for t in b_terms]
        for f, expected in zip(FREQUENCIES, row):
            h = response(a, b, f)
            error = abs(20 * math.log10(abs(h)) - expected)
            worst = max(worst, error)
            if error > TOLERANCE_DB:
                raise SystemExit(f"{name} at {f} Hz: {20 * math.log10(abs(h)):.4f} dB, expected {expected}")
    defaults, _ = legs([0.5] * 5 + [0.0], 10000)
    if abs(evaluate(a_terms[0], defaults, VARIABLES) - 1.22e6) > 1e-6:
        raise SystemExit("a0 at the defaults is not 1.22 MOhm")
    for knobs in ([0.5] * 5 + [0.0], [0.0, 0.0, 0.0, 0.0, 0.5, 1.0], [1.0, 1.0, 1.0, 1.0, 0.5, 0.0]):
        values, _ = legs(knobs, 10000)
        if any(evaluate(t, values, VARIABLES) <= 0 for t in a_terms):
            raise SystemExit("a denominator coefficient is not positive")
    return worst


def render(a_terms, b_terms):
    lines = nodal_network.header_start("malvorn_tonestack.py", "MalvornTonestackData", VARIABLES, "std::uint8_t",
                                       "std::uint16_t")
    lines += nodal_network.term_arrays("denominator", "a0 .. a5 (ascending powers of s).", a_terms, range(6), 2)
    lines.append("")
    lines += nodal_network.term_arrays("numerator", "b0 .. b5 divided by the volume leg r.", b_terms, range(6), 2)
    lines += ["", "} // namespace PyraneLib::MalvornTonestackData", ""]
    return "\n".join(lines)


def main():
    a, b = derive()
    a_terms = [terms_of(c, SYMBOLS) for c in a]
    b_terms = [terms_of(c, SYMBOLS) for c in b]
    worst = check_rows(a_terms, b_terms)
    text = render(a_terms, b_terms)
    nodal_network.regenerate(sys.argv, text, TARGET, f"worst row error {worst:.4f} dB")


if __name__ == "__main__":
    main()
