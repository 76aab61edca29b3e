// The signals that end the program without a clean-up of its own (SIGUSR1,
// SIGALRM, an abort, a crash, ...): before the program dies, every tool and
// the player are killed, so that no orphan keeps driving the boards, and the
// signal is told (WriteRunEndNote). The temporary directory stays; the next
// run on the pair removes it.
#pragma once

// Catches them, except one that was ignored at start or that another part of
// the process handles (a profiler); a crash's earlier handler (the
// sanitizer runtime's) is called after the clean-up. Call once, before any
// tool starts.
void CatchFatalSignals();
