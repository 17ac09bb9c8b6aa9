#pragma once
// How the program's OpenMP threads wait for each other.
//
// A thread that reaches a barrier first spins by default, in the hope that
// the others come soon. On a machine whose cores other processes are using,
// the threads it waits for are often not running at all, and the spinning
// takes the cores they need: a cg solve on 160 801 nodes with 15 threads
// beside 12 busy processes managed 3 of 10 steps in 150 s. Waiting passively
// (sleeping until woken) degrades gracefully on a busy machine (the same
// solve: 10 steps in 7 s) but costs every barrier the wake-up of the team
// (150-340 us for 13 threads against 2 us spinning, measured on an idle
// machine), which a user with a machine of their own avoids with
// OMP_WAIT_POLICY=active.

// Unless the user has chosen a wait policy (OMP_WAIT_POLICY or
// GOMP_SPINCOUNT in the environment), starts the program again with
// OMP_WAIT_POLICY=passive: the OpenMP runtime reads its policy when it is
// loaded, before main. Returns (and the run goes on with the runtime's
// default) only when the policy is set already or the new start fails.
void AdoptThreadPolicy(char **argv);
