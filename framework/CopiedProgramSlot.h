#pragma once

#include "core/Uncopyable.h"
#include "framework/Program.h"

#include <memory>

namespace Pyrane
{

// The process-wide slot behind the editors' "Copy" and "Paste": at most one program, empty
// until the first copy, kept until the process ends so that any editor of the process can
// paste. Message thread only.
class CopiedProgramSlot : public Singleton<CopiedProgramSlot>, private Uncopyable
{
public:
    bool holdsProgram() const noexcept { return held != nullptr; }
    // The first copy keeps a copy of the program; later ones copy its values over the held
    // program (copyValuesFrom).
    void copy(const Program& program);
    // Copies the held values into program (copyValuesFrom); false when the slot is empty.
    bool paste(Program& program) const;
    // Empties the slot; for tests, which share one process.
    void clear() { held.reset(); }

private:
    friend class Singleton<CopiedProgramSlot>;
    CopiedProgramSlot() = default;

    std::unique_ptr<Program> held;
};

} // namespace Pyrane
