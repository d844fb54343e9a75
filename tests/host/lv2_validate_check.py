#!/usr/bin/env python3
"""Runs lv2_validate over an LV2 bundle's Turtle files and fails on any error that is not in the
baseline. Usage: lv2_validate_check.py BUNDLE PLUGIN_URI BASELINE

Each error becomes one line "message | subject | predicate | object" with the plug-in URI
written as <plugin> and blank nodes as _:b, the form the baseline file lists."""

import pathlib
import re
import subprocess
import sys


def records(output, plugin_uri):
    found, current = [], None
    for line in output.splitlines():
        if line.startswith(("error:", "warning:")):
            current = [line]
            found.append(current)
        elif current is not None and line.startswith(" ") and line.strip():
            current.append(line.strip())
        elif line.strip():
            current = None
    result = []
    for lines in found:
        text = " | ".join(lines).replace(plugin_uri, "<plugin>")
        result.append(re.sub(r"(?<![\w:/#.-])b\d+\b", "_:b", text))
    return result


def main():
    bundle, plugin_uri, baseline_path = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    ttl = sorted(p.name for p in bundle.glob("*.ttl"))
    if "manifest.ttl" not in ttl:
        print(f"no manifest.ttl in {bundle}")
        return 1
    # lv2_validate splits its arguments on spaces, so it gets the bare file names.
    run = subprocess.run(["lv2_validate", *ttl], cwd=bundle, capture_output=True, text=True, timeout=50)
    output = run.stdout + run.stderr
    print(output)

    found = records(output, plugin_uri)
    errors = [r for r in found if r.startswith("error:")]
    summary = re.search(r"Found (\d+) errors? among (\d+) files", output)
    if summary is None and (run.returncode != 0 or errors):
        print(f"lv2_validate ended with status {run.returncode} and no summary")
        return 1
    if summary is not None and int(summary.group(1)) > len(errors):
        print(f"lv2_validate counted {summary.group(1)} errors, this check read only {len(errors)}")
        return 1

    baseline = {line.strip() for line in baseline_path.read_text().splitlines()
                if line.strip() and not line.startswith("#")}
    new = [e for e in errors if e not in baseline]
    for entry in sorted(baseline - set(errors)):
        print(f"note: baseline entry no longer reported: {entry}")
    for entry in new:
        print(f"NEW: {entry}")
    if new:
        print(f"{len(new)} error(s) not in {baseline_path.name}")
        return 1
    print(f"{len(ttl)} files, {len(errors)} known error(s), none new")
    return 0


if __name__ == "__main__":
    sys.exit(main())
