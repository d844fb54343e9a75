/*
 * Keeps one program for pasting: the first copy allocates it, later copies overwrite its values,
 * and pasting from empty changes nothing.
 */
#include "framework/CopiedProgramSlot.h"

namespace Pyrane
{

void CopiedProgramSlot::copy(const Program& program)
{
    if (held != nullptr)
        held->copyValuesFrom(program);
    else
        held = std::make_unique<Program>(program);
}

bool CopiedProgramSlot::paste(Program& program) const
{
    if (held == nullptr)
        return false;
    program.copyValuesFrom(*held);
    return true;
}

} // namespace Pyrane
