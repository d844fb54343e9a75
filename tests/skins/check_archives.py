"""Reads the skin archives with Python's zipfile: every archive opens, every entry is stored at the
top level with the fixed date 1980-01-01 00:00, passes its CRC check and is a PNG file."""
import pathlib
import sys
import zipfile

ARCHIVES = ["Commons", "Amp 1", "Amp 2", "Amp 3", "Overdrive", "Malvorn", "Routing", "Delay", "Reverb", "Lofi"]


def main(folder):
    faults = 0
    total = 0
    for name in ARCHIVES:
        path = pathlib.Path(folder) / (name + ".rsc")
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
            if bad is not None:
                print(f"{path.name}: {bad} fails its CRC check")
                faults += 1
            for info in archive.infolist():
                total += 1
                problems = []
                if info.compress_type != zipfile.ZIP_STORED:
                    problems.append("not stored")
                if info.date_time != (1980, 1, 1, 0, 0, 0):
                    problems.append(f"dated {info.date_time}")
                if "/" in info.filename or not info.filename.endswith(".png"):
                    problems.append("not a PNG at the top level")
                if archive.read(info)[:8] != b"\x89PNG\r\n\x1a\n":
                    problems.append("no PNG signature")
                if problems:
                    print(f"{path.name}/{info.filename}: {', '.join(problems)}")
                    faults += 1
    print(f"{total} entries in {len(ARCHIVES)} archives, {faults} faults")
    return 1 if faults or total != 92 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
