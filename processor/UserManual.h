#pragma once

#include "core/File.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The user manual built into the program (data/manual, made by tools/make_user_manual.py) and
// its writer, which puts it where the editor's manual button opens it when nothing is there. A
// file that exists is never compared or replaced, so a copy the user changed stays as it is.
namespace UserManual
{

// The PDF's bytes, as committed.
std::span<const std::uint8_t> getBytes() noexcept;

// True when a regular file stands at `file` afterwards. A missing file is written to a temporary
// file beside it and linked into place, so a reader never sees a cut file and a file another
// process writes meanwhile is never overwritten. Anything already there (a folder included) is
// left alone; the folders on the way are made.
bool writeIfMissing(const Pyrane::File& file);

} // namespace UserManual
