#include "evidence/run_outcome_text.h"

#include <reproc/reproc.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "evidence/elapsed_seconds.h"
#include "process/start_failure_reason.h"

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

// "ended with status 0": the tool's own end, before what it left ended.
std::string OwnEnd(const ChildEnd &end) {
  return end.by_signal ? DescribeEnd(end) : "ended with status " + std::to_string(end.number);
}

std::string SecondsText(std::chrono::steady_clock::duration elapsed) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", ElapsedSeconds(elapsed));
  return seconds;
}

// " by process 12: sleep 600, and by process 13: cat"
std::string HeldBy(const std::vector<StoppedProcess> &holders) {
  std::string text;
  for (const StoppedProcess &holder : holders) {
    text += (text.empty() ? " by process " : ", and by process ") + std::to_string(holder.pid) +
            ": " + holder.command_line;
  }
  return text;
}

std::string WaitingForInput(const std::optional<StoppedProcess> &reader) {
  if (!reader) {
    return "";
  }
  return " It was blocked reading its standard input (process " + std::to_string(reader->pid) +
         ": " + reader->command_line + "), to which the program writes nothing.";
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
  if (run.stopped_at_deadline && run.own_end_after) {
    text << " " << OwnEnd(run.end) << " after " << SecondsText(*run.own_end_after)
         << " s; its output was held open until the " << deadline_ms / 1000.0 << " s deadline"
         << HeldBy(run.output_holders) << ".";
  } else if (run.stopped_at_deadline) {
    text << " was stopped at its " << deadline_ms / 1000.0 << " s deadline."
         << WaitingForInput(run.input_reader);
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
  size_t characters = 0;
  size_t shown_bytes = 0;
  for (const char c : line) {
    characters += BeginsCharacter(static_cast<unsigned char>(c)) ? 1 : 0;
    shown_bytes += characters <= kShownCharacters ? 1 : 0;
  }
  std::string text = "\nThe line: " + ShownOnConsole(line.substr(0, shown_bytes));
  if (characters > kShownCharacters) {
    text += " [cut at " + std::to_string(kShownCharacters) + " of " + std::to_string(characters) +
            " characters]";
  }
  return text;
}

std::string ShownOnConsole(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    AppendShown(shown, static_cast<unsigned char>(c));
  }
  return shown;
}
