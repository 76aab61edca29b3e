// Draining both output streams into sinks, and the string sink itself.
#include <gtest/gtest.h>
#include <reproc/run.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_program.h"

namespace reproc_test {
namespace {

// Records every sink call and what each stream delivered.
struct Recorder {
  struct Call {
    REPROC_STREAM stream;
    size_t size;
  };
  std::vector<Call> calls;
  // Indexed by the REPROC_STREAM value itself, so it needs a slot for in as well as for out and
  // err.
  std::string data[3];
  // What Record returns for a call that carries bytes; 0 lets the drain go on.
  int result_on_data = 0;

  // Called from C (the drain): nothing may unwind through it.
  static int Record(REPROC_STREAM stream, const uint8_t *buffer, size_t size,
                    void *context) noexcept {
    auto *self = static_cast<Recorder *>(context);
    self->calls.push_back({stream, size});
    self->data[stream].append(reinterpret_cast<const char *>(buffer), size);
    // An empty call returns 0 whatever result_on_data says. Otherwise a nonzero value would end
    // the drain at its opening empty call, before any output had been recorded.
    return size > 0 ? self->result_on_data : 0;
  }
  // The sink carries a bare pointer to this recorder, which therefore has to stay in place until
  // the drain has returned.
  reproc_sink Sink() { return {&Recorder::Record, this}; }
};

// Builds the text that the child's flood steps write, so that a whole stream can be compared at
// once. The letter depends on the position modulo 26: Alphabet(28) is "a" to "z" followed by "ab".
std::string Alphabet(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + i % 26);
  }
  return text;
}

TEST(Drain, BothStreamsLandInOneStringInTheOrderRead) {
  // The two streams are separate pipes with no common order. The 50 ms pauses give the parent time
  // to read each letter before the next is written; without them "A" and "C" could be read
  // together and give "ACB".
  const RunResult result = RunCaptured(
      Child({"out", "A", "sleep", "50", "err", "B", "sleep", "50", "out", "C"}), PipedOptions());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "ABC");
}

TEST(Drain, OneSinkForBothStreamsIsFirstCalledTwiceEmptyOnStreamIn) {
  Recorder recorder;
  Handle process = Started(Child({"out", "x", "err", "y"}), PipedOptions());
  // The same recorder serves as both sinks, so the opening call made for each sink shows up twice
  // in one list.
  ASSERT_EQ(reproc_drain(process.get(), recorder.Sink(), recorder.Sink()), 0);
  // Has to stop the test on failure, because the loop below indexes the first two calls.
  ASSERT_GE(recorder.calls.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(recorder.calls[i].stream, REPROC_STREAM_IN);
    EXPECT_EQ(recorder.calls[i].size, 0u);
  }
  EXPECT_EQ(recorder.data[REPROC_STREAM_OUT], "x");
  EXPECT_EQ(recorder.data[REPROC_STREAM_ERR], "y");
}

TEST(Drain, EveryChunkHasDataAndEachStreamEndsWithOneEmptyCall) {
  Recorder out;
  Recorder err;
  Handle process = Started(Child({"flood-out", "20000", "flood-err", "10000"}), PipedOptions());
  ASSERT_EQ(reproc_drain(process.get(), out.Sink(), err.Sink()), 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of letters.
  EXPECT_TRUE(out.data[REPROC_STREAM_OUT] == Alphabet(20000));
  EXPECT_TRUE(err.data[REPROC_STREAM_ERR] == Alphabet(10000));
  for (Recorder *recorder : {&out, &err}) {
    // Three is the least possible: the opening empty call, one chunk of data and the closing empty
    // call. It also keeps front() and back() valid.
    ASSERT_GE(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls.front().stream, REPROC_STREAM_IN);
    EXPECT_EQ(recorder->calls.front().size, 0u);
    EXPECT_EQ(recorder->calls.back().size, 0u) << "no call for the closed stream";
    // Starts after the opening call and stops before the closing one; with four calls it checks
    // indexes 1 and 2.
    for (size_t i = 1; i + 1 < recorder->calls.size(); ++i) {
      EXPECT_GT(recorder->calls[i].size, 0u) << "empty call before the end";
    }
  }
}

TEST(Drain, SinkResultEndsTheDrainAndIsReturned) {
  Recorder recorder;
  recorder.result_on_data = 7;
  // The 100 ms pause keeps "y" out of the chunk that delivers "x". The sink answers that chunk
  // with 7, so the drain is over before "y" can be recorded.
  Handle process = Started(Child({"out", "x", "sleep", "100", "out", "y"}), PipedOptions(2000));
  EXPECT_EQ(reproc_drain(process.get(), recorder.Sink(), recorder.Sink()), 7);
  EXPECT_EQ(recorder.data[REPROC_STREAM_OUT], "x");
}

TEST(Drain, LargeStandardErrorBeforeStandardOutputDoesNotDeadlock) {
  const RunResult result =
      RunCaptured(Child({"flood-err", "200000", "out", "end"}), PipedOptions());
  EXPECT_EQ(result.status, 0);
  // The last standard error chunks may still wait in their pipe when "end"
  // arrives, so only the content of each stream is fixed, not their order.
  std::string errors = result.output;
  // The search cannot hit the flood by accident: in the alphabet "e" is followed by "f", so "end"
  // occurs just once. Cutting out its three letters joins the flood again.
  const size_t end = errors.find("end");
  ASSERT_NE(end, std::string::npos);
  errors.erase(end, 3);
  EXPECT_TRUE(errors == Alphabet(200000));
}

TEST(Drain, DiscardAndNullSinksStillReadToTheEnd) {
  // Both floods exceed the default pipe capacity, so the child can reach its exit with 0 only if
  // both pipes are really emptied, even though the data is thrown away.
  const CommandLine command = Child({"flood-out", "300000", "flood-err", "300000"});
  const reproc_sink discard = reproc_sink_discard();
  EXPECT_EQ(reproc_run_ex(command.argv(), PipedOptions(), discard, discard), 0);
  EXPECT_EQ(reproc_run_ex(command.argv(), PipedOptions(), REPROC_SINK_NULL, REPROC_SINK_NULL), 0);
}

TEST(SinkString, ExistsAsEmptyTextEvenWithoutOutput) {
  char *output = nullptr;
  const reproc_sink sink = reproc_sink_string(&output);
  // Without steps the child writes nothing, so the string can only come from sink calls of size 0.
  // The temporary command line lives until the end of the full expression, which keeps argv valid
  // during the run.
  EXPECT_EQ(reproc_run_ex(Child({}).argv(), PipedOptions(), sink, sink), 0);
  ASSERT_NE(output, nullptr);
  EXPECT_STREQ(output, "");
  EXPECT_EQ(reproc_free(output), nullptr);
}

TEST(SinkString, StaysUnsetWhenTheProgramCannotStart) {
  char *output = nullptr;
  const reproc_sink sink = reproc_sink_string(&output);
  const CommandLine missing({"/nonexistent/program"});
  // The start fails before there is anything to drain, so the sink does not allocate and the
  // pointer keeps its null.
  EXPECT_LT(reproc_run_ex(missing.argv(), PipedOptions(), sink, sink), 0);
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(reproc_free(nullptr), nullptr);
}

// The string may already hold text, in a block from malloc; the result is
// again such a block, which free() releases as well as reproc_free.
TEST(SinkString, AppendsToAnExistingHeapString) {
  // Exactly enough for "before:", seven characters and the terminating NUL, so appending anything
  // needs a larger block.
  char *output = static_cast<char *>(std::malloc(8));
  ASSERT_NE(output, nullptr);
  std::strcpy(output, "before:");
  const reproc_sink sink = reproc_sink_string(&output);
  EXPECT_EQ(reproc_run_ex(Child({"flood-out", "100000"}).argv(), PipedOptions(), sink, sink), 0);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(std::string(output) == "before:" + Alphabet(100000));
  std::free(output);
}

TEST(SinkString, SuccessiveDrainsAppendToTheSameString) {
  char *output = nullptr;
  // The sink refers to the variable output, not to a particular block, so it stays usable when the
  // string moves as it grows.
  const reproc_sink sink = reproc_sink_string(&output);
  for (const char *word : {"one", "two"}) {
    // The second run's opening empty calls must leave "one" untouched for "two" to land behind it.
    EXPECT_EQ(reproc_run_ex(Child({"out", word}).argv(), PipedOptions(), sink, sink), 0);
  }
  ASSERT_NE(output, nullptr);
  EXPECT_STREQ(output, "onetwo");
  EXPECT_EQ(reproc_free(output), nullptr);
}

TEST(SinkString, HoldsAMegabyteExactlyAndNulTerminated) {
  const RunResult result = RunCaptured(Child({"flood-out", "1000000"}), PipedOptions());
  EXPECT_EQ(result.status, 0);
  // RunCaptured copies the result as a C string, so this length also shows that no NUL sits inside
  // the text and that one follows the last byte.
  EXPECT_EQ(result.output.size(), 1000000u);
  EXPECT_TRUE(result.output == Alphabet(1000000));
}

}  // namespace
}  // namespace reproc_test
