/*
 * Builds the command line that nests the program in its launchers, and runs it to its end through
 * reproc. RunChild gathers the two outputs in separate sinks and returns them with the status.
 */
#include "program_child.h"

#include <reproc/run.h>

#include "null_terminated.h"

namespace e2e {

namespace {

// Owns the text a string sink allocates.
class SinkText {
 public:
  SinkText() = default;
  ~SinkText() { reproc_free(text_); }
  // A copy would free the same text a second time.
  SinkText(const SinkText &) = delete;
  SinkText &operator=(const SinkText &) = delete;

  // The sink keeps the address of text_, so this object must stay in place until the run is over.
  reproc_sink Sink() { return reproc_sink_string(&text_); }
  std::string Text() const { return text_ == nullptr ? std::string() : std::string(text_); }

 private:
  char *text_ = nullptr;
};

}  // namespace

std::vector<std::string> SharedRunLock(const std::string &dir) { return {"--share", dir}; }

std::vector<std::string> HiddenRunLock() { return {"--hide"}; }

std::vector<std::string> AsUser(uid_t uid) {
  const std::string id = std::to_string(uid);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

// The order is wrapper, launcher with its options, "--", inside, program. With HiddenRunLock and
// AsUser the launcher gets "--hide" and then starts setpriv, which starts the program.
std::vector<std::string> LaunchedArgv(const ChildRequest &request) {
  std::vector<std::string> argv = request.wrapper;
  argv.push_back(PRIVATE_RUN_LOCK);
  argv.insert(argv.end(), request.run_lock.begin(), request.run_lock.end());
  argv.push_back("--");
  argv.insert(argv.end(), request.inside.begin(), request.inside.end());
  argv.insert(argv.end(), request.argv.begin(), request.argv.end());
  return argv;
}

ChildRun RunChild(const ChildRequest &request) {
  const std::vector<std::string> launched = LaunchedArgv(request);
  const std::vector<char *> argv = NullTerminated(launched);
  const std::vector<char *> environment = NullTerminated(request.environment);
  reproc_options options{};
  // The child inherits this process's environment, with the request's variables added to it.
  options.env.behavior = REPROC_ENV_EXTEND;
  options.env.extra = environment.data();
  options.working_directory = request.working_directory.c_str();
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  options.deadline = request.deadline_ms;
  // The stop steps run in order: wait until the deadline, ask the child to terminate and give it
  // 3000 ms, then kill it and wait without limit, so that no child outlives the call.
  options.stop.first = {REPROC_STOP_WAIT, REPROC_DEADLINE};
  options.stop.second = {REPROC_STOP_TERMINATE, 3000};
  options.stop.third = {REPROC_STOP_KILL, REPROC_INFINITE};
  SinkText out;
  SinkText err;
  ChildRun run;
  run.status = reproc_run_ex(argv.data(), options, out.Sink(), err.Sink());
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

}  // namespace e2e
