// The signals that end the program without a clean-up of its own (SIGUSR1,
// SIGALRM, an abort, a crash, ...): before the program dies, every tool and
// the player are killed, so that no orphan keeps driving the boards. The
// temporary directory stays; the next run on the pair removes it.
#pragma once

// Catches them, except one that was ignored at start. Call once, before any
// tool starts, after the sanitizer runtime set its own handlers (they are
// called after the clean-up).
void CatchFatalSignals();
