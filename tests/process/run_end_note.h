// The run's last words when it ends where no test can report it any more (a
// second signal, a board library that does not return, a fatal signal): one
// sentence on standard error and, through the writer the fixture registers,
// at the end of the running test's log. Safe in a signal handler.
#pragma once

// Writes the texts, in order, into the running test's log; a null entry ends
// the list. It must be safe in a signal handler.
using RunEndNoteWriter = void (*)(const char *const texts[]) noexcept;

// nullptr when no test's log is open.
void SetRunEndNoteWriter(RunEndNoteWriter writer) noexcept;

// The texts on standard error, then through the registered writer.
void WriteRunEndNote(const char *const texts[]) noexcept;
