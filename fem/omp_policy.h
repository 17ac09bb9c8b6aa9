#pragma once
// When a self-parallel kernel is worth a parallel region.

// Below this many loop entries a self-parallel kernel runs on the calling
// thread: opening a region and meeting at its closing barrier costs more than
// the loop itself, and the time loop calls these kernels hundreds of times
// per step on vectors of a few thousand entries.
constexpr long min_parallel_entries = 8192;
