/*
 * Turns a RunRecord into lines of text and back, and tells whether the run it names is still
 * alive. FormatRunRecord and ParseRunRecord must agree on the header, the item words and the order
 * of fields, so a change to one needs the same change in the other. Parsing checks the header,
 * then hands the lines up to "end" to ParseItem, which picks a parser by the first word. One bad
 * line rejects the whole text, so a caller gets a full record or nothing.
 */
#include "pair/run_record.h"

#include <sstream>

namespace {

const char kHeader[] = "integ_test_zutvg_to_zur7 run record 1";

// A pid of 0 or below is refused because kill and waitpid take such numbers for groups of
// processes, not for one process.
bool ParseRun(std::istringstream &fields, RunRecord &record) {
  RunIdentity &run = record.run;
  return static_cast<bool>(fields >> run.process.pid >> run.process.start_ticks >> run.boot_id >>
                           run.session) &&
         run.process.pid > 0;
}

// The child is appended after its fields have passed. "child 4321 998877 2 player" gives pid 4321,
// number 2 and player true; a role other than the two known words fails.
bool ParseChild(std::istringstream &fields, RunRecord &record) {
  StartedChild child;
  std::string role;
  if (!(fields >> child.process.pid >> child.process.start_ticks >> child.number >> role) ||
      child.process.pid <= 0 || (role != "tool" && role != "player")) {
    return false;
  }
  child.player = role == "player";
  record.children.push_back(child);
  return true;
}

// The path comes last and whole: it may hold blanks.
bool ParseTempDir(std::istringstream &fields, RunRecord &record) {
  RecordedDirectory directory;
  // get() takes exactly the one blank that FormatRunRecord writes before the path, so a blank that
  // begins the path itself stays part of it.
  if (!(fields >> directory.device >> directory.inode) || fields.get() != ' ') {
    return false;
  }
  std::getline(fields, directory.path);
  record.temp_dir = directory;
  return !directory.path.empty();
}

// The "run" line must come before the others, and "run" and "temp" may each appear once. A
// repeated, early, unknown or empty item falls through to false.
bool ParseItem(const std::string &line, RunRecord &record, bool &has_run) {
  std::istringstream fields(line);
  std::string item;
  fields >> item;
  if (item == "run" && !has_run) {
    has_run = true;
    return ParseRun(fields, record);
  }
  if (item == "child" && has_run) {
    return ParseChild(fields, record);
  }
  if (item == "temp" && has_run && !record.temp_dir) {
    return ParseTempDir(fields, record);
  }
  return false;
}

}  // namespace

std::string FormatRunRecord(const RunRecord &record) {
  std::ostringstream text;
  const RunIdentity &run = record.run;
  text << kHeader << "\nrun " << run.process.pid << " " << run.process.start_ticks << " "
       << run.boot_id << " " << run.session << "\n";
  for (const StartedChild &child : record.children) {
    text << "child " << child.process.pid << " " << child.process.start_ticks << " " << child.number
         << " " << (child.player ? "player" : "tool") << "\n";
  }
  if (record.temp_dir) {
    text << "temp " << record.temp_dir->device << " " << record.temp_dir->inode << " "
         << record.temp_dir->path << "\n";
  }
  text << "end\n";
  return text.str();
}

std::optional<RunRecord> ParseRunRecord(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    return std::nullopt;
  }
  RunRecord record;
  bool has_run = false;
  while (std::getline(lines, line)) {
    if (line == "end") {
      // What follows "end" is not read, so the rest of a longer, older record does no harm here.
      return has_run ? std::optional<RunRecord>(record) : std::nullopt;
    }
    if (!ParseItem(line, record, has_run)) {
      return std::nullopt;
    }
  }
  // The lines ran out before "end": the text was cut short, even if each item in it was good.
  return std::nullopt;
}

// Start ticks count from boot, so after a restart another process could match both pid and ticks;
// the boot id rules that out.
bool RecordsALiveRun(const RunRecord &record) {
  return record.run.boot_id == BootId() && StillRunning(record.run.process);
}
