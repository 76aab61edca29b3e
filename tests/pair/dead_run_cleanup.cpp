/*
 * Stops the processes and removes the temporary directories that dead runs left behind, working
 * from the records of those runs. A record that is not empty, is trusted, can be parsed and is not
 * of a live run gets its own RecordCleanUp. That gathers candidate processes, judges each by start
 * time, mark and owner, stops the proven ones that are not daemons, and then turns to the
 * directory. What happened to each record adds up in one shared DeadRunCleanUp.
 */
#include "pair/dead_run_cleanup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "pair/run_record.h"
#include "process/proc_stat.h"
#include "process/session_processes.h"

namespace {

const char kDeadRun[] = "a run that ended without cleaning up";

// A process the record's run may have left, and what proves it.
struct Candidate {
  // How the candidate was found. Only kStartedByAMarkedOne may carry no mark at all, since the
  // mark of the process above it vouches for it.
  enum class Source { kRecorded, kMarked, kStartedByAMarkedOne };
  ProcStat stat;
  ProcessMark mark;
  Source source;
  // Lets JudgeCandidates run twice without reporting or queueing a candidate a second time.
  bool judged = false;
};

// This process and the ones above it: whatever a record says, never the
// dead run's.
std::set<pid_t> ThisRunAndItsAncestors() {
  std::set<pid_t> line;
  // The insert fails for a pid seen before, which ends the walk if the parents ever form a loop;
  // an unreadable stat gives 0 and ends it too.
  for (pid_t pid = getpid(); pid > 0 && line.insert(pid).second;) {
    const std::optional<ProcStat> stat = ReadProcStat(pid);
    pid = stat ? stat->parent : 0;
  }
  // Added by hand in case the walk broke off before it reached pid 1.
  line.insert(1);
  return line;
}

class RecordCleanUp {
 public:
  RecordCleanUp(const FoundRecord &found, const RunRecord &record, const DirectoryChecks &checks,
                DeadRunCleanUp &result)
      : found_(found), record_(record), checks_(checks), result_(result) {}

  void Run() {
    // A pid and its start ticks identify a process only within one boot. After a reboot nothing of
    // the run can still be alive, so only its directory is left to deal with.
    const bool same_boot = record_.run.boot_id == BootId();
    if (same_boot) {
      FindRecordedChildren();
      FindMarkedProcesses();
      const std::vector<pid_t> proven = JudgeCandidates();
      // Needs the first judgement, because only proven processes may vouch for others. The second
      // judgement then looks at the newcomers alone and queues them itself, so its return value is
      // not used.
      AddWhatTheyStarted(proven);
      JudgeCandidates();
      Stop();
    }
    // Follows Stop(), so the run's processes are dealt with before their directory is.
    if (Ours() && record_.temp_dir) {
      RemoveDirectory(*record_.temp_dir);
    }
  }

 private:
  // False even for root when the record is another user's: root may then read the marks, but it
  // only reports the processes and leaves the directory.
  bool Ours() const { return found_.owner == geteuid(); }

  std::string Named(pid_t pid) const {
    return "process " + std::to_string(pid) + " (" + CommandLineOf(pid) + ")";
  }

  void Refuse(pid_t pid, const std::string &why) {
    result_.lines.push_back("Left alone " + Named(pid) + ", named by the record " + found_.path +
                            ": " + why + ".");
    // Takes the pid whatever the outcome: refused, daemon, stopped and not stopped all end up in
    // this list.
    result_.named.push_back(pid);
  }

  void FindRecordedChildren() {
    for (const StartedChild &child : record_.children) {
      const std::optional<ProcStat> stat = ReadProcStat(child.process.pid);
      if (!stat || stat->zombie) {
        continue;
      }
      // Pids are reused. If the record says pid 4000 with start ticks 500 and pid 4000 now has
      // 900, the recorded child is gone and this is a stranger.
      if (stat->start_ticks != child.process.start_ticks) {
        Refuse(child.process.pid, "it started at another time, so it is another process");
        continue;
      }
      candidates_[child.process.pid] = {*stat, MarkOf(child.process.pid),
                                        Candidate::Source::kRecorded};
    }
  }

  // Marks can be read only of one's own processes (root: of all).
  void FindMarkedProcesses() {
    if (!Ours() && geteuid() != 0) {
      return;
    }
    const std::string run = record_.run.Text();
    for (pid_t pid : AllProcesses()) {
      if (candidates_.count(pid) != 0) {
        continue;
      }
      const ProcessMark mark = MarkOf(pid);
      const std::optional<ProcStat> stat = ReadProcStat(pid);
      if (mark.state == ProcessMark::State::kFound && mark.run == run && stat && !stat->zombie) {
        candidates_[pid] = {*stat, mark, Candidate::Source::kMarked};
      }
    }
  }

  // What a process proven by its mark started is its own, whatever its
  // environment says.
  void AddWhatTheyStarted(const std::vector<pid_t> &proven) {
    for (pid_t root : proven) {
      // A recorded child with an unreadable mark can be proven when the record is another user's,
      // but that is too little to claim its subtree.
      if (candidates_.at(root).mark.state != ProcessMark::State::kFound) {
        continue;
      }
      for (pid_t pid : SubtreeOf(root)) {
        const std::optional<ProcStat> stat = ReadProcStat(pid);
        // A process already refused is still in candidates_, so it keeps its verdict even when it
        // turns up below a proven one.
        if (candidates_.count(pid) == 0 && stat && !stat->zombie) {
          candidates_[pid] = {*stat, MarkOf(pid), Candidate::Source::kStartedByAMarkedOne};
        }
      }
    }
  }

  // Matches a child recorded as player by its pid, or by its number in a mark, which also covers
  // what it started. IsDaemon is false for these, so leaving the session does not spare them.
  bool IsPlayerFamily(const Candidate &candidate) const {
    return std::any_of(
        record_.children.begin(), record_.children.end(), [&](const StartedChild &child) {
          return child.player && (child.process.pid == candidate.stat.pid ||
                                  (candidate.mark.state == ProcessMark::State::kFound &&
                                   candidate.mark.child == child.number));
        });
  }

  // A tool's process that left the run's session, with nothing of the run's
  // session above it: a daemon, which a live run would have left running too.
  bool IsDaemon(const Candidate &candidate) const {
    if (IsPlayerFamily(candidate)) {
      return false;
    }
    std::set<pid_t> seen;
    // Climbs from parent to parent, but only through candidates. Say the run's session is 10: a
    // candidate in session 50 whose parent is a candidate in session 10 is no daemon; if that
    // parent is not a candidate, the climb ends and it is one.
    for (const Candidate *at = &candidate; at != nullptr && seen.insert(at->stat.pid).second;) {
      if (at->stat.session == record_.run.session) {
        return false;
      }
      const auto parent = candidates_.find(at->stat.parent);
      at = parent == candidates_.end() ? nullptr : &parent->second;
    }
    return true;
  }

  // Gives the first reason found against the candidate, or an empty string when it is proven to be
  // the run's.
  std::string Disproof(const Candidate &candidate) const {
    using State = ProcessMark::State;
    // With a run started at tick 1000, a candidate from tick 999 is refused and one from tick 1000
    // passes.
    if (candidate.stat.start_ticks < record_.run.process.start_ticks) {
      return "it started before that run";
    }
    if (ancestors_.count(candidate.stat.pid) != 0) {
      return "it is an ancestor of this run";
    }
    if (candidate.mark.state == State::kFound && candidate.mark.run != record_.run.Text()) {
      return "it carries the mark of another run";
    }
    if (candidate.mark.state == State::kNone &&
        candidate.source != Candidate::Source::kStartedByAMarkedOne) {
      return "it does not carry that run's mark";
    }
    const std::optional<uid_t> owner = OwnerOf(candidate.stat.pid);
    if (owner && *owner != found_.owner) {
      return "it is " + UserName(*owner) + "'s, and the record is " + UserName(found_.owner) + "'s";
    }
    // A process is stopped only on the proof of its mark, or of its parent's.
    if (Ours() && candidate.mark.state == State::kUnreadable) {
      // Under another user's record an unreadable mark is let through, because JudgeCandidates
      // then only reports the process and never queues it.
      return "its mark cannot be read";
    }
    return "";
  }

  // Judges the candidates not judged yet; returns the proven ones.
  std::vector<pid_t> JudgeCandidates() {
    std::vector<pid_t> proven;
    for (auto &[pid, candidate] : candidates_) {
      if (candidate.judged) {
        continue;
      }
      candidate.judged = true;
      const std::string disproof = Disproof(candidate);
      if (!disproof.empty()) {
        Refuse(pid, disproof);
        continue;
      }
      // Daemons count as proven too, so what they started is gathered as well.
      proven.push_back(pid);
      if (IsDaemon(candidate)) {
        result_.lines.push_back("Left alone process " + std::to_string(pid) + ", a daemon that " +
                                kDeadRun + " started: " + CommandLineOf(pid));
        result_.named.push_back(pid);
      } else if (Ours()) {
        // The command line is read now because it is gone once the process has ended, and Stop()
        // reports it afterwards.
        to_stop_.push_back({{pid, candidate.stat.start_ticks}, CommandLineOf(pid)});
      } else {
        NotStopped(pid, "it is " + UserName(found_.owner) + "'s, not this user's (" +
                            UserName(geteuid()) + ")");
      }
    }
    return proven;
  }

  void NotStopped(pid_t pid, const std::string &why) {
    result_.not_stopped.push_back("process " + std::to_string(pid) + " (" + CommandLineOf(pid) +
                                  "): " + why);
    result_.named.push_back(pid);
  }

  void Stop() {
    const IdentifiedStop stop = StopIdentifiedProcesses(to_stop_);
    for (const IdentifiedProcess &process : stop.stopped) {
      result_.lines.push_back("Stopped process " + std::to_string(process.identity.pid) +
                              " left on the board pair by " + kDeadRun + ": " +
                              process.command_line);
      result_.named.push_back(process.identity.pid);
    }
    for (const UnstoppedProcess &process : stop.unstopped) {
      NotStopped(process.process.identity.pid, std::strerror(process.error));
    }
  }

  void RemoveDirectory(const RecordedDirectory &directory) {
    // An outcome other than the three below adds no line.
    const DirectoryRemoval removal = RemoveDeadRunDirectory(directory, checks_);
    using Outcome = DirectoryRemoval::Outcome;
    if (removal.outcome == Outcome::kRemoved) {
      result_.lines.push_back("Removed the temporary directory " + directory.path + " left by " +
                              kDeadRun + ".");
    } else if (removal.outcome == Outcome::kRefused) {
      result_.lines.push_back("Did not remove the temporary directory " + directory.path +
                              ", named by the record " + found_.path + ": " + removal.refusal +
                              ".");
    } else if (removal.outcome == Outcome::kPartly) {
      std::string left;
      for (const std::string &entry : removal.left) {
        left += (left.empty() ? "" : ", ") + entry;
      }
      result_.lines.push_back("Removed only part of the temporary directory " + directory.path +
                              " left by " + kDeadRun + "; left: " + left + ".");
    }
  }

  // These four are references, so the object must not outlive what it was built from;
  // CleanUpAfterDeadRuns uses a temporary for each record and calls Run() once.
  const FoundRecord &found_;
  const RunRecord &record_;
  const DirectoryChecks &checks_;
  DeadRunCleanUp &result_;
  std::map<pid_t, Candidate> candidates_;
  std::vector<IdentifiedProcess> to_stop_;
  const std::set<pid_t> ancestors_ = ThisRunAndItsAncestors();
};

std::string NothingDone(const FoundRecord &found, const std::string &why) {
  return "The record " + found.path + " " + why + ": nothing it names was stopped or removed.";
}

}  // namespace

std::vector<std::pair<std::string, pid_t>> LiveRunsDirectories(
    const std::vector<FoundRecord> &records) {
  std::vector<std::pair<std::string, pid_t>> directories;
  for (const FoundRecord &found : records) {
    const std::optional<RunRecord> record = ParseRunRecord(found.text);
    // Records that are distrusted or cannot be parsed are passed over in silence here, while
    // CleanUpAfterDeadRuns reports them.
    if (found.distrust.empty() && record && record->temp_dir && RecordsALiveRun(*record)) {
      directories.emplace_back(record->temp_dir->path, record->run.process.pid);
    }
  }
  return directories;
}

DeadRunCleanUp CleanUpAfterDeadRuns(const std::vector<FoundRecord> &records,
                                    const DirectoryChecks &checks) {
  DeadRunCleanUp result;
  for (const FoundRecord &found : records) {
    // Tested before the distrust, so an empty record gives no line even when it is distrusted.
    if (found.text.empty()) {
      continue;  // a run that ended cleanly
    }
    if (!found.distrust.empty()) {
      result.lines.push_back(NothingDone(found, "is not trusted: " + found.distrust));
      continue;
    }
    const std::optional<RunRecord> record = ParseRunRecord(found.text);
    if (!record) {
      result.lines.push_back(NothingDone(found, "could not be read"));
    } else if (RecordsALiveRun(*record)) {
      result.lines.push_back(NothingDone(found, "is of a run that is still running (pid " +
                                                    std::to_string(record->run.process.pid) + ")"));
    } else {
      RecordCleanUp(found, *record, checks, result).Run();
    }
  }
  return result;
}
