// What a signal handler may still do when the main flow cannot go on (it is
// blocked outside the program, or the program is dying): only calls that are
// safe in a handler, no allocation, no C stream.
#pragma once

#include <sys/types.h>

// How many children of one process the kernel's list is read for; kept
// small, as a handler may run on a small alternate stack.
constexpr int kMaxListedChildren = 64;

// Kills every descendant of the program but the daemons (its children in a
// session of their own, which came to it when their parent ended, unless
// they are held as the run's) and reaps those that are its children, for at
// most a second.
void KillDescendantsFromHandler() noexcept;

// The processes held as the run's whatever their session (the player's
// family): a handler kills them too once they are the program's children.
// At most kMaxListedChildren are kept.
void HoldForHandlers(const pid_t *pids, int count) noexcept;

// The program's children, as the kernel lists them; their number.
int ReadOwnChildren(pid_t (&children)[kMaxListedChildren]) noexcept;

// Kills pid's descendants, deepest first, then pid.
void KillProcessTree(pid_t pid) noexcept;

// Writes the texts to fd, in order; a null entry ends the list. A failed
// write is let go: nothing is left to tell it to.
void WriteTexts(int fd, const char *const texts[]) noexcept;

// WriteTexts to standard error.
void WriteToStandardError(const char *const texts[]) noexcept;

// The decimal text of value in buffer (at least 12 characters).
const char *DecimalText(long value, char *buffer) noexcept;

// "signal 15 (SIGTERM)", built in place.
class SignalName {
 public:
  explicit SignalName(int signal_number) noexcept;
  const char *text() const noexcept { return text_; }

 private:
  char text_[48] = {};
};

// Ends the process by the signal with its default action.
[[noreturn]] void DieBySignal(int signal_number) noexcept;
