/*
 * Runs the program in a scratch directory and collects what it leaves: its report, its logs and
 * its processes. A run starts with BeginRun, which lists the temporary-directory location and
 * notes the date, and TearDown later compares that listing with what is there. RunProgram does a
 * whole run in one call, while StartProgram, Finish and Report split it so that a test can act
 * while the program runs, with RunLogShows and ToolRuns to wait for a certain moment. RunLogsIn
 * checks log names against the dates noted on the way.
 */
#include "scenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <regex>
#include <sstream>
#include <utility>

#include "child_subreaper.h"
#include "condition_wait.h"
#include "process_listing.h"
#include "process_scan.h"
#include "tree_files.h"

namespace e2e {

namespace {

// The group captures the date, which RunLogsIn compares with the dates of the run.
const std::regex kRunLogName("integ_test_zutvg_to_zur7-output-([0-9]{8})-[1-9][0-9]{5}\\.log");

std::string LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::ostringstream date;
  date << std::put_time(localtime_r(&now, &local), "%Y%m%d");
  return date.str();
}

// Nanoseconds, so that logs written within the same second can still be put in order. A file that
// cannot be examined gives 0 and sorts first.
long long ModificationTime(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return 0;
  }
  return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

// A missing or malformed report becomes a test failure that carries the program's ending and
// standard error, and the caller goes on with an empty report.
GtestReport ReadReportFile(const std::string &path, const std::string &how_it_ended,
                           const std::string &err) {
  try {
    return ReadGtestReport(ReadFile(path));
  } catch (const std::exception &error) {
    ADD_FAILURE() << error.what() << "; the program ended with " << how_it_ended
                  << ", standard error:\n"
                  << err;
    return {};
  }
}

}  // namespace

RunSettings WithArguments(std::vector<std::string> arguments) {
  RunSettings settings;
  settings.arguments = std::move(arguments);
  return settings;
}

RunSettings WithFault(std::string fault) {
  RunSettings settings;
  settings.fault = std::move(fault);
  return settings;
}

// Processes are looked for before the directory is compared, and those found fail the test.
void Scenario::TearDown() {
  for (const ProcessSeen &left : ProcessesRunningFrom(scratch.root())) {
    ADD_FAILURE() << "still running after the program ended: pid " << left.pid << " "
                  << left.executable;
  }
  for (const Adopted &left : orphans.Living()) {
    ADD_FAILURE() << "left running by the run: pid " << left.pid << " " << left.command_line;
    // Ended here so that a leftover does not live on into later tests.
    KillAndReap(left.pid);
  }
  // Empty when no run went through BeginRun, and then there is no earlier listing to compare with.
  if (!temp_location_.empty()) {
    const auto removable = [&](const std::string &entry) {
      return std::any_of(removable_.begin(), removable_.end(), [&](const std::string &dir) {
        // The added slash keeps "run1" from covering "run10".
        return entry == dir || entry.rfind(dir + "/", 0) == 0;
      });
    };
    // Only the earlier listing is thinned, so an entry below such a directory that is still there
    // shows up as a difference.
    temp_entries_before_.erase(
        std::remove_if(temp_entries_before_.begin(), temp_entries_before_.end(), removable),
        temp_entries_before_.end());
    EXPECT_EQ(temp_entries_before_, TreeEntries(temp_location_))
        << "the temporary-directory location changed";
  }
}

ChildRequest Scenario::RequestIn(const ScratchRun &run, const RunSettings &settings,
                                 const std::string &temp_location) const {
  ChildRequest request;
  // The report path is fixed here because the report is read back from the same path after the
  // run; the scenario's own arguments follow.
  request.argv = {run.program(), "--gtest_output=json:" + ReportPathOf(run)};
  request.argv.insert(request.argv.end(), settings.arguments.begin(), settings.arguments.end());
  request.run_lock = settings.run_lock;
  request.wrapper = settings.wrapper;
  request.inside = settings.inside;
  request.working_directory = run.run_dir();
  request.environment = {"SIMBOARD_HOST_DIR=" + run.host_dir(), "TEST_TMPDIR=" + temp_location,
                         "SIMBOARD_FAULT=" + settings.fault};
  request.environment.insert(request.environment.end(), settings.environment.begin(),
                             settings.environment.end());
  return request;
}

// Has to come before the program starts, or the listing would already hold the program's own
// entries. It also drops the dates of an earlier run.
std::string Scenario::BeginRun(const RunSettings &settings) {
  temp_location_ =
      settings.temp_location.empty() ? scratch.temp_location() : settings.temp_location;
  temp_entries_before_ = TreeEntries(temp_location_);
  run_dates_ = {LocalDate()};
  return temp_location_;
}

Outcome Scenario::RunProgram(const RunSettings &settings) {
  // BeginRun is evaluated as an argument, so its listing is complete before RunChild starts
  // anything.
  const ChildRequest request = RequestIn(scratch, settings, BeginRun(settings));
  Outcome outcome;
  outcome.child = RunChild(request);
  // A run may pass midnight, so the date at its end is accepted in log names too.
  run_dates_.push_back(LocalDate());
  outcome.report =
      ReadReportFile(ReportPath(), std::to_string(outcome.child.status), outcome.child.err);
  return outcome;
}

// Uses the other scratch run's temporary location and leaves this scenario's listing and dates
// alone, so TearDown does not compare that location.
Outcome Scenario::RunProgramIn(const ScratchRun &run, const RunSettings &settings) {
  Outcome outcome;
  outcome.child = RunChild(RequestIn(run, settings, run.temp_location()));
  outcome.report =
      ReadReportFile(ReportPathOf(run), std::to_string(outcome.child.status), outcome.child.err);
  return outcome;
}

// Returns while the program may still be running; the end date is added by Finish, which a test
// calls before it checks the logs' dates.
std::unique_ptr<StartedProgram> Scenario::StartProgram(const RunSettings &settings,
                                                       StandardOutput output) {
  const ChildRequest request = RequestIn(scratch, settings, BeginRun(settings));
  return std::make_unique<StartedProgram>(request, scratch.root() + "/console", output);
}

ProgramEnd Scenario::Finish(StartedProgram &program) {
  ProgramEnd end = program.Wait();
  run_dates_.push_back(LocalDate());
  return end;
}

// Needs the end that Finish returned, since the report is read from the file as it stands now.
GtestReport Scenario::Report(const ProgramEnd &end) const {
  return ReadReportFile(ReportPath(), end.how, end.err);
}

void Scenario::AllowRemovalOf(const std::string &dir) {
  // Kept relative to the temporary location, the form in which TearDown compares it with the
  // listing, so the run must have begun before this is called.
  removable_.push_back(std::filesystem::path(dir).lexically_relative(temp_location_).string());
}

bool Scenario::RunLogShows(const std::string &text) const {
  return WaitUntil([&] {
    // The directory and the logs are read again on each try, because the program may still be
    // creating and writing them.
    for (const std::string &name : DirectoryNames(scratch.run_dir())) {
      if (name.rfind("integ_test_zutvg_to_zur7", 0) == 0 &&
          ReadFile(scratch.run_dir() + "/" + name).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
}

bool Scenario::ToolRuns(const std::string &tool, int ignored_signal) const {
  const std::string executable = scratch.run_dir() + "/" + tool;
  return WaitUntil([&] {
    for (const ProcessSeen &process : ProcessesRunningFrom(scratch.run_dir())) {
      // With a signal given, a tool that runs but does not ignore it yet does not count, so a test
      // can send that signal without racing the tool's start.
      if (process.executable == executable &&
          (ignored_signal == 0 || StatusMaskHolds(process.pid, "SigIgn", ignored_signal))) {
        return true;
      }
    }
    return false;
  });
}

// The logs of dir, oldest first by modification time, so that index 0 is the log finished first.
std::vector<RunLogFile> Scenario::RunLogsIn(const std::string &dir) const {
  std::vector<std::pair<long long, RunLogFile>> dated;
  for (const std::string &name : DirectoryNames(dir)) {
    std::smatch parts;
    if (name.rfind("integ_test_zutvg_to_zur7", 0) != 0) {
      continue;
    }
    EXPECT_TRUE(std::regex_match(name, parts, kRunLogName)) << "run log name " << name;
    // A name that did not match leaves parts empty; it has failed above, and there is no date to
    // check.
    if (parts.size() > 1) {
      EXPECT_TRUE(std::count(run_dates_.begin(), run_dates_.end(), parts[1].str()))
          << "run log " << name << " is not dated " << run_dates_.front();
    }
    RunLogFile log;
    log.name = name;
    // Cuts off the four characters of ".log"; the temporary directory is named after the rest.
    log.base_name = name.substr(0, name.size() - 4);
    log.text = ReadFile(dir + "/" + name);
    log.log = ParseRunLog(log.text);
    dated.emplace_back(ModificationTime(dir + "/" + name), std::move(log));
  }
  // Compares the times alone, and equal times keep the order of the directory listing.
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<RunLogFile> logs;
  for (auto &entry : dated) {
    logs.push_back(std::move(entry.second));
  }
  return logs;
}

std::string Scenario::TempDirOf(const RunLogFile &log) {
  // Empty when the log has no temporary-directory line, as after a set-up that ended early.
  return log.log.temporary_directory.value_or("");
}

}  // namespace e2e
