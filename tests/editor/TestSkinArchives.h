#pragma once

// Image archives written by Python's zipfile with PNGs that Python encodes itself, so the loader
// and JUCE's decoder meet files that no code of ours wrote.

#include "tests/core/ExternalTool.h"

#include <filesystem>
#include <string>

namespace PyraneTest
{

// In `folder`:
//   "Amp 1.rsc": Knob.png 3x2 red (deflated), Switch.png 4x4 green (stored), Sub/Inner.png 2x2
//                blue, Broken.png (not an image), Noise.png 32x32 of noise (over 2000 bytes);
//   "amp 1.rsc": Knob.png 5x5 white;
//   "Commons.rsc": Background.png 7x3 grey (128);
//   "Truncated.rsc": "Amp 1.rsc" cut in the middle;
//   "BadCrc.rsc": Knob.png whose stored bytes have one bit flipped;
//   "TwoNoises.rsc": two noise images of over 2000 bytes each;
//   "Text.rsc": plain text.
// Python that defines png(w, h, pixel): the bytes of a w x h RGBA PNG whose pixel(x, y) gives
// each pixel's four bytes; it imports random, struct, zipfile and zlib.
inline const char* const pythonPngWriter = R"(
import random, struct, zipfile, zlib

def png(w, h, pixel):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    rows = b''.join(b'\x00' + b''.join(pixel(x, y) for x in range(w)) for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
)";

inline void writeTestSkinArchives(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    ExternalTool::python(folder, std::string(pythonPngWriter) + R"(

def solid(r, g, b):
    return lambda x, y: bytes((r, g, b, 255))

random.seed(7)
def noise(x, y):
    return bytes(random.randrange(256) for _ in range(3)) + b'\xff'

with zipfile.ZipFile('Amp 1.rsc', 'w') as z:
    z.writestr('Knob.png', png(3, 2, solid(255, 0, 0)), zipfile.ZIP_DEFLATED)
    z.writestr('Switch.png', png(4, 4, solid(0, 255, 0)), zipfile.ZIP_STORED)
    z.writestr('Sub/Inner.png', png(2, 2, solid(0, 0, 255)), zipfile.ZIP_DEFLATED)
    z.writestr('Broken.png', b'this is not an image', zipfile.ZIP_DEFLATED)
    z.writestr('Noise.png', png(32, 32, noise), zipfile.ZIP_STORED)
with zipfile.ZipFile('amp 1.rsc', 'w') as z:
    z.writestr('Knob.png', png(5, 5, solid(255, 255, 255)), zipfile.ZIP_DEFLATED)
with zipfile.ZipFile('Commons.rsc', 'w') as z:
    z.writestr('Background.png', png(7, 3, solid(128, 128, 128)), zipfile.ZIP_DEFLATED)

whole = open('Amp 1.rsc', 'rb').read()
open('Truncated.rsc', 'wb').write(whole[:len(whole) // 2])

with zipfile.ZipFile('BadCrc.rsc', 'w') as z:
    z.writestr('Knob.png', png(3, 2, solid(255, 0, 0)), zipfile.ZIP_STORED)
damaged = bytearray(open('BadCrc.rsc', 'rb').read())
with zipfile.ZipFile('BadCrc.rsc') as z:
    info = z.getinfo('Knob.png')
data = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
damaged[data + 20] ^= 0x01
open('BadCrc.rsc', 'wb').write(bytes(damaged))

with zipfile.ZipFile('TwoNoises.rsc', 'w') as z:
    z.writestr('A.png', png(32, 32, noise), zipfile.ZIP_STORED)
    z.writestr('B.png', png(32, 32, noise), zipfile.ZIP_STORED)

open('Text.rsc', 'w').write('not an archive at all\n')
)");
}

} // namespace PyraneTest
