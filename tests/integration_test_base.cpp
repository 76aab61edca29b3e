#include "integration_test_base.h"

#include <reproc/run.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <random>
#include <string_view>
#include <utility>

#include "capture_buffer.h"
#include "elapsed_seconds.h"
#include "output_screening.h"
#include "run_log_writer.h"
#include "termination_grace.h"

namespace {

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16] = {};
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  return date;
}

int DrawSixDigitNumber() {
  std::random_device device("default");
  std::uniform_int_distribution<int> six_digits(100000, 999999);
  return six_digits(device);
}

// Terminate at the deadline, kill 3 s later: a program that ignores SIGTERM
// must not hang the whole run.
reproc_options CommandOptions(int deadline_ms) {
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  options.deadline = deadline_ms;
  options.stop.first = {REPROC_STOP_WAIT, REPROC_DEADLINE};
  options.stop.second = {REPROC_STOP_TERMINATE, kTerminateGraceMs};
  options.stop.third = {REPROC_STOP_KILL, REPROC_INFINITE};
  return options;
}

size_t FirstLineEnd(std::string_view output) {
  const size_t newline = output.find('\n');
  return newline == std::string_view::npos ? output.size() : newline + 1;
}

// The logged part of the output: every line up to and including the
// offending one.
std::string_view LinesThrough(std::string_view output,
                              const OffendingLine &line) {
  return output.substr(0, line.end + 1);
}

}  // namespace

IntegrationTestsBase::IntegrationTestsBase(std::vector<std::string> keywords)
    : fail_cases(std::move(keywords)) {}

void IntegrationTestsBase::OpenLogFile(const std::string &name_prefix,
                                       const std::string &directory,
                                       std::string *name_out) {
  const std::string prefix = name_prefix + "-output-" + LocalDateText() + "-" +
                             std::to_string(DrawSixDigitNumber());
  ASSERT_NE("", prefix);
  if (name_out != nullptr) {
    *name_out = prefix;
  }
  const std::string logfile_name = directory + "/" + prefix + ".log";
  ASSERT_NE("", logfile_name);
  // Close-on-exec: no child, above all a background one, may hold the log.
  logfile = std::fopen(logfile_name.c_str(), "ae");
  ASSERT_NE(nullptr, logfile);
  char cwd_path[256] = {};
  ASSERT_NE(nullptr, getcwd(cwd_path, 256));
  std::fprintf(logfile, "Current Directory: %s\n", cwd_path);
}

void IntegrationTestsBase::TearDown() {
  if (logfile != nullptr) {
    std::fclose(logfile);
    logfile = nullptr;
  }
}

void IntegrationTestsBase::RunCommand(const char *const cmd[],
                                      double *elapsed_seconds,
                                      std::string *output_copy) {
  const reproc_options options = CommandOptions(command_deadline_ms);
  CaptureBuffer capture;
  const reproc_sink sink = capture.Sink();
  WriteAnnouncement(logfile, cmd);

  const auto start = std::chrono::steady_clock::now();
  const int retval = reproc_run_ex(cmd, options, sink, sink);
  const auto end = std::chrono::steady_clock::now();

  // The sink is called as soon as the program has started.
  const char *c_output = capture.data();
  ASSERT_NE(nullptr, c_output);

  const std::string_view output = capture.view();
  if (!output.empty() && fail_cases.empty()) {
    WriteOutputLines(logfile, output.substr(0, FirstLineEnd(output)));
    ASSERT_FALSE(fail_cases.empty());
  }
  const std::optional<OffendingLine> offending =
      FindOffendingLine(output, fail_cases);
  if (offending) {
    WriteOutputLines(logfile, LinesThrough(output, *offending));
    FAIL() << "Plain text translation: found failure case '"
           << fail_cases[offending->keyword] << "' in '" << cmd[0]
           << "' output.";
  }
  WriteOutputLines(logfile, output);

  const double seconds = ElapsedSeconds(end - start);
  WriteResultLine(logfile, cmd[0], retval, seconds);
  if (elapsed_seconds != nullptr) {
    *elapsed_seconds = seconds;
  }
  if (output_copy != nullptr) {
    output_copy->assign(output);
  }
  ASSERT_EQ(0, retval) << "Error running " << cmd[0]
                       << " (errno code: " << retval << ").";
}

void IntegrationTestsBase::DocumentDevices(std::string unit) {
  const char *const cmd_fwinfo_s5[] = {"./fwinfo", "-u", unit.c_str(), nullptr};
  ASSERT_NO_FATAL_FAILURE(RunCommand(cmd_fwinfo_s5));
}
