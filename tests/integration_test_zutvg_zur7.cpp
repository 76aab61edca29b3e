// Integration test of the TVG image simulator feeding the R7 frame grabber.
#include <gtest/gtest.h>

#include <string>

#include "command_line_notes.h"
#include "fatal_signal_guard.h"
#include "inherited_signals.h"
#include "interrupted_repeat.h"
#include "outside_call.h"
#include "run_interruption.h"
#include "run_log_note.h"
#include "run_options.h"
#include "session_processes.h"

int main(int argc, char **argv) {
  ResetInheritedSignalState();
  ScanRunOptions(argc, argv, cfg_path, logfile_path);
  InstallInterruptHandlers();
  CatchFatalSignals();
  PrepareOutsideCallWatch();
  BecomeChildSubreaper();
  int argc_copy = argc;
  testing::InitGoogleTest(&argc_copy, argv);
  NoteIgnoredArguments(argc_copy, argv);
  NoteWhenNoTestIsSelected();
  EndAtTheNextRoundWhenInterrupted();
  NameTheRunLogAfterTheFirstFailure();
  const int result = RUN_ALL_TESTS();
  EndAsInterruptedIfSignalled();
  return result;
}
