// What a signal handler may still do when the main flow cannot go on (it is
// blocked outside the program, or the program is dying): only calls that are
// safe in a handler, no allocation, no C stream.
#pragma once

// Kills every descendant of the program that is in its session (daemons are
// left alone) and reaps those that are its children, for at most a second.
void KillDescendantsFromHandler() noexcept;

// Writes the texts to standard error, in order; a null entry ends the list.
void WriteToStandardError(const char *const texts[]) noexcept;

// The decimal text of value in buffer (at least 12 characters).
const char *DecimalText(long value, char *buffer) noexcept;

// Ends the process by the signal with its default action.
[[noreturn]] void DieBySignal(int signal_number) noexcept;
