#!/usr/bin/env python3
"""Turns data/manual/UserManual.ms (groff -ms, tables through tbl) into the user manual that the
program compiles in and installs at its first start:
data/manual/QZV Corvanta - Orsk Talvo - User Manual.pdf. Edit the source, run this script and
commit both files.

--check makes the PDF again in a temporary folder and compares the text that pdftotext extracts
from it with the committed file's, not their bytes (those also carry the groff version). Every
run fixes the dates the PDF records (SOURCE_DATE_EPOCH), so those must match too, and any
warning groff prints fails the run. Needs Debian's groff and poppler-utils (scripts/setup.sh)."""

import difflib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "data" / "manual" / "UserManual.ms"
PDF = ROOT / "data" / "manual" / "QZV Corvanta - Orsk Talvo - User Manual.pdf"
# 2025-01-01 00:00 UTC: the date every build of the manual records, whatever the environment
# says, so that the committed file and a check's copy agree.
EPOCH = "1735689600"


def fail(message):
    print(f"make_user_manual: {message}", file=sys.stderr)
    sys.exit(1)


def tool_environment():
    env = dict(os.environ)
    # gropdf takes an epoch of 0 for "now"; this one is not.
    env["SOURCE_DATE_EPOCH"] = EPOCH
    env["TZ"] = "UTC"
    env["LC_ALL"] = "C.UTF-8"
    return env


def run(command):
    if shutil.which(command[0]) is None:
        fail(f"{command[0]} is missing (scripts/setup.sh installs groff and poppler-utils)")
    result = subprocess.run(command, capture_output=True, env=tool_environment())
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
    return result


def make_pdf(target):
    # -ww: every warning, so that broken markup shows instead of printing quietly wrong.
    result = run(["groff", "-t", "-ms", "-Tpdf", "-ww", str(SOURCE)])
    if result.stderr:
        fail(f"groff warned about {SOURCE.name}:\n{result.stderr.decode(errors='replace')}")
    if not result.stdout.startswith(b"%PDF-"):
        fail("groff wrote no PDF")
    temporary = target.with_name(f".{target.name}.tmp")
    temporary.write_bytes(result.stdout)
    temporary.replace(target)


def text_of(pdf):
    return run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"]).stdout.decode("utf-8")


def dates_of(pdf):
    info = run(["pdfinfo", str(pdf)]).stdout.decode("utf-8", errors="replace").splitlines()
    return [line for line in info if line.startswith(("CreationDate:", "ModDate:"))]


def check():
    if not PDF.is_file():
        fail(f"{PDF} is missing: run tools/make_user_manual.py")
    with tempfile.TemporaryDirectory() as folder:
        fresh = pathlib.Path(folder) / PDF.name
        make_pdf(fresh)
        committed_text, fresh_text = text_of(PDF), text_of(fresh)
        if committed_text != fresh_text:
            diff = difflib.unified_diff(committed_text.splitlines(), fresh_text.splitlines(),
                                        "committed", "regenerated", lineterm="")
            fail("the committed manual is not what its source gives; run tools/make_user_manual.py\n"
                 + "\n".join(diff))
        if dates_of(PDF) != dates_of(fresh):
            fail(f"the committed manual records other dates ({dates_of(PDF)}): make it with this script")
        if "QZV Corvanta - Orsk Talvo" not in fresh_text:
            fail("the manual's text lacks the product's name")
    print(f"{PDF.name}: the committed text is what {SOURCE.name} gives")


def main():
    if sys.argv[1:] == ["--check"]:
        check()
    elif not sys.argv[1:]:
        make_pdf(PDF)
        print(f"wrote {PDF.relative_to(ROOT)}")
    else:
        fail("usage: make_user_manual.py [--check]")


if __name__ == "__main__":
    main()
