#!/usr/bin/env python3
"""Derives the knob dependence of the lead channel's tone stack (bass, mids, treble, volume).

The stack's analog coefficients a0..a4, b1..b4 (b0 = 0) are known with every knob at mid travel,
and its magnitude at five frequencies with one knob at either end. Each knob moves every
coefficient by a factor quadratic in that knob's pot position u (taper and clamp applied),
1 + p * (u - u0) + q * (u - u0)^2, with u0 the mid-travel position; the knobs' factors multiply.
A pot's legs enter the network's coefficients linearly each, so a quadratic in the position is
the most a single pot can do. The tool fits p and q per knob to the end rows by damped
Gauss-Newton from a fixed start, checks every row, positivity and stability over a grid of the
whole travel, and writes the factors as C++.

    python3 tools/evh_tonestack_fit.py            # print the header
    python3 tools/evh_tonestack_fit.py --write    # rewrite models/EVH5150IIITonestackData.h
    python3 tools/evh_tonestack_fit.py --check    # fail when the committed header differs
"""
import cmath
import itertools
import math
import os
import struct
import sys

import mpmath as mp
import sympy as sp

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
KNOBS = ["bass", "mids", "treble", "volume"]
# Fixed starting points of the fit (p, q per coefficient); the volume scales the numerator
# roughly with its lower leg.
START = {
    "bass": [1.155, -0.368, -3.696, 3.986, 0.730, 2.758, 1.735, -0.384, -0.217, 0.334, 4.566, -1.555, -2.187, 3.253,
             1.546, 0.333, -0.211, 0.330],
    "mids": [0.0] * 18,
    "treble": [0.0] * 18,
    "volume": [0.0] * 10 + [6.5, 0.0] * 4,
}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def clamp(t):
    return min(max(t, 0.005), 0.995)


def rational(x):
    """x / (5.5 - 4.5 x) in single precision, then clamped (as PotTapers::rational)."""
    x = f32(x)
    return clamp(f32(x / f32(5.5 - f32(4.5 * x))))


POSITION = {"bass": rational, "mids": lambda x: clamp(float(x)), "treble": lambda x: clamp(float(x)),
            "volume": rational}


def offset(knob, x):
    return POSITION[knob](x) - POSITION[knob](0.5)


def coefficients(factors, settings):
    c = list(MID)
    for knob, x in settings.items():
        d = offset(knob, x)
        p = factors[knob]
        for k in range(9):
            c[k] *= 1.0 + p[2 * k] * d + p[2 * k + 1] * d * d
    return c[:5], [0.0] + c[5:]


def level_db(a, b, hz):
    s = 2j * math.pi * hz
    num = sum(v * s ** k for k, v in enumerate(b))
    den = sum(v * s ** k for k, v in enumerate(a))
    return 20.0 * math.log10(abs(num / den))


def residuals(knob, p):
    out = []
    for end in (0, 1):
        a, b = coefficients({knob: p}, {knob: end})
        out += [level_db(a, b, f) - r for f, r in zip(FREQUENCIES, ROWS[knob][end])]
    return out + [1e-4 * v for v in p]  # a faint pull towards the mid-travel coefficients


def solve_linear(m, v):
    n = len(v)
    a = [row[:] + [v[i]] for i, row in enumerate(m)]
    for c in range(n):
        pivot = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[pivot] = a[pivot], a[c]
        for r in range(n):
            if r != c and a[r][c] != 0.0:
                f = a[r][c] / a[c][c]
                for k in range(c, n + 1):
                    a[r][k] -= f * a[c][k]
    return [a[i][n] / a[i][i] for i in range(n)]


def fit(knob):
    p = list(START[knob])
    r = residuals(knob, p)
    cost = sum(x * x for x in r)
    damping = 1e-2
    for _ in range(150):
        jac = []
        for j in range(len(p)):
            q = list(p)
            q[j] += 1e-6
            jac.append([(x - y) / 1e-6 for x, y in zip(residuals(knob, q), r)])
        n = len(p)
        jtj = [[sum(jac[i][k] * jac[j][k] for k in range(len(r))) for j in range(n)] for i in range(n)]
        jtr = [-sum(jac[i][k] * r[k] for k in range(len(r))) for i in range(n)]
        while damping < 1e12:
            m = [[jtj[i][j] * (1.0 + damping if i == j else 1.0) for j in range(n)] for i in range(n)]
            q = [a + b for a, b in zip(p, solve_linear(m, jtr))]
            try:
                rq = residuals(knob, q)
                cq = sum(x * x for x in rq)
            except (ValueError, ZeroDivisionError):
                cq = math.inf
            if cq < cost:
                p, r, cost = q, rq, cq
                damping = max(damping / 3.0, 1e-12)
                break
            damping *= 4.0
        else:
            break
    return [float(sp.Float(v, 12)) for v in p]


def check(factors):
    for knob in KNOBS:
        for end in (0, 1):
            a, b = coefficients(factors, {knob: end})
            for f, row in zip(FREQUENCIES, ROWS[knob][end]):
                if abs(level_db(a, b, f) - row) > 0.01:
                    raise SystemExit(f"{knob} {end} misses its row at {f} Hz")
    a, b = coefficients(factors, {})
    for f, row in zip(FREQUENCIES, MID_ROW):
        if abs(level_db(a, b, f) - row) > 0.01:
            raise SystemExit(f"mid travel misses its row at {f} Hz")
    grid = [i / 6 for i in range(7)]
    for setting in itertools.product(grid, repeat=4):
        a, b = coefficients(factors, dict(zip(KNOBS, setting)))
        if min(a) <= 0.0 or min(b[1:]) <= 0.0:
            raise SystemExit(f"non-positive coefficient at {setting}")
        roots = mp.polyroots(list(reversed(a)), maxsteps=200, extraprec=60)
        if max(float(mp.re(x)) for x in roots) >= 0.0:
            raise SystemExit(f"unstable at {setting}")


def render(factors):
    def row(values):
        return "{" + ", ".join(f"{v:.12g}" for v in values) + "}"

    lines = [
        "#pragma once",
        "",
        "// Generated by tools/evh_tonestack_fit.py; do not edit.",
        "",
        "#include <array>",
        "",
        "namespace PyraneLib::EVH5150IIITonestackData",
        "{",
        "",
        "// a0..a4 then b1..b4 with every knob at mid travel (b0 = 0).",
        f"inline constexpr std::array<double, 9> midTravel{row(MID)};",
        "",
        "// Per knob (bass, mids, treble, volume) and coefficient: c *= 1 + p * d + q * d * d, d being the",
        "// knob's pot position less its mid-travel position.",
        "inline constexpr std::array<std::array<std::array<double, 2>, 9>, 4> knobFactors{{",
    ]
    for knob in KNOBS:
        p = factors[knob]
        lines.append("    {{" + ", ".join(row(p[2 * k:2 * k + 2]) for k in range(9)) + "}},")
    lines += ["}};", "", "} // namespace PyraneLib::EVH5150IIITonestackData", ""]
    return "\n".join(lines)


def main():
    factors = {knob: fit(knob) for knob in KNOBS}
    check(factors)
    text = render(factors)
    if "--write" in sys.argv:
        with open(TARGET, "w", encoding="utf-8") as out:
            out.write(text)
    elif "--check" in sys.argv:
        with open(TARGET, encoding="utf-8") as committed:
            if committed.read() != text:
                raise SystemExit("models/EVH5150IIITonestackData.h differs from what the tool derives")
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
