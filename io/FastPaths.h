// The switch over every fast path of the record path (the one search for a line's end, usual
// dates, plain amounts, the cutting sixteen bytes at a time, UTF-8 pairs, the code-page table by
// shuffles, the writer's plan). Here, below every room that has one, so that each can ask. Each
// fast path only recognises a shape the general path handles too, so with the switch off the
// output must not change: a build with VELKORIN_FAST_PATHS=OFF runs the suite that way, and a
// fuzz target compares both paths.
#pragma once

#ifndef VELKORIN_FAST_PATHS
#define VELKORIN_FAST_PATHS 1
#endif

namespace velkorin {

// Set once before a conversion starts (the comparing fuzz target flips it between runs); read
// by the fast paths, never written while records are converted.
inline bool gFastPaths = VELKORIN_FAST_PATHS != 0;

inline bool FastPathsOn() { return gFastPaths; }

}  // namespace velkorin
