#!/usr/bin/env python3
"""Writes data/FactoryBanks.json, the three factory banks the processor puts into the banks
folder when they are missing. Every program starts from the parameter table's defaults
(processor/ParameterTable.cpp) and changes what its tone needs; re-tune the settings here and
run the script again. Values are normalised 0..1 like every stored parameter."""

import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
STORED = 117  # factory programs store parameters 0..116 only

APP = {"Name": "QZV Corvanta - Orsk Talvo", "Vendor": "QZV Tones", "Version": "0.6.0"}
IR_FOLDER = "${documents}/QZV/Corvanta/Orsk Talvo/IRs/"

# Amp model selector values: slot 1 (EVH 5150 III), slot 2 (Peavey 5150), slot 3 (AC30).
AMP = {1: 0.0, 2: 0.5, 3: 1.0}

# "Cab A Model" / "Cab B Model" values the upgrade turns into "Cab 1" to "Cab 3" (unlocked programs).
CAB = {1: 0.0, 2: 0.25, 3: 0.5}

# "Output Level" per program, matching the banks' loudness: each brings the preset's RMS, played
# with the preset render tool's guitar riff at 48 kHz (tools/PresetRender.cpp), to -20 dBFS.
# Programs not named keep the default 0.5 (unity).
LEVELS = {
    "01 Slot One Showcase": 0.500,
    "02 Slot Two Showcase": 0.650,
    "03 Slot Three Showcase": 0.323,
    "04 Tight Rhythm": 0.477,
    "05 Chunk Rhythm": 0.680,
    "06 Crunch Rhythm": 0.265,
    "07 Singing Lead": 0.440,
    "08 Searing Lead": 0.599,
    "09 Glassy Clean": 0.418,
    "10 Warm Clean": 0.594,
    "11 Lo-Fi Radio": 0.830,
    "01 Modern Rhythm": 0.556,
    "02 Modern Lead": 0.448,
    "03 Scooped Rhythm": 0.761,
    "04 Punchy Rhythm": 0.565,
    "05 Open Back Crunch": 0.958,
    "06 Bright Lead": 0.681,
    "07 Round Rhythm": 0.615,
    "08 Focused Lead": 0.651,
    "09 Snappy Rhythm": 0.754,
    "10 Cutting Lead": 0.745,
    "11 Deep Chug": 0.522,
    "12 Dark Wall Of Gain": 0.450,
    "13 Smooth Clean": 0.653,
    "14 Airy Clean": 0.910,
    "15 Mellow Clean": 0.625,
    "16 Sparkle Clean": 0.624,
    "17 Ambient Clean": 0.702,
    "Slot One Rhythm": 0.499,
    "Slot One Crunch": 0.479,
    "Slot Two Rhythm": 0.652,
    "Slot Two Lead": 0.603,
    "Slot Three Crunch": 0.294,
    "Slot Three Clean": 0.480,
    "Mixer Big Rhythm": 0.703,
    "Mixer Clean And Crunch": 0.418,
    "Mixer Layered Lead": 0.687,
    "Malvorn Rhythm": 0.837,
    "Malvorn Lead": 0.645,
    "Malvorn Fuzz": 0.511,
    "Malvorn Stack": 0.799,
}


def table_defaults():
    text = (ROOT / "processor" / "ParameterTable.cpp").read_text()
    rows = re.findall(r'\{\w+, "([^"]+)", ([0-9.]+)f, "[^"]*", [12]\}', text)
    assert len(rows) == 157, len(rows)
    return [(name, float(value)) for name, value in rows[:STORED]]


DEFAULTS = table_defaults()
IDS = {name for name, _ in DEFAULTS}


def amp(chain, slot, gain, bass, mids, treble, volume=0.5, presence=0.5, extra=None):
    """Settings of one amp of a chain ("A" or "B") in one of the three slots."""
    p = f"Amp {slot}{chain} "
    s = {f"Amp {chain} Model": AMP[slot], f"Amp {chain} Status": 1.0}
    if slot == 3:
        s.update({p + "Gain": gain, p + "Bass": bass, p + "Treble": treble, p + "Tone Cut": 1.0 - presence,
                  p + "Volume": volume})
    else:
        s.update({p + "Gain": gain, p + "Bass": bass, p + "Mids": mids, p + "Treble": treble,
                  p + "Presence": presence, p + "Volume": volume})
    s.update(extra or {})
    return s


def gate(threshold):
    return {"Noise Gate Threshold": threshold}


def delay(mix, feedback=0.35, tempo=0.5, mod=0.0, post=True):
    return {"Delay Status": 1.0, "Delay Mix": mix, "Delay Feedback": feedback, "Delay Delay Tempo": tempo,
            "Delay BPM Sync": 1.0, "Delay Mod Depth": mod, "Delay Position": 1.0 if post else 0.0}


def reverb(wet, time=0.5, pre=0.1, lpf=0.8, hpf=0.1):
    return {"Reverb Status": 1.0, "Reverb Wet Level": wet, "Reverb Time": time, "Reverb Pre Delay": pre,
            "Reverb LPF": lpf, "Reverb HPF": hpf, "Reverb Position": 1.0}


def od(drive, tone=0.5, level=0.6):
    return {"OD Status": 1.0, "OD1 Drive": drive, "OD1 Tone": tone, "OD1 Level": level}


def dist(gain, focus=0.0, bass=0.5, lomids=0.5, himids=0.5, treble=0.5, shape=0.0, volume=0.5):
    return {"Dist Status": 1.0, "Dist Gain": gain, "Dist Focus": focus, "Dist Bass": bass, "Dist LoMids": lomids,
            "Dist HiMids": himids, "Dist Treble": treble, "Dist Shape": shape, "Dist Volume": volume}


def mixer(a_level=0.5, b_level=0.5, level=0.5):
    return {"Mixer Mode": 1.0, "Mixer Chain A Level": a_level, "Mixer Chain B Level": b_level, "Mixer Level": level}


def program(name, bank, settings, ir_a="", ir_b="", locked_a=True, locked_b=True):
    values = dict(DEFAULTS)
    values["Output Level"] = LEVELS.get(name, 0.5)
    for key, value in settings.items():
        assert key in IDS, key
        assert 0.0 <= value <= 1.0, (key, value)
        values[key] = round(float(value), 4)
    return {
        "Model": None,
        "Name": name,
        "Attributes": {"Read Only": True, "Bank": bank},
        "Parameters": [{key: values[key]} for key, _ in DEFAULTS],
        "Metadata": {"IRPathA": ir_a, "IRPathB": ir_b, "AmpCabinetALocked": locked_a, "AmpCabinetBLocked": locked_b},
    }


def merge(*parts):
    out = {}
    for part in parts:
        out.update(part)
    return out


def bank(name, programs):
    return {"Name": name, "Application": APP, "Attributes": {"Read Only": True},
            "Programs": [program(n, name, s, **kw) for n, s, kw in programs], "Default Program": 0}


def first_bank():
    name = "01 Orsk Talvo Presets"
    return bank(name, [
        ("01 Slot One Showcase", merge(amp("A", 1, 0.65, 0.55, 0.5, 0.6), gate(0.35)), {}),
        ("02 Slot Two Showcase", merge(amp("A", 2, 0.6, 0.6, 0.45, 0.55), gate(0.35)), {}),
        ("03 Slot Three Showcase", merge(amp("A", 3, 0.45, 0.5, 0.5, 0.6, presence=0.6), reverb(0.25)), {}),
        ("04 Tight Rhythm", merge(amp("A", 1, 0.7, 0.45, 0.55, 0.6, presence=0.6), od(0.0, 0.6, 0.8), gate(0.45)), {}),
        ("05 Chunk Rhythm", merge(amp("A", 2, 0.75, 0.6, 0.4, 0.55), gate(0.5)), {}),
        ("06 Crunch Rhythm", merge(amp("A", 3, 0.7, 0.5, 0.5, 0.55), od(0.3, 0.5, 0.6)), {}),
        ("07 Singing Lead", merge(amp("A", 1, 0.8, 0.5, 0.65, 0.55), od(0.1, 0.55, 0.8), delay(0.25, 0.35),
                                   reverb(0.2), gate(0.4)), {}),
        ("08 Searing Lead", merge(amp("A", 2, 0.85, 0.55, 0.6, 0.5, presence=0.55), delay(0.2, 0.3, tempo=0.4),
                                   gate(0.45)), {}),
        ("09 Glassy Clean", merge(amp("A", 3, 0.25, 0.55, 0.5, 0.65, volume=0.55), reverb(0.3, time=0.6),
                                   delay(0.15, 0.25, mod=0.2)), {}),
        # The first two amplifiers are lead channels that break up even at their lowest gain, so
        # the warm clean is the class-A amplifier's, its bass up and its treble and tone cut
        # turned for warmth, through the first amplifier's closed 4x12, darker than its own
        # open back that "09 Glassy Clean" plays.
        ("10 Warm Clean", merge(amp("A", 3, 0.2, 0.65, 0.5, 0.35, presence=0.3), reverb(0.25, time=0.55),
                                {"Cab A Model": CAB[1]}), {"locked_a": False}),
        ("11 Lo-Fi Radio", merge(amp("A", 3, 0.4, 0.4, 0.5, 0.6),
                                  {"LoFi Status": 1.0, "LoFi Frequency": 0.35, "LoFi Gain": 0.6}, reverb(0.15)), {}),
    ])


def second_bank():
    name = "02 Orsk Talvo Custom Presets"
    # Program N plays built-in cabinet N + 3 once upgraded, so each role suits its cabinet: the
    # closed 4x12s and 2x12 take modern rhythm and lead, the open backs and small boxes lighter
    # gain or tamer treble, the far and room microphones the cleans.
    roles = [
        ("Modern Rhythm", 1, 0.75, 0.5, 0.5, 0.6),       # Cab 4, closed 4x12 tight
        ("Modern Lead", 1, 0.85, 0.5, 0.65, 0.55),       # Cab 5, closed 4x12 warm
        ("Scooped Rhythm", 1, 0.7, 0.6, 0.4, 0.6),       # Cab 6, closed 4x12 scooped
        ("Punchy Rhythm", 1, 0.72, 0.55, 0.5, 0.55),     # Cab 7, closed 2x12 punchy
        ("Open Back Crunch", 2, 0.6, 0.55, 0.5, 0.5),    # Cab 8, open 2x12 chime
        ("Bright Lead", 2, 0.8, 0.6, 0.6, 0.4, 0.65),    # Cab 9, open 1x12 bright
        ("Round Rhythm", 2, 0.72, 0.5, 0.5, 0.6),        # Cab 10, open 1x12 round
        ("Focused Lead", 2, 0.82, 0.5, 0.65, 0.5),       # Cab 11, closed 1x12 focused
        ("Snappy Rhythm", 1, 0.68, 0.6, 0.45, 0.5, 0.6), # Cab 12, vintage 4x10 snappy
        ("Cutting Lead", 1, 0.8, 0.65, 0.6, 0.45, 0.6),  # Cab 13, vintage 2x10 thin
        ("Deep Chug", 2, 0.78, 0.45, 0.5, 0.6),          # Cab 14, oversized 4x12 deep
        ("Dark Wall Of Gain", 2, 0.9, 0.5, 0.5, 0.65),   # Cab 15, oversized 4x12 dark
        ("Smooth Clean", 3, 0.25, 0.5, 0.5, 0.65),       # Cab 16, ribbon far
        ("Airy Clean", 3, 0.3, 0.55, 0.5, 0.5),          # Cab 17, condenser room
        ("Mellow Clean", 3, 0.2, 0.5, 0.5, 0.65),        # Cab 18, edge of cone
        ("Sparkle Clean", 3, 0.35, 0.55, 0.5, 0.4),      # Cab 19, cap centre
        ("Ambient Clean", 3, 0.25, 0.6, 0.5, 0.55),      # Cab 20, small combo
    ]
    programs = []
    for number, (role, slot, gain, bass, mids, treble, *volume) in enumerate(roles, start=1):
        settings = merge(amp("A", slot, gain, bass, mids, treble, *volume), {"Cab A Model": 1.0})
        if slot == 3:
            settings.update(reverb(0.25, time=0.6))
            if role == "Ambient Clean":
                settings.update(delay(0.3, 0.45, mod=0.3))
        else:
            settings.update(gate(0.4 if gain < 0.8 else 0.5))
            if "Lead" in role:
                settings.update(delay(0.2, 0.3))
        programs.append((f"{number:02d} {role}", settings,
                         {"ir_a": f"{IR_FOLDER}{number:02d} IR.wav", "locked_a": False}))
    return bank(name, programs)


def third_bank():
    name = "03 QZV Tones Presets"
    return bank(name, [
        ("Slot One Rhythm", merge(amp("A", 1, 0.7, 0.5, 0.5, 0.6), gate(0.4)), {}),
        # The first amplifier's lead channel breaks up even at its lowest gain: a crunch.
        ("Slot One Crunch", merge(amp("A", 1, 0.15, 0.55, 0.5, 0.55), reverb(0.25)), {}),
        ("Slot Two Rhythm", merge(amp("A", 2, 0.7, 0.6, 0.45, 0.55), gate(0.4)), {}),
        ("Slot Two Lead", merge(amp("A", 2, 0.85, 0.5, 0.6, 0.5), delay(0.2)), {}),
        ("Slot Three Crunch", merge(amp("A", 3, 0.6, 0.5, 0.5, 0.55)), {}),
        ("Slot Three Clean", merge(amp("A", 3, 0.25, 0.55, 0.5, 0.6), reverb(0.3)), {}),
        ("Mixer Big Rhythm", merge(amp("A", 1, 0.72, 0.5, 0.5, 0.6), amp("B", 2, 0.7, 0.55, 0.45, 0.55),
                                   mixer(0.5, 0.45), gate(0.45)), {}),
        # The crunch chain's gain stays low enough that the blend plays clean at every rate.
        ("Mixer Clean And Crunch", merge(amp("A", 3, 0.25, 0.55, 0.5, 0.6), amp("B", 3, 0.55, 0.5, 0.5, 0.55),
                                         mixer(0.55, 0.4), reverb(0.2)), {}),
        ("Mixer Layered Lead", merge(amp("A", 1, 0.82, 0.5, 0.6, 0.55), amp("B", 3, 0.55, 0.5, 0.5, 0.6),
                                     mixer(0.55, 0.35), delay(0.2), gate(0.4)), {}),
        # The pedal into the class-A amplifier: the pedal's volume low and the amplifier's gain
        # up, so the amplifier's first triode does not square the pedal's edges off again (what
        # that adds above the oversampled Nyquist frequency folds back into the audio band), and
        # the tone cut full with the treble down, so its treble emphasis does not turn the edges
        # into spikes. The rhythm's gain wants a closed 4x12, not the amplifier's own open back.
        ("Malvorn Rhythm", merge(amp("A", 3, 0.6, 0.5, 0.5, 0.5, presence=0.0),
                                 dist(0.65, bass=0.55, lomids=0.45, volume=0.2), gate(0.45), {"Cab A Model": CAB[1]}),
         {"locked_a": False}),
        ("Malvorn Lead", merge(amp("A", 3, 0.7, 0.5, 0.5, 0.35, presence=0.0),
                               dist(0.8, focus=0.3, himids=0.6, shape=1.0, volume=0.2), delay(0.2)), {}),
        ("Malvorn Fuzz", merge(amp("A", 1, 0.2, 0.55, 0.5, 0.5), dist(0.9, shape=0.7, volume=0.45)), {}),
        ("Malvorn Stack", merge(amp("A", 2, 0.55, 0.55, 0.5, 0.55), dist(0.5, treble=0.45, volume=0.65),
                                od(0.0, 0.55, 0.7), {"Pedals Routing Mode": 1.0}, gate(0.45)), {}),
    ])


def main():
    banks = [first_bank(), second_bank(), third_bank()]
    counts = [len(b["Programs"]) for b in banks]
    assert counts == [11, 17, 13], counts
    names = [p["Name"] for b in banks for p in b["Programs"]]
    assert len(set(names)) == len(names), "program names key the output levels"
    assert set(LEVELS) <= set(names), set(LEVELS) - set(names)
    data = {"Factory Banks": [{"File": b["Name"] + ".bank", "Bank": b} for b in banks]}
    out = ROOT / "data" / "FactoryBanks.json"
    text = json.dumps(data, indent=1, ensure_ascii=False)
    # One line per stored parameter keeps the file short enough to read and diff.
    text = re.sub(r'\{\n\s+("[^"\n]+": [^\n]+)\n\s+\}', r'{\1}', text) + "\n"
    if "--check" in sys.argv:
        if out.read_text(encoding="utf-8") != text:
            sys.exit("data/FactoryBanks.json differs from what tools/make_factory_banks.py writes")
        return
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
