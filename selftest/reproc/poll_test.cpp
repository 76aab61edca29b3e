// Waiting on several children at once with reproc_poll.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "child_program.h"

namespace reproc_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

reproc_options NonblockingPipes(int deadline_ms = 10000) {
  reproc_options options = PipedOptions(deadline_ms);
  options.nonblocking = true;
  // The sleeping children are not waited for at the end of a case.
  options.stop.first = {REPROC_STOP_KILL, REPROC_INFINITE};
  return options;
}

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

TEST(Poll, ReportsOnlyTheSourceWhoseStreamHasData) {
  Handle quiet = Started(Child({"sleep", "5000"}), NonblockingPipes());
  Handle talking = Started(Child({"err", "hello"}), NonblockingPipes());
  reproc_event_source sources[] = {{quiet.get(), REPROC_EVENT_OUT | REPROC_EVENT_ERR, 0},
                                   {talking.get(), REPROC_EVENT_ERR, 0}};

  ASSERT_EQ(reproc_poll(sources, 2, 5000), 1);
  EXPECT_EQ(sources[0].events, 0);
  EXPECT_EQ(sources[1].events, REPROC_EVENT_ERR);
}

TEST(Poll, TimeoutWithoutEventsIsZero) {
  Handle process = Started(Child({"sleep", "5000"}), NonblockingPipes());
  reproc_event_source source = {process.get(), REPROC_EVENT_OUT, 0};
  const auto start = steady_clock::now();
  EXPECT_EQ(reproc_poll(&source, 1, 100), 0);
  EXPECT_GE(Since(start), milliseconds(100));
  EXPECT_EQ(source.events, 0);
}

TEST(Poll, ExitIsAnEventAndLeavesTheChildToReap) {
  Handle process = Started(Child({"close-outputs", "exit", "4"}), NonblockingPipes());
  reproc_event_source source = {process.get(), REPROC_EVENT_EXIT, 0};
  ASSERT_EQ(reproc_poll(&source, 1, 5000), 1);
  EXPECT_EQ(source.events, REPROC_EVENT_EXIT);
  EXPECT_EQ(reproc_wait(process.get(), 0), 4);
}

TEST(Poll, PassedDeadlineIsReportedOnTheEarliestSource) {
  Handle later = Started(Child({"sleep", "5000"}), NonblockingPipes(5000));
  Handle sooner = Started(Child({"sleep", "5000"}), NonblockingPipes(50));
  reproc_event_source sources[] = {{later.get(), REPROC_EVENT_OUT, 0},
                                   {sooner.get(), REPROC_EVENT_OUT, 0}};
  ASSERT_EQ(reproc_poll(sources, 2, REPROC_INFINITE), 1);
  EXPECT_EQ(sources[0].events, 0);
  EXPECT_EQ(sources[1].events, REPROC_EVENT_DEADLINE);
}

// reproc 14.2.5 takes a source without a deadline listed after one with a
// deadline for the earliest, so the deadline goes unnoticed until the
// timeout, against its documentation; the system-reproc build expects that,
// so the defect stays in sight. (A deadline already passed when the poll
// begins is seen by both; the timed child starts last, just before it.)
TEST(Poll, DeadlineCountsBesideASourceWithoutOne) {
  Handle untimed = Started(Child({"sleep", "5000"}), NonblockingPipes(0));
  Handle timed = Started(Child({"sleep", "5000"}), NonblockingPipes(200));
  reproc_event_source sources[] = {{timed.get(), REPROC_EVENT_OUT, 0},
                                   {untimed.get(), REPROC_EVENT_OUT, 0}};
#ifdef REPROC_TEST_SYSTEM_LIBRARY
  EXPECT_EQ(reproc_poll(sources, 2, 1000), 0);
  EXPECT_EQ(sources[0].events, 0);
#else
  ASSERT_EQ(reproc_poll(sources, 2, 1000), 1);
  EXPECT_EQ(sources[0].events, REPROC_EVENT_DEADLINE);
#endif
  EXPECT_EQ(sources[1].events, 0);
}

TEST(Poll, NullSourcesArePassedOver) {
  Handle process = Started(Child({"out", "x"}), NonblockingPipes());
  reproc_event_source sources[] = {{nullptr, REPROC_EVENT_OUT, 0},
                                   {process.get(), REPROC_EVENT_OUT, 0}};
  ASSERT_EQ(reproc_poll(sources, 2, 5000), 1);
  EXPECT_EQ(sources[1].events, REPROC_EVENT_OUT);
}

TEST(Poll, NothingLeftToWaitForIsEpipe) {
  Handle process = Started(Child({}), NonblockingPipes());
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), "");
  reproc_event_source source = {process.get(), REPROC_EVENT_OUT | REPROC_EVENT_EXIT, 0};
  EXPECT_EQ(reproc_poll(&source, 1, 1000), REPROC_EPIPE);
}

void IgnoreSignal(int) {}

// A handler that only records its signal relies on the wait to end.
TEST(Poll, CaughtSignalEndsTheWait) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = IgnoreSignal;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  Handle process = Started(Child({"sleep", "5000"}), NonblockingPipes());
  std::thread sender([main = pthread_self()] {
    std::this_thread::sleep_for(milliseconds(50));
    pthread_kill(main, SIGUSR1);
  });
  reproc_event_source source = {process.get(), REPROC_EVENT_OUT, 0};
  const auto start = steady_clock::now();
  EXPECT_EQ(reproc_poll(&source, 1, 5000), -EINTR);
  EXPECT_LT(Since(start), milliseconds(4000));
  sender.join();
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace reproc_test
