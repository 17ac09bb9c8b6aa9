#pragma once
// When a parallel region is worth opening.
//
// Below these sizes the work runs on the calling thread: opening a region and
// meeting at its barriers costs more than the loops themselves, and the time
// loop of the cooling run calls these kernels hundreds of times per step on
// vectors of about a thousand entries.

// Loop entries of an element-wise vector kernel (vddiv, dscapr).
constexpr long min_parallel_vector_entries = 32768;

// Stored entries of a matrix-vector product.
constexpr long min_parallel_matrix_entries = 8192;

// Rows of a system from which JacobiSolve runs its iteration on a thread team.
constexpr int min_parallel_solve_rows = 20000;
