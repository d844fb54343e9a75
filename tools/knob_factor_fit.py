"""Shared by the tone-stack derivations: coefficients known at mid travel, each knob scaling every
coefficient by a factor quadratic in its pot position, fitted to the end-of-travel magnitudes."""
import itertools
import math

import mpmath as mp
import sympy as sp

from nodal_network import f32, preamble, regenerate


def clamp(t):
    return min(max(t, 0.005), 0.995)


def rational(x):
    """x / (5.5 - 4.5 x) in single precision, then clamped (as PotTapers::rational)."""
    x = f32(x)
    return clamp(f32(x / f32(5.5 - f32(4.5 * x))))


def linear(x):
    return clamp(float(x))


class Network:
    """mid: coefficients at mid travel, denominator then numerator, with `numerator_powers` the
    powers of s of the numerator entries; positions: knob -> (knob value -> pot position);
    rows: knob -> {end: magnitudes in dB at `frequencies`}; start: knob -> starting factors;
    held: knob -> indices of coefficients the knob leaves alone (where the rows say nothing, as
    for a pole far below the lowest row's frequency)."""

    def __init__(self, mid, order, numerator_powers, positions, frequencies, rows, mid_row, start, held=None,
                 linear_only=(), prior=None, smooth=0.0, audio=(), peak_margin=1.5, smooth_frequencies=None):
        self.held = held or {}
        self.prior = prior  # knob -> factors the fit is faintly pulled to (else zero)
        # The rows say nothing between the ends and mid travel: with this weight (one for all knobs
        # or per knob) the levels there
        # are pulled towards the quadratic through the levels at the ends and mid travel, in the pot position, or
        # for the audio-taper knobs (in `audio`) in its logarithm: their effect is closer to even
        # in decibels per decade of the leg.
        self.smooth = smooth
        self.audio = set(audio)
        self.peak_margin = peak_margin
        self.smooth_frequencies = smooth_frequencies  # where the pull acts (else the rows' frequencies)
        self.linear_only = set(linear_only)  # knobs entering through one part: no quadratic terms
        self.mid, self.order, self.powers = mid, order, numerator_powers
        self.positions, self.frequencies, self.rows, self.mid_row = positions, frequencies, rows, mid_row
        self.start = start
        self.knobs = list(positions)

    def offset(self, knob, x):
        return self.positions[knob](x) - self.positions[knob](0.5)

    def coefficients(self, factors, settings):
        c = list(self.mid)
        for knob, x in settings.items():
            d = self.offset(knob, x)
            p = factors[knob]
            for k in range(len(c)):
                c[k] *= 1.0 + p[2 * k] * d + p[2 * k + 1] * d * d
        a = c[:self.order + 1]
        b = [0.0] * (self.order + 1)
        for power, v in zip(self.powers, c[self.order + 1:]):
            b[power] = v
        return a, b

    def level_db(self, a, b, hz):
        s = 2j * math.pi * hz
        num = sum(v * s ** k for k, v in enumerate(b))
        den = sum(v * s ** k for k, v in enumerate(a))
        return 20.0 * math.log10(abs(num / den))

    def residuals(self, knob, p):
        out = []
        for end, row in self.rows[knob].items():
            a, b = self.coefficients({knob: p}, {knob: end})
            out += [self.level_db(a, b, f) - r for f, r in zip(self.frequencies, row)]
        weight = self.smooth.get(knob, 0.0) if isinstance(self.smooth, dict) else self.smooth
        if weight and len(self.rows[knob]) == 2:
            def u(x):
                if knob not in self.audio:
                    return self.offset(knob, x)
                return math.log(self.positions[knob](x)) - math.log(self.positions[knob](0.5))

            d0, d1 = u(0), u(1)
            frequencies = self.smooth_frequencies or self.frequencies
            ends = [self.coefficients({knob: p}, {knob: x}) for x in (0.0, 0.5, 1.0)]
            known = [[self.level_db(a, b, f) for f in frequencies] for a, b in ends]
            for x in (0.1, 0.25, 0.4, 0.6, 0.75, 0.9):
                d = u(x)
                a, b = self.coefficients({knob: p}, {knob: x})
                for i, f in enumerate(frequencies):
                    l0, lm, l1 = known[0][i], known[1][i], known[2][i]
                    guess = (l0 * d * (d - d1) / (d0 * (d0 - d1)) + lm * (d - d0) * (d - d1) / (d0 * d1)
                             + l1 * d * (d - d0) / (d1 * (d1 - d0)))
                    out.append(weight * (self.level_db(a, b, f) - guess))
        # a faint pull towards the prior, or the mid-travel coefficients
        prior = self.prior[knob] if self.prior else [0.0] * len(p)
        return out + [1e-4 * (v - v0) for v, v0 in zip(p, prior)]

    def fit(self, knob):
        """Damped Gauss-Newton from the fixed start; factors rounded to 12 digits."""
        p = list(self.start[knob])
        held = {2 * k + j for k in self.held.get(knob, ()) for j in (0, 1)}
        free = [j for j in range(len(p)) if j not in held and not (knob in self.linear_only and j % 2)]
        r = self.residuals(knob, p)
        cost = sum(x * x for x in r)
        damping = 1e-2
        for _ in range(150):
            jac = []
            for j in free:
                q = list(p)
                q[j] += 1e-6
                jac.append([(x - y) / 1e-6 for x, y in zip(self.residuals(knob, q), r)])
            n = len(free)
            jtj = [[sum(jac[i][k] * jac[j][k] for k in range(len(r))) for j in range(n)] for i in range(n)]
            jtr = [-sum(jac[i][k] * r[k] for k in range(len(r))) for i in range(n)]
            while damping < 1e12:
                m = [[jtj[i][j] * (1.0 + damping if i == j else 1.0) for j in range(n)] for i in range(n)]
                q = list(p)
                for j, step in zip(free, solve_linear(m, jtr)):
                    q[j] += step
                try:
                    rq = self.residuals(knob, q)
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

    def worst_row_error(self, factors):
        worst = 0.0
        for knob in self.knobs:
            for end, values in self.rows[knob].items():
                a, b = self.coefficients(factors, {knob: end})
                for f, row in zip(self.frequencies, values):
                    worst = max(worst, abs(self.level_db(a, b, f) - row))
        a, b = self.coefficients(factors, {})
        for f, row in zip(self.frequencies, self.mid_row):
            worst = max(worst, abs(self.level_db(a, b, f) - row))
        return worst

    def check(self, factors, steps):
        """Every row within 0.01 dB; positive coefficients and left-half-plane poles on a grid of
        the whole travel of every knob together."""
        if self.worst_row_error(factors) > 0.01:
            raise SystemExit("a magnitude row is missed")
        self.check_no_peaks(factors)
        grid = [i / steps for i in range(steps + 1)]
        for setting in itertools.product(grid, repeat=len(self.knobs)):
            a, b = self.coefficients(factors, dict(zip(self.knobs, setting)))
            if min(a) <= 0.0 or min(b[k] for k in self.powers) <= 0.0:
                raise SystemExit(f"non-positive coefficient at {setting}")
            roots = mp.polyroots(list(reversed(a)), maxsteps=200, extraprec=60)
            if max(float(mp.re(x)) for x in roots) >= 0.0:
                raise SystemExit(f"unstable at {setting}")


def _no_peaks(network, factors):
    """Along each knob's travel, 10 Hz to 20 kHz, the level stays within the network's margin
    (dB) of the highest of the three known settings (ends and mid travel): no resonance between
    the rows."""
    frequencies = [10.0 * 2.0 ** (i / 3.0) for i in range(31)]
    for knob in network.knobs:
        known = [network.coefficients(factors, {knob: x}) for x in (0.0, 0.5, 1.0)]
        ceiling = [max(network.level_db(a, b, f) for a, b in known) + network.peak_margin for f in frequencies]
        for i in range(41):
            a, b = network.coefficients(factors, {knob: i / 40})
            for f, top in zip(frequencies, ceiling):
                if network.level_db(a, b, f) > top:
                    raise SystemExit(f"{knob} at {i / 40} peaks at {f:.0f} Hz")


Network.check_no_peaks = _no_peaks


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


def render_factors(namespace, tool, mid, mid_comment, knob_names, factors):
    def row(values):
        return "{" + ", ".join(f"{v:.12g}" for v in values) + "}"

    n = len(mid)
    lines = preamble(tool, ["array"], namespace) + [
        f"// {mid_comment}",
        f"inline constexpr std::array<double, {n}> midTravel{row(mid)};",
        "",
        f"// Per knob ({', '.join(knob_names)}) and coefficient: c *= 1 + p * d + q * d * d, d being",
        "// the knob's pot position less its mid-travel position.",
        f"inline constexpr std::array<std::array<std::array<double, 2>, {n}>, {len(knob_names)}> knobFactors{{{{",
    ]
    for p in factors:
        lines.append("    {{" + ", ".join(row(p[2 * k:2 * k + 2]) for k in range(n)) + "}},")
    lines += ["}};", "", f"}} // namespace {namespace}", ""]
    return "\n".join(lines)


def run(argv, network, target, render, steps):
    factors = {knob: network.fit(knob) for knob in network.knobs}
    network.check(factors, steps)
    text = render(factors)
    regenerate(argv, text, target, report=lambda: f"worst row error {network.worst_row_error(factors):.4f} dB")
