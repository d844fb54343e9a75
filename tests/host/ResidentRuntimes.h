#pragma once

// The OpenMP runtime that the resampler library brings into the plug-in keeps a few bytes from
// its start-up that it never frees, so unloading it together with the plug-in shows them as a
// leak that is not ours. The host tests keep that runtime mapped for the life of the process and
// let the hosts load and unload the plug-in itself as they do, so the leak checker still finds
// whatever the plug-in leaves behind. Safe to call any number of times.
void keepSystemRuntimesResident();
