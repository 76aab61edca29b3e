// Who is of the player's family, decided in process against a real player:
// what it starts, attached or detached, is its own (by the mark it hands
// down); what else runs beside it is not; a member that has ended drops out.
// The stop ends the whole family and names it.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base_test_support.h"
#include "child_subreaper.h"
#include "process/background_stream.h"
#include "process/session_processes.h"

namespace {

using testing::Contains;
using testing::Not;
using testing::UnorderedElementsAre;

class NullSink : public OutputSink {
 public:
  void Append(const char *, std::size_t) override {}
};

// The player leaves a helper in its session, another that detaches into a
// session of its own, then becomes a sleep itself.
const char kPlayer[] =
    "#!/bin/sh\n"
    "sleep 600 &\n"
    "setsid -f sleep 601 </dev/null >/dev/null 2>&1\n"
    "exec sleep 602\n";

pid_t SpawnDetached(const char *seconds) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  char sleep_name[] = "sleep";
  char *argv[] = {sleep_name, const_cast<char *>(seconds), nullptr};
  posix_spawnp(&pid, "sleep", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

pid_t RunningAs(const std::string &command_line) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    for (pid_t pid : LivingDescendantsWithDaemons()) {
      if (ArgumentsOf(pid) == command_line) {
        return pid;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

class PlayerFamily : public testing::Test {
 protected:
  PlayerFamily() : process_(reproc_new()) { WriteExecutable(scratch_.path() + "/player", kPlayer); }
  ~PlayerFamily() override { reproc_destroy(process_); }

  void Start() {
    const std::string player = scratch_.path() + "/player";
    const char *const cmd[] = {player.c_str(), nullptr};
    stream_.emplace(process_, cmd, out_, err_);
    attached_ = RunningAs("sleep 600");
    detached_ = RunningAs("sleep 601");
    player_ = RunningAs("sleep 602");
  }

  ChildSubreaper subreaper_;  // first: the detached helper comes to the test
  ScratchDirectory scratch_;
  NullSink out_;
  NullSink err_;
  reproc_t *process_;
  std::optional<BackgroundStream> stream_;
  pid_t attached_ = 0;
  pid_t detached_ = 0;
  pid_t player_ = 0;
};

TEST_F(PlayerFamily, HoldsWhatItStartedAttachedOrDetachedAndNothingElse) {
  const pid_t stranger = SpawnDetached("603");
  Start();
  ASSERT_NE(0, attached_);
  ASSERT_NE(0, detached_);
  ASSERT_EQ(player_, reproc_pid(process_));
  EXPECT_NE(getsid(0), getsid(detached_)) << "the helper did not detach";
  EXPECT_THAT(stream_->NoteFamily(), UnorderedElementsAre(attached_, detached_));
  EXPECT_THAT(stream_->NoteFamily(), Not(Contains(stranger)));
  stream_->Stop();
  KillAndReap(stranger);
}

TEST_F(PlayerFamily, DropsAMemberThatHasEnded) {
  Start();
  ASSERT_THAT(stream_->NoteFamily(), UnorderedElementsAre(attached_, detached_));
  kill(detached_, SIGKILL);
  for (int attempt = 0; attempt < 500 && stream_->NoteFamily().size() != 1; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_THAT(stream_->NoteFamily(), UnorderedElementsAre(attached_));
  stream_->Stop();
}

TEST_F(PlayerFamily, StopEndsTheWholeFamilyAndNamesIt) {
  Start();
  stream_->Stop();
  std::vector<pid_t> named;
  for (const StoppedProcess &process : stream_->leftovers()) {
    named.push_back(process.pid);
  }
  EXPECT_THAT(named, UnorderedElementsAre(attached_, detached_));
  EXPECT_THAT(subreaper_.LivingChildren(), testing::IsEmpty());
}

}  // namespace
