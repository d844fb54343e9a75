#!/usr/bin/env python3
"""Generates the built-in cabinet data: the microphone-position response set and the twenty
built-in cabinet responses.

Every response is the impulse response of a cascade of minimum-phase second-order sections
(RBJ peaking and shelving designs, with their zeros inside the unit circle), so each starts at
sample 0 and the renderer's own time of flight is the only delay. The voicing is a close dynamic
microphone on a 12-inch speaker in a closed cabinet: a box resonance near 100 Hz with proximity
bass that fades with distance, a cone-breakup presence region around 2-3 kHz, and a treble
roll-off that moves down towards the cone's edge and off axis. Shelves stand in for high- and
low-pass slopes so that no bin of any response, DC and Nyquist included, falls to zero.

    python3 tools/cabinet_data.py            # check the committed data (fails when it differs)
    python3 tools/cabinet_data.py --write    # rewrite data/cabinet/

The archive is written with Python's zipfile (deflate, fixed timestamps); the check compares
decoded samples, not bytes, within one step of 24-bit quantisation (maths libraries may differ
in the last bit of exp and cos).
"""
import cmath
import io
import json
import math
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "cabinet")
ARCHIVE = os.path.join(DATA, "IRSet.zip")
BUILT_IN = os.path.join(DATA, "BuiltInIRs.f32")
NAMES = os.path.join(DATA, "BuiltInIRNames.inc")

RATE = 44100
NS = 2048            # samples used from each grid response
FRAMES = 4096        # frames stored per grid response (the rest zero)
NC, NA, ND, NR = 7, 2, 3, 3
MATCHING_LENGTH = 20000
CUSTOM_LENGTH = 1838

CONFIG = {
    "IRs": {"nc": NC, "na": NA, "nd": ND, "nr": NR, "ns": NS, "sr": RATE},
    "Load": {"R0": 32, "R1": 0.9425, "R2": 64.32, "R3": 21.3, "R4": 3.79, "RP": 14525.8,
             "RX": 0.0103, "C1": 0.00042, "L1": 0.0004875, "L2": 0.0095, "L3": 0.0067},
    "Render": {"sdd": True, "zmin": 0.0, "zmax": 0.04, "rgl": 0.0, "zgl": 0.0, "wgl": 0.0},
}


# --- second-order sections (RBJ cookbook), normalised to a0 = 1 ------------------------------

def peaking(f, q, gain_db):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * math.pi * f / RATE
    alpha = math.sin(w) / (2.0 * q)
    c = math.cos(w)
    a0 = 1.0 + alpha / a
    return ((1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0,
            -2.0 * c / a0, (1.0 - alpha / a) / a0)


def shelf(f, gain_db, high, slope=0.7):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * math.pi * f / RATE
    c = math.cos(w)
    alpha = math.sin(w) / 2.0 * math.sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0)
    s = 2.0 * math.sqrt(a) * alpha
    if high:
        b0 = a * ((a + 1) + (a - 1) * c + s)
        b1 = -2 * a * ((a - 1) + (a + 1) * c)
        b2 = a * ((a + 1) + (a - 1) * c - s)
        a0 = (a + 1) - (a - 1) * c + s
        a1 = 2 * ((a - 1) - (a + 1) * c)
        a2 = (a + 1) - (a - 1) * c - s
    else:
        b0 = a * ((a + 1) - (a - 1) * c + s)
        b1 = 2 * a * ((a - 1) - (a + 1) * c)
        b2 = a * ((a + 1) - (a - 1) * c - s)
        a0 = (a + 1) + (a - 1) * c + s
        a1 = -2 * ((a - 1) + (a + 1) * c)
        a2 = (a + 1) + (a - 1) * c - s
    return (b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0)


def impulse_response(sections, length, gain):
    y = [0.0] * length
    y[0] = gain
    for b0, b1, b2, a1, a2 in sections:
        s1 = s2 = 0.0
        for i in range(length):
            x = y[i]
            out = b0 * x + s1
            s1 = b1 * x - a1 * out + s2
            s2 = b2 * x - a2 * out
            y[i] = out
    return y


def fade_out(y, start, end):
    for i in range(start, len(y)):
        y[i] *= 0.5 + 0.5 * math.cos(math.pi * min(1.0, (i - start) / (end - start))) if i < end else 0.0
    return y


# --- the microphone-position grid ------------------------------------------------------------

def grid_response(radius, side, z, w):
    """radius 0..1 from the dust cap to the cone edge, side +1 right / -1 left, z distance 0..1,
    w the fourth axis (the microphone tilted off axis) 0..1."""
    brightness = 1.0 - 0.55 * radius - 0.25 * w
    sections = [
        shelf(55.0, -30.0, high=False),                                 # sealed-box low-end slope
        peaking(105.0 + 10.0 * side * radius, 1.3, 5.0 - 3.5 * z),      # box resonance, proximity bass
        peaking(420.0, 0.9, -1.5 - 1.0 * w),                             # a gentle low-mid dip
        peaking(2400.0 * (1.0 + 0.04 * side) - 700.0 * radius, 1.6, 5.5 - 3.5 * radius - 1.5 * w),
        shelf(3500.0 + 3000.0 * brightness, -22.0, high=True),           # cone roll-off
        shelf(9000.0 + 2500.0 * brightness, -16.0, high=True),           # the steeper top
    ]
    level = 0.9 * (1.0 - 0.25 * z) * (1.0 - 0.15 * radius)
    y = impulse_response(sections, NS, 1.0)
    peak = max(abs(v) for v in y)
    y = [v * level / peak for v in y]
    return fade_out(y, NS - 256, NS)


def grid_entries():
    """(name, samples) in name order: centre responses, then both sides per radius."""
    entries = []
    for zz in range(ND):
        for side_letter in ("C", "L", "R"):
            radii = [0] if side_letter == "C" else range(1, NC)
            for xx in radii:
                for ww in range(NR):
                    name = "P_Z%02d_X%s%02d_W%02d.wav" % (zz, side_letter, xx, ww)
                    side = 1.0 if side_letter == "R" else -1.0 if side_letter == "L" else 0.0
                    entries.append((name, grid_response(xx / (NC - 1), side, zz / (ND - 1), ww / (NR - 1))))
    entries.sort(key=lambda e: e[0])
    return entries


# --- the built-in cabinets -------------------------------------------------------------------

# (name, low shelf Hz, resonance Hz, resonance dB, presence Hz, presence dB, roll-off Hz, peak)
CUSTOM = [
    ("Closed 4x12 Tight", 60, 110, 4.0, 2600, 5.0, 6000, 0.95),
    ("Closed 4x12 Warm", 55, 95, 6.0, 2200, 3.0, 4800, 0.9),
    ("Closed 4x12 Scooped", 60, 100, 5.0, 3200, 6.0, 6500, 0.85),
    ("Closed 2x12 Punchy", 70, 120, 4.5, 2500, 4.0, 5500, 0.9),
    ("Open 2x12 Chime", 90, 130, 2.0, 3000, 5.5, 7500, 0.8),
    ("Open 1x12 Bright", 100, 140, 1.5, 3400, 6.0, 8000, 0.75),
    ("Open 1x12 Round", 85, 120, 3.0, 2000, 2.0, 5000, 0.8),
    ("Closed 1x12 Focused", 80, 125, 3.5, 2700, 4.5, 5800, 0.85),
    ("Vintage 4x10 Snappy", 95, 150, 2.5, 3100, 5.0, 7000, 0.7),
    ("Vintage 2x10 Thin", 120, 170, 2.0, 3300, 4.0, 6800, 0.65),
    ("Oversized 4x12 Deep", 45, 85, 6.5, 2300, 3.5, 5200, 1.0),
    ("Oversized 4x12 Dark", 45, 90, 5.5, 1900, 2.5, 4200, 0.95),
    ("Ribbon Far Smooth", 65, 105, 2.5, 2400, 1.5, 4500, 0.6),
    ("Condenser Room Air", 70, 110, 2.0, 3600, 3.0, 9000, 0.55),
    ("Edge Of Cone Mellow", 60, 100, 4.0, 1800, 2.0, 3800, 0.7),
    ("Cap Centre Fizzy", 60, 105, 4.0, 3800, 7.0, 9500, 0.75),
    ("Small Combo Boxy", 130, 220, 4.0, 2800, 3.0, 6000, 0.6),
]

# Voiced for the EVH, the Peavey and the AC30, in that order.
MATCHING = [
    ("Matching Amp 1", 55, 100, 5.0, 2500, 4.5, 5600),
    ("Matching Amp 2", 60, 110, 4.0, 2800, 5.5, 6200),
    ("Matching Amp 3", 85, 130, 2.0, 3200, 5.0, 7800),
]


def voiced(low, res_f, res_db, pres_f, pres_db, roll, length):
    sections = [
        shelf(low, -28.0, high=False),
        peaking(res_f, 1.3, res_db),
        peaking(pres_f, 1.5, pres_db),
        shelf(roll, -22.0, high=True),
        shelf(roll * 1.6, -14.0, high=True),
    ]
    return impulse_response(sections, length, 1.0)


def built_in_responses():
    out = []
    for name, *v in MATCHING:
        y = voiced(*v, MATCHING_LENGTH)
        out.append((name, fade_out(y, MATCHING_LENGTH - 4000, MATCHING_LENGTH)))
    for name, *v, peak in CUSTOM:
        y = voiced(*v, CUSTOM_LENGTH)
        m = max(abs(s) for s in y)
        out.append((name, fade_out([s * peak / m for s in y], CUSTOM_LENGTH - 200, CUSTOM_LENGTH)))
    return out


# --- files -------------------------------------------------------------------------------------

def quantise24(v):
    return max(-8388608, min(8388607, int(round(v * 8388608.0))))


def wav_extensible_24(samples):
    frames = FRAMES
    data = bytearray()
    for i in range(frames):
        q = quantise24(samples[i]) if i < len(samples) else 0
        data += struct.pack("<i", q)[:3]
    pcm_guid = bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, 1, RATE, RATE * 3, 3, 24, 22, 24, 0x4) + pcm_guid
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"fact" + struct.pack("<II", 4, frames)
    body += b"data" + struct.pack("<I", len(data)) + bytes(data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def decode_wav24(blob):
    pos = blob.index(b"data") + 8
    n = struct.unpack("<I", blob[pos - 4:pos])[0] // 3
    return [struct.unpack("<i", blob[pos + 3 * i:pos + 3 * i + 3] + (b"\xff" if blob[pos + 3 * i + 2] & 0x80 else b"\0"))[0]
            for i in range(n)]


def build_archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        def add(name, payload):
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, payload, compresslevel=9)
        add("Config.json", json.dumps(CONFIG, indent=2).encode())
        for name, samples in entries:
            add(name, wav_extensible_24(samples))
    return buffer.getvalue()


def names_inc(cabinets):
    lines = ["// Generated by tools/cabinet_data.py: the built-in cabinets' display names and lengths."]
    for name, samples in cabinets:
        lines.append('{"%s", %d},' % (name, len(samples)))
    return "\n".join(lines) + "\n"


def float_blob(cabinets):
    return b"".join(struct.pack("<%df" % len(s), *s) for _, s in cabinets)


# --- the properties the renderer relies on ---------------------------------------------------

def fft(x):
    n = len(x)
    if n == 1:
        return [complex(x[0])]
    even, odd = fft(x[0::2]), fft(x[1::2])
    tw = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + tw[k] for k in range(n // 2)] + [even[k] - tw[k] for k in range(n // 2)]


def magnitudes(x):
    spectrum = fft((list(x) + [0.0] * NS)[:NS])
    return [abs(v) for v in spectrum[:NS // 2 + 1]]


def check_properties(entries, cabinets):
    problems = []
    table = dict(entries)
    for name, y in entries:
        onset = next(i for i, v in enumerate(y) if abs(v) > 1e-3 * max(abs(s) for s in y))
        if onset > 3:
            problems.append("%s starts at sample %d" % (name, onset))
    ref = [0.6 * a + 0.4 * b for a, b in zip(table["P_Z00_XL02_W00.wav"], table["P_Z00_XL03_W00.wav"])]
    r = magnitudes(ref)
    if min(r) < 1e-5 * max(r):
        problems.append("the reference blend has a bin below 1e-5 of its peak")
    for i, (name, y) in enumerate(cabinets):
        peak_index = max(range(len(y)), key=lambda k: abs(y[k]))
        if i < 3 and peak_index >= NS:
            problems.append("%s peaks after sample %d" % (name, NS))
        peak = max(abs(v) for v in y)
        if i >= 3 and not 0.5 <= peak <= 1.0:
            problems.append("%s peaks at %.3f" % (name, peak))
        t = magnitudes(y[:NS])
        ratio = sorted(20 * math.log10(tk / rk) for tk, rk in zip(t, r))
        median = ratio[len(ratio) // 2]
        if ratio[0] < median - 60 or ratio[-1] > median + 60:
            problems.append("%s: |T|/|R| leaves 60 dB of its median" % name)
    return problems


def main():
    entries = grid_entries()
    cabinets = built_in_responses()
    problems = check_properties(entries, cabinets)
    if problems:
        print("\n".join(problems))
        return 1
    archive = build_archive(entries)
    if "--write" in sys.argv:
        os.makedirs(DATA, exist_ok=True)
        with open(ARCHIVE, "wb") as f:
            f.write(archive)
        with open(BUILT_IN, "wb") as f:
            f.write(float_blob(cabinets))
        with open(NAMES, "w") as f:
            f.write(names_inc(cabinets))
        print("wrote %s (%d bytes), %s, %s" % (ARCHIVE, len(archive), BUILT_IN, NAMES))
        return 0

    failures = []
    with zipfile.ZipFile(ARCHIVE) as committed:
        names = committed.namelist()
        expected = ["Config.json"] + [n for n, _ in entries]
        if names != expected:
            failures.append("archive members differ")
        elif json.loads(committed.read("Config.json")) != CONFIG:
            failures.append("Config.json differs")
        else:
            for name, samples in entries:
                old = decode_wav24(committed.read(name))
                new = decode_wav24(wav_extensible_24(samples))
                if len(old) != len(new) or max(abs(a - b) for a, b in zip(old, new)) > 1:
                    failures.append(name + " differs")
    with open(BUILT_IN, "rb") as f:
        blob = f.read()
    fresh = float_blob(cabinets)
    if len(blob) != len(fresh):
        failures.append("built-in responses differ in length")
    else:
        old = struct.unpack("<%df" % (len(blob) // 4), blob)
        new = struct.unpack("<%df" % (len(fresh) // 4), fresh)
        if max(abs(a - b) for a, b in zip(old, new)) > 1e-6:
            failures.append("built-in responses differ")
    with open(NAMES) as f:
        if f.read() != names_inc(cabinets):
            failures.append("built-in names differ")
    if failures:
        print("\n".join(failures))
        print("run python3 tools/cabinet_data.py --write if the change is intended")
        return 1
    print("cabinet data matches the generator")
    return 0


if __name__ == "__main__":
    sys.exit(main())
