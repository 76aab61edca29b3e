// Integration test of the TVG image simulator feeding the R7 frame grabber.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_notes.h"
#include "googletest_options.h"
#include "help_in_place_of_tests.h"
#include "interrupted_repeat.h"
#include "pair/pair_lock.h"
#include "process/fatal_signal_guard.h"
#include "process/inherited_signals.h"
#include "process/outside_call.h"
#include "process/run_interruption.h"
#include "process/run_mark.h"
#include "process/session_processes.h"
#include "run_log_note.h"
#include "run_options.h"

// Signal and process state is set up before googletest sees argv; its listeners go in between
// InitGoogleTest and RUN_ALL_TESTS, because one appended later would miss the run.
int main(int argc, char **argv) {
  ResetInheritedSignalState();
  ForgetInheritedRunMark();
  ScanRunOptions(argc, argv, cfg_path, logfile_path);
  // Needs the argv as it was given: InitGoogleTest removes the flags it recognises.
  const std::vector<std::string> flag_files = FlagFilesNamedIn(argc, argv);
  InstallInterruptHandlers();
  CatchFatalSignals();
  PrepareOutsideCallWatch();
  BecomeChildSubreaper();
  // InitGoogleTest lowers this count as it takes flags out, so argc_copy, not argc, fits argv from
  // then on.
  int argc_copy = argc;
  testing::InitGoogleTest(&argc_copy, argv);
  const bool unknown_option = NoteCommandLine(argc_copy, argv, flag_files);
  NoteWhenNoTestIsSelected();
  EndAtTheNextRoundWhenInterrupted();
  NameTheRunLogAfterTheFirstFailure();
  WatchWhetherTheTestsStart();
  const int result = RUN_ALL_TESTS();
  ForgetRunRecords();
  EndAsInterruptedIfSignalled();
  return ExitStatusAfterTheRun(result, unknown_option, argc_copy, argv);
}
