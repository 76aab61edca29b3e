// Starting a program: finding it, failing to, and what a handle that never
// started answers.
#include <gtest/gtest.h>
#include <reproc/run.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "child_program.h"
#include "parent_state.h"

namespace reproc_test {
namespace {

// A file that exists but may not be executed.
class NotExecutable {
 public:
  // The process id in the name keeps test processes running at the same time from sharing, or
  // removing, each other's file.
  NotExecutable()
      : path_(testing::TempDir() + "reproc_not_executable_" + std::to_string(getpid())) {
    std::FILE *file = std::fopen(path_.c_str(), "w");
    std::fputs("#!/bin/sh\nexit 0\n", file);
    std::fclose(file);
    // Set explicitly so that the umask has no say: 0644 has no execute bit for anyone, which makes
    // exec fail with EACCES even for root.
    chmod(path_.c_str(), 0644);
  }
  ~NotExecutable() { std::remove(path_.c_str()); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

TEST(Start, BareNameIsSearchedOnPath) {
  // A name without a slash is looked up through PATH. Status 4 can be confused neither with
  // success, 0, nor with reproc's errors, which are negative.
  const CommandLine shell({"sh", "-c", "exit 4"});
  EXPECT_EQ(reproc_run_ex(shell.argv(), PipedOptions(), REPROC_SINK_NULL, REPROC_SINK_NULL), 4);
}

TEST(Start, ProgramIsNotRunThroughAShell) {
  // A shell would expand the variable, split the command at the semicolon and run x. Getting the
  // same characters back shows that the argument reached the child untouched.
  const RunResult result = RunCaptured(Child({"out", "$HOME;`x`*"}), PipedOptions());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "$HOME;`x`*");
}

struct FailureCase : NamedCase {
  std::vector<std::string> argv;
  // A positive errno value; the test negates it, so ENOENT here means that reproc_start must
  // return -ENOENT.
  int error;
};

class StartFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StartFailure, IsReturnedByStartAndLeavesTheHandleNotStarted) {
  // Taken before the handle exists, so whatever creating or starting it opens and leaves open
  // shows up as a difference.
  const std::set<int> before = OpenDescriptors();
  Handle process = NewHandle();
  const CommandLine command(GetParam().argv);
  EXPECT_EQ(reproc_start(process.get(), command.argv(), PipedOptions()), -GetParam().error);
  // The handle is still alive here, so the failed start itself must have closed its descriptors;
  // destroying the handle later would be too late.
  EXPECT_EQ(OpenDescriptors(), before) << "a descriptor was left open";
  EXPECT_EQ(reproc_terminate(process.get()), REPROC_EINVAL);
  EXPECT_EQ(reproc_kill(process.get()), REPROC_EINVAL);
  EXPECT_EQ(reproc_wait(process.get(), 0), REPROC_EINVAL);
  // With no child to wait for, even an infinite wait has to return at once with the error.
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_EINVAL);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailure,
    testing::Values(FailureCase{{"missing_path"}, {"/nonexistent/program"}, ENOENT},
                    FailureCase{{"missing_bare_name"}, {"reproc-test-no-such-program"}, ENOENT}),
    CaseName());

TEST(Start, NonExecutableFileIsEacces) {
  const NotExecutable file;
  Handle process = NewHandle();
  const CommandLine command({file.path()});
  EXPECT_EQ(reproc_start(process.get(), command.argv(), PipedOptions()), -EACCES);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_EINVAL);
}

TEST(Start, NewHandleIsNotStarted) {
  Handle process = NewHandle();
  EXPECT_EQ(reproc_terminate(process.get()), REPROC_EINVAL);
  EXPECT_EQ(reproc_kill(process.get()), REPROC_EINVAL);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_EINVAL);
  // Destroying null is accepted and gives null back, as destroying a real handle does.
  EXPECT_EQ(reproc_destroy(nullptr), nullptr);
}

TEST(Start, PidIsTheChildsOwn) {
  Handle process = Started(Child({"pid"}), PipedOptions());
  // Reads until the child's output ends, so the number is complete, with its newline, before it is
  // compared.
  const std::string printed = ReadToEnd(process.get(), REPROC_STREAM_OUT);
  EXPECT_EQ(printed, std::to_string(reproc_pid(process.get())) + "\n");
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

TEST(Start, WorkingDirectoryIsTheChildsCurrentDirectory) {
  char resolved[PATH_MAX];
  // The system reports a current directory without symbolic links or a trailing slash, so the
  // expected path is resolved first: "/tmp/" becomes "/tmp".
  ASSERT_NE(realpath(testing::TempDir().c_str(), resolved), nullptr);
  reproc_options options = PipedOptions();
  options.working_directory = resolved;
  EXPECT_EQ(RunCaptured(Child({"cwd"}), options).output, std::string(resolved) + "\n");
}

struct EnvironmentCase : NamedCase {
  REPROC_ENV behavior;
  const char *extra;
  std::string printed;  // REPROC_TEST_INHERITED, then REPROC_TEST_EXTRA
};

// The variable's fixture already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second testing::Test base.
class Environment : public InheritedVariable,
                    public testing::WithParamInterface<EnvironmentCase> {};

// Which of two entries of the same name wins is left open by reproc: ours
// lets the extra one replace the inherited one, reproc 14.2.5 appends it.
TEST_P(Environment, IsOursOrEmptyWithExtraOnTop) {
  EXPECT_EQ(ChildEnvironment(GetParam().behavior, GetParam().extra), GetParam().printed);
}

// The inherited variable is set in both cases, so "(unset)" in the second comes from
// REPROC_ENV_EMPTY and not from a parent that lacked it.
INSTANTIATE_TEST_SUITE_P(Behaviors, Environment,
                         testing::Values(EnvironmentCase{{"extend_adds_extra"},
                                                         REPROC_ENV_EXTEND,
                                                         "REPROC_TEST_EXTRA=extra",
                                                         "inherited\nextra\n"},
                                         EnvironmentCase{{"empty_has_only_extra"},
                                                         REPROC_ENV_EMPTY,
                                                         "REPROC_TEST_EXTRA=extra",
                                                         "(unset)\nextra\n"}),
                         CaseName());

}  // namespace
}  // namespace reproc_test
