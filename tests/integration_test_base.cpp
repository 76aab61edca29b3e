#include "integration_test_base.h"

#include <reproc/reproc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "evidence/capture_buffer.h"
#include "evidence/elapsed_seconds.h"
#include "evidence/output_screening.h"
#include "evidence/run_log_file.h"
#include "evidence/run_log_name.h"
#include "evidence/run_log_writer.h"
#include "evidence/run_outcome_text.h"
#include "evidence/stream_pieces.h"
#include "process/foreground_run.h"
#include "process/run_interruption.h"
#include "process/start_failure_reason.h"

namespace {

int DrawSixDigitNumber() {
  std::random_device device("default");
  std::uniform_int_distribution<int> six_digits(100000, 999999);
  return six_digits(device);
}

size_t FirstLineEnd(std::string_view output) {
  const size_t newline = output.find('\n');
  return newline == std::string_view::npos ? output.size() : newline + 1;
}

// The logged part of the output: every line up to and including the
// offending one.
std::string_view LinesThrough(std::string_view output, const OffendingLine &line) {
  return output.substr(0, line.end + 1);
}

// A keyword that a stream's own line holds, where the joined output split
// that line in two.
struct SplitLineHit {
  StreamNames names;
  size_t keyword;
  std::string line;
};

std::optional<SplitLineHit> FindKeywordInSplitLine(const StreamPieces &out, const StreamPieces &err,
                                                   const std::vector<std::string> &keywords) {
  const std::pair<const StreamPieces *, StreamNames> streams[] = {
      {&out, {"standard output", "standard error"}}, {&err, {"standard error", "standard output"}}};
  for (const auto &[pieces, names] : streams) {
    for (std::string &line : pieces->SplitLines()) {
      if (const std::optional<OffendingLine> hit = FindOffendingLine(line, keywords)) {
        return SplitLineHit{names, hit->keyword, std::move(line)};
      }
    }
  }
  return std::nullopt;
}

// What the tool left behind: the processes stopped, the daemons left running.
void WriteWhatWasLeft(std::FILE *log, const char *program, const ForegroundRun &run) {
  WriteLeftovers(log, program, run.leftovers);
  WriteExitPipeHolders(log, program, run.exit_pipe_holders);
}

// A block that ends without its result line: the output logged this far,
// what the tool left behind, the block's own closing line, then the fatal
// failure.
void FailTheBlock(std::FILE *log, const char *program, const ForegroundRun &run,
                  std::string_view logged, const std::function<void()> &closing_line,
                  const std::string &message) {
  WriteOutputLines(log, logged);
  WriteWhatWasLeft(log, program, run);
  closing_line();
  FAIL() << message;
}

std::string KeywordFailure(const std::string &keyword, const char *program) {
  return "Plain text translation: found failure case '" + keyword + "' in '" + program +
         "' output.";
}

}  // namespace

IntegrationTestsBase::IntegrationTestsBase(std::vector<std::string> keywords)
    : fail_cases(std::move(keywords)) {}

void IntegrationTestsBase::OpenLogFile(const std::string &name_prefix, const std::string &directory,
                                       std::string *name_out) {
  const std::string prefix = RunLogBaseName(name_prefix, std::time(nullptr), DrawSixDigitNumber());
  // Cannot fail (the name holds "-output-"), but the report's expression
  // texts are relied on: keep both checks as they are.
  ASSERT_NE("", prefix);
  if (name_out != nullptr) {
    *name_out = prefix;
  }
  const std::string logfile_name = directory + "/" + prefix + ".log";
  ASSERT_NE("", logfile_name);
  // Close-on-exec: no child, above all a background one, may hold the log.
  logfile = OpenRunLog(logfile_name);
  const int open_errno = errno;
  ASSERT_NE(nullptr, logfile) << "Could not open the run log " << logfile_name << ": "
                              << std::strerror(open_errno) << ".";
  // 256 on purpose: a longer current directory fails here, and the report
  // quotes "getcwd(cwd_path, 256)".
  char cwd_path[256] = {};
  ASSERT_NE(nullptr, getcwd(cwd_path, 256));
  std::fprintf(logfile, "Current Directory: %s\n", cwd_path);
}

void IntegrationTestsBase::TearDown() {
  if (InterruptSignal() != 0 && !IsSkipped()) {
    if (!interruption_reported) {
      ADD_FAILURE() << InterruptionText() << ".";
    }
    WriteRunInterrupted(logfile, InterruptionText());
  }
  if (logfile != nullptr) {
    std::fclose(logfile);
    logfile = nullptr;
  }
}

void IntegrationTestsBase::RunCommand(const char *const cmd[], double *elapsed_seconds,
                                      std::string *output_copy) {
  CaptureBuffer capture;
  StreamPieces out(capture);
  StreamPieces err(capture);
  WriteAnnouncementNow(logfile, cmd);
  const ForegroundRun run = RunInForeground(
      cmd, out, err, std::chrono::milliseconds(command_deadline_ms), OutputToKeepReading());
  if (run.started) {
    capture.Begin();
  }
  if (run.refused) {
    WriteStartFailure(logfile, cmd[0], InterruptionText());
    interruption_reported = true;
    FAIL() << InterruptionText() << " before " << cmd[0] << " could start.";
  }

  // The sink is called as soon as the program has started.
  const char *c_output = capture.data();
  if (c_output == nullptr) {
    WriteStartFailure(logfile, cmd[0], StartFailureReason(cmd[0], run.start_error));
  }
  ASSERT_NE(nullptr, c_output) << StartFailureMessage(cmd[0], run.start_error);

  const std::string_view output = capture.view();
  if (run.interrupted) {
    interruption_reported = true;
    return FailTheBlock(
        logfile, cmd[0], run, output,
        [&] { WriteInterruptedLine(logfile, cmd[0], ElapsedSeconds(run.elapsed)); },
        InterruptionText() + " while " + cmd[0] + " was running.");
  }
  if (!output.empty() && fail_cases.empty()) {
    WriteOutputLines(logfile, output.substr(0, FirstLineEnd(output)));
    ASSERT_FALSE(fail_cases.empty());
  }
  const std::optional<OffendingLine> offending = FindOffendingLine(output, fail_cases);
  if (offending) {
    const std::string_view line =
        output.substr(offending->begin, offending->end - offending->begin);
    return FailTheBlock(
        logfile, cmd[0], run, LinesThrough(output, *offending), [] {},
        KeywordFailure(fail_cases[offending->keyword], cmd[0]) + OffendingLineText(line));
  }
  // The joined lines are screened as they are logged; a stream's own line
  // that the other stream split there is screened as well.
  if (const std::optional<SplitLineHit> split = FindKeywordInSplitLine(out, err, fail_cases)) {
    const std::string &keyword = fail_cases[split->keyword];
    return FailTheBlock(
        logfile, cmd[0], run, output,
        [&] { WriteSplitLine(logfile, cmd[0], split->names, keyword, split->line); },
        KeywordFailure(keyword, cmd[0]) + "\nIt is in a line of its " + split->names.stream +
            " that its " + split->names.other_stream + " split in two in the run log." +
            OffendingLineText(split->line));
  }
  WriteOutputLines(logfile, output);
  WriteWhatWasLeft(logfile, cmd[0], run);

  const int retval = capture.incomplete() ? REPROC_ENOMEM : run.retval;
  const double seconds = ElapsedSeconds(run.elapsed);
  WriteResultLine(logfile, cmd[0], retval, seconds);
  if (elapsed_seconds != nullptr) {
    *elapsed_seconds = seconds;
  }
  if (output_copy != nullptr) {
    output_copy->assign(output);
  }
  ASSERT_EQ(0, retval) << "Error running " << cmd[0] << " (errno code: " << retval << ")."
                       << HowItEnded(cmd[0], run, retval, command_deadline_ms);
}

void IntegrationTestsBase::DocumentDevices(std::string unit) {
  const char *const cmd_fwinfo_s5[] = {"./fwinfo", "-u", unit.c_str(), nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_fwinfo_s5));
}
