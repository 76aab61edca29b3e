/*
 * Builds the strings that scenarios compare with what the program and its tools wrote, from small
 * pieces that call one another. Capture turns a camera, the units and a temporary directory into
 * command lines; the journal lists hold these bare, while the log lists wrap each in a summary
 * such as Finished(). ImagesLog(), ConfiguredLog() and PassingLog() each extend the one before, so
 * a change to an early step reaches the later lists too. Most failure texts are composed the same
 * way, from Equality(), NotEqual() or Explicit().
 */
#include "expected_texts.h"

#include <map>

namespace e2e {

namespace {

// Without a blank, find() gives npos and substr() keeps the whole command. "./grab -u 0 -N 4 -l
// 201" gives "./grab".
std::string ProgramOf(const std::string &command) { return command.substr(0, command.find(' ')); }

std::string Announced(const std::string &command) { return command + " => "; }

}  // namespace

const char kFirstTest[] = "TVGR7IntegrationTests.grab_tvgtest256";
const char kSecondTest[] = "TVGR7IntegrationTests.grab_stdmono14";

// The cameras hold std::string members, which are filled during dynamic initialization: a static
// object in another source file must not copy them from its own initializer, as the order between
// files is not fixed.
const Camera kTvgtest256{"tvgtest256", "tvgtest256.cfg", "256", "256", "8", kFirstTest};
const Camera kStdmono14{"stdmono14", "stdmono14.cfg", "1024", "1024", "14", kSecondTest};

// The images and their list both go under tempdir, and the list is the path tvgplay() names again.
// For kStdmono14 and the directory /tmp/x this gives "./mkframes -w 1024 -h 1024 -d 14 -N 10 -b
// /tmp/x/image -i /tmp/x/imagelist.txt".
std::string Capture::mkframes() const {
  return "./mkframes -w " + camera.width + " -h " + camera.height + " -d " + camera.depth +
         " -N 10 -b " + tempdir + "/image -i " + image_list();
}
// Takes the same cfg() file as grabconf() but the other board's unit: with the default units this
// one says "-u 1" and grabconf() says "-u 0".
std::string Capture::tvgconf() const {
  return "./tvgconf -u " + units.tvg + " -f " + cfg() + " -F 85 -s";
}
std::string Capture::grabconf() const { return "./grabconf -u " + units.r7 + " -f " + cfg(); }
std::string Capture::tvgplay() const {
  return "./tvgplay -u " + units.tvg + " -l 0 -i " + image_list();
}
std::string Capture::grab() const { return "./grab -u " + units.r7 + " -N 4 -l 201"; }

std::string Fwinfo(const std::string &unit) { return "./fwinfo -u " + unit; }

std::vector<std::string> Concatenated(std::vector<std::string> first,
                                      const std::vector<std::string> &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<std::string> IdentityRuns(const Capture &capture) {
  // Compares the text of the names, not pointers, because camera.test is a std::string. For the
  // other test the empty list lets callers concatenate or loop without a special case.
  if (capture.camera.test != kFirstTest) {
    return {};
  }
  return {Fwinfo(capture.units.tvg), Fwinfo(capture.units.r7)};
}

std::vector<std::string> PassingJournal(const Capture &capture) {
  return Concatenated(IdentityRuns(capture),
                      {capture.mkframes(), capture.tvgconf(), capture.grabconf(), capture.tvgplay(),
                       capture.grab()});
}

// For "./fwinfo -u 1" the result is "./fwinfo -u 1 => './fwinfo' finished, exit 0".
std::string Finished(const std::string &command) {
  return Announced(command) + "'" + ProgramOf(command) + "' finished, exit 0";
}
std::string Failed(const std::string &command, int status) {
  return Announced(command) + "'" + ProgramOf(command) + "' FAILED, exit " + std::to_string(status);
}
std::string CutShort(const std::string &command) { return Announced(command) + "no result"; }
std::string Interrupted(const std::string &command) {
  return Announced(command) + "'" + ProgramOf(command) + "' INTERRUPTED";
}
// Unlike Finished(), a background summary carries no exit status.
std::string BackgroundFinished(const std::string &command) {
  return "[background] " + Announced(command) + "'" + ProgramOf(command) + "' finished";
}
std::string BackgroundCutShort(const std::string &command) {
  return "[background] " + CutShort(command);
}

std::vector<std::string> ImagesLog(const Capture &capture) {
  std::vector<std::string> blocks;
  for (const std::string &run : IdentityRuns(capture)) {
    blocks.push_back(Finished(run));
  }
  blocks.push_back(Finished(capture.mkframes()));
  return blocks;
}

std::vector<std::string> ConfiguredLog(const Capture &capture) {
  return Concatenated(ImagesLog(capture),
                      {Finished(capture.tvgconf()), Finished(capture.grabconf())});
}

std::vector<std::string> PassingLog(const Capture &capture) {
  // The player follows the capture here, the reverse of PassingJournal(), so the log list cannot
  // be made by wrapping the journal's commands one by one.
  return Concatenated(ConfiguredLog(capture),
                      {Finished(capture.grab()), BackgroundFinished(capture.tvgplay())});
}

std::string NoNewFatalFailure(const std::string &statement) {
  return "Expected: " + statement +
         " doesn't generate new fatal failures in the current thread.\n  Actual: it does.";
}

std::string NotEqual(const std::string &left, const std::string &right, const std::string &values) {
  return "Expected: (" + left + ") != (" + right + "), actual: " + values;
}

// Only the actual side gets a "Which is" line: googletest leaves it out when a value prints just
// like its expression, as the literal 0 and -1 do.
std::string Equality(const std::string &expected, const std::string &actual,
                     const std::string &actual_value) {
  return "Expected equality of these values:\n  " + expected + "\n  " + actual +
         "\n    Which is: " + actual_value;
}

std::string Explicit(const std::string &message) { return "Failed\n" + message; }

std::string FailureCase(const std::string &keyword, const std::string &program,
                        const std::string &line) {
  return Explicit("Plain text translation: found failure case '" + keyword + "' in '" + program +
                  "' output.\nThe line: " + line);
}

std::string ExitStatusFailure(const std::string &program, int status) {
  return StatusFailure(program, status, "ended with exit status " + std::to_string(status));
}

// The status appears twice, as the value of retval and as the errno code, and the caller's meaning
// must lack the full stop added here. For "./grab" and status 3, ExitStatusFailure() makes the
// last line "./grab ended with exit status 3."
std::string StatusFailure(const std::string &program, int status, const std::string &meaning) {
  const std::string code = std::to_string(status);
  return Equality("0", "retval", code) + "\nError running " + program + " (errno code: " + code +
         ").\n" + program + " " + meaning + ".";
}

std::string StartFailure(const std::string &program, const std::string &reason,
                         const std::string &current_directory) {
  return NotEqual("nullptr", "c_output", "(nullptr) vs NULL") + "\nCould not start " + program +
         ": " + reason + " (current directory: " + current_directory + ").";
}

// at() throws std::out_of_range for a number that is not in the map, so a scenario that expects
// another signal needs an entry here first.
std::string SignalText(int signal_number) {
  static const std::map<int, std::string> kNames = {{1, "SIGHUP"},   {2, "SIGINT"},
                                                    {3, "SIGQUIT"},  {9, "SIGKILL"},
                                                    {11, "SIGSEGV"}, {15, "SIGTERM"}};
  return "signal " + std::to_string(signal_number) + " (" + kNames.at(signal_number) + ")";
}

std::string Interruption(int signal_number) {
  return "The run was interrupted by " + SignalText(signal_number);
}

std::string PairInUse(const Units &units, int holder, const std::string &lock_file) {
  return "Value of: lock.held\n  Actual: false\nExpected: true\nBoard pair TVG (type 169) unit " +
         units.tvg + " and R7 (type 163) unit " + units.r7 + " is in use by another run (pid " +
         std::to_string(holder) + "; lock file " + lock_file + ").";
}

std::string LogWriteFailure(const std::string &log_path) {
  return Explicit("Could not write the run log " + log_path + ": No space left on device.");
}

// The statement must be spelled as in the program's assertion, since googletest prints the source
// text of the expression; -1 is the value it is expected to have had.
std::string MissingFile(const std::string &statement, const std::string &path) {
  return Equality("0", statement, "-1") + "\nFile " + path + " does not exist!";
}

std::string RunGrabTestFailure(const Camera &camera) {
  return NoNewFatalFailure("RunGrabTest(" + camera.name + ")");
}

}  // namespace e2e
