// A call into code that is not the program's and may block for ever (the
// board library reading a host description that is a FIFO). No wait of the
// program's own notices a signal meanwhile, so the handlers end the run from
// there: after the first signal once the call has had a while to return, at
// a second signal at once. Every process of the run is killed first, and
// standard error and the test's log say what could not be done.
#pragma once

class OutsideCall {
 public:
  explicit OutsideCall(const char *what);  // "the board library"
  ~OutsideCall();
  OutsideCall(const OutsideCall &) = delete;
  OutsideCall &operator=(const OutsideCall &) = delete;
};

// Makes the timer the first signal arms, and has the interrupt handler tell
// the watch of every signal. Call once, before any test.
void PrepareOutsideCallWatch();
