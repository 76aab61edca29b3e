#include "run_outcome_text.h"

#include <reproc/reproc.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "start_failure_reason.h"

namespace {

constexpr size_t kShownCharacters = 200;

// UTF-8: a byte that is not a continuation byte begins a character.
bool BeginsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// A control byte would move the console's cursor or change its colours.
void AppendShown(std::string &shown, unsigned char byte) {
  if (byte == '\r') {
    shown += "\\r";
  } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  } else {
    shown += static_cast<char>(byte);
  }
}

}  // namespace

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

std::string OffendingLineText(std::string_view line) {
  std::string shown;
  size_t characters = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    characters += BeginsCharacter(byte) ? 1 : 0;
    if (characters <= kShownCharacters) {
      AppendShown(shown, byte);
    }
  }
  std::string text = "\nThe line: " + shown;
  if (characters > kShownCharacters) {
    text += " [cut at " + std::to_string(kShownCharacters) + " of " + std::to_string(characters) +
            " characters]";
  }
  return text;
}
