#include "tests/host/ResidentRuntimes.h"

#include <dlfcn.h>

void keepSystemRuntimesResident()
{
    // A runtime that is not installed needs no keeping.
    [[maybe_unused]] static void* const openMP = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
}
