// Rules of our own library that reproc 14.2.5 does not share: what it
// refuses rather than half does, that a child gets no descriptor beyond its
// standard streams, that an extra environment entry replaces an inherited
// one, that a write never raises SIGPIPE, that a wait ignores grandchildren,
// and that destroying a handle never leaves its child running.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>

#include "child_program.h"
#include "parent_state.h"

namespace reproc_test {
namespace {

TEST(OwnStart, SuccessIsPositive) {
  Handle process = NewHandle();
  EXPECT_GT(reproc_start(process.get(), Child({}).argv(), PipedOptions()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

struct RefusedCase : NamedCase {
  std::function<void(reproc_options &)> configure;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, IsEinvalAndLeavesNothingBehind) {
  const std::set<int> before = OpenDescriptors();
  reproc_options options = PipedOptions();
  GetParam().configure(options);
  Handle process = NewHandle();
  EXPECT_EQ(reproc_start(process.get(), Child({}).argv(), options), REPROC_EINVAL);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_EINVAL);
  EXPECT_EQ(OpenDescriptors(), before);
}

const uint8_t kInput[] = {'x'};

INSTANTIATE_TEST_SUITE_P(
    Options, Refused,
    testing::Values(
        RefusedCase{{"fork"}, [](reproc_options &o) { o.fork = true; }},
        RefusedCase{{"file_type"},
                    [](reproc_options &o) { o.redirect.out.type = REPROC_REDIRECT_FILE; }},
        RefusedCase{{"path_type"},
                    [](reproc_options &o) { o.redirect.in.type = REPROC_REDIRECT_PATH; }},
        RefusedCase{{"handle_type"},
                    [](reproc_options &o) { o.redirect.err.type = REPROC_REDIRECT_HANDLE; }},
        RefusedCase{{"handle_given"}, [](reproc_options &o) { o.redirect.out.handle = 5; }},
        RefusedCase{{"stream_file_given"}, [](reproc_options &o) { o.redirect.err.file = stderr; }},
        RefusedCase{{"stream_path_given"},
                    [](reproc_options &o) { o.redirect.out.path = "/dev/null"; }},
        RefusedCase{{"global_file"}, [](reproc_options &o) { o.redirect.file = stderr; }},
        RefusedCase{{"global_path"}, [](reproc_options &o) { o.redirect.path = "/dev/null"; }},
        RefusedCase{{"parent_and_discard"},
                    [](reproc_options &o) {
                      o = reproc_options{};
                      o.redirect.parent = true;
                      o.redirect.discard = true;
                    }},
        RefusedCase{{"parent_with_a_stream_type"},
                    [](reproc_options &o) { o.redirect.parent = true; }},
        RefusedCase{{"stdout_for_out"},
                    [](reproc_options &o) { o.redirect.out.type = REPROC_REDIRECT_STDOUT; }},
        RefusedCase{{"input_without_a_pipe"},
                    [](reproc_options &o) {
                      o.redirect.in.type = REPROC_REDIRECT_DISCARD;
                      o.input.data = kInput;
                      o.input.size = sizeof kInput;
                    }},
        RefusedCase{{"input_size_without_data"}, [](reproc_options &o) { o.input.size = 1; }},
        RefusedCase{{"negative_deadline"}, [](reproc_options &o) { o.deadline = -5; }},
        RefusedCase{{"negative_stop_timeout"},
                    [](reproc_options &o) {
                      o.stop.first = {REPROC_STOP_WAIT, -7};
                    }}),
    CaseName());

class OwnStrayDescriptors : public StrayDescriptors {};

TEST_F(OwnStrayDescriptors, ChildHasOnlyItsStandardStreams) {
  EXPECT_EQ(ChildDescriptors(), (std::set<int>{0, 1, 2}));
}

class OwnEnvironment : public InheritedVariable {};

TEST_F(OwnEnvironment, ExtraEntryReplacesTheInheritedOne) {
  EXPECT_EQ(ChildEnvironment(REPROC_ENV_EXTEND, "REPROC_TEST_INHERITED=replaced"),
            "replaced\n(unset)\n");
}

// With SIGPIPE at its default the write would end this test program.
TEST(OwnWrite, ToAChildThatClosedItsInputIsEpipeWithoutIgnoringSigpipe) {
  EXPECT_EQ(WriteToAChildThatClosedItsInput(), REPROC_EPIPE);
}

TEST(OwnWait, EndsWithTheChildNotWithAGrandchildHoldingItsOutput) {
  reproc_options options = PipedOptions();
  options.nonblocking = true;
  Handle process = Started(Child({"orphan", "5000"}), options);
  EXPECT_EQ(reproc_wait(process.get(), 2000), 0);
  const std::string grandchild = ReadUntil(process.get(), REPROC_STREAM_OUT, "\n");
  uint8_t byte;
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, &byte, 1), REPROC_EWOULDBLOCK)
      << "the grandchild still holds the pipe open";
  ASSERT_FALSE(grandchild.empty());
  kill(std::stoi(grandchild), SIGKILL);
}

TEST(OwnDestroy, KillsAChildThatOutlivesItsStopActions) {
  reproc_options options = PipedOptions();
  options.stop.first = {REPROC_STOP_WAIT, 50};
  Handle process = Started(Child({"pid", "sleep", "5000"}), options);
  const std::string pid = ReadUntil(process.get(), REPROC_STREAM_OUT, "\n");
  reproc_destroy(process.release());
  EXPECT_TRUE(IsReaped(std::stoi(pid)));
}

}  // namespace
}  // namespace reproc_test
