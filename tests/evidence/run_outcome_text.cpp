#include "run_outcome_text.h"

#include <reproc/reproc.h>
#include <unistd.h>

#include <sstream>

#include "start_failure_reason.h"

std::string StartFailureMessage(const char *program, int start_error) {
  char directory[4096] = {};
  const bool known = getcwd(directory, sizeof directory) != nullptr;
  return std::string("Could not start ") + program + ": " +
         StartFailureReason(program, start_error) +
         " (current directory: " + (known ? directory : "unknown") + ").";
}

std::string HowItEnded(const char *program, const ForegroundRun &run, int retval, int deadline_ms) {
  std::ostringstream text;
  text << "\n" << program;
  if (run.stopped_at_deadline) {
    text << " was stopped at its " << deadline_ms / 1000.0 << " s deadline.";
  } else if (retval == REPROC_ENOMEM) {
    text << " printed more than the memory could hold.";
  } else if (retval < 0) {
    text << " could not be run to its end: " << reproc_strerror(retval) << ".";
  } else {
    text << " " << DescribeEnd(run.end) << ".";
  }
  return text.str();
}
