/*
 * Runs a program from start to stop in one call: a new handle is started, drained into the two
 * sinks, stopped and destroyed, and the first error on the way is the result. The simpler entry
 * point only adjusts the redirect options before that.
 */
#include "options.h"

#include <reproc/run.h>

#include <stdbool.h>

static bool redirect_is_default(const reproc_redirect *redirect) {
  return redirect->type == REPROC_REDIRECT_DEFAULT && redirect->handle == 0 &&
         redirect->file == NULL && redirect->path == NULL;
}

static bool redirects_untouched(const reproc_options *options) {
  return redirect_is_default(&options->redirect.in) &&
         redirect_is_default(&options->redirect.out) &&
         redirect_is_default(&options->redirect.err) && !options->redirect.parent &&
         !options->redirect.discard && options->redirect.file == NULL &&
         options->redirect.path == NULL;
}

/* Without a sink, output that nobody asked to redirect goes to our own
   streams. */
int reproc_run(const char *const *argv, reproc_options options) {
  /* One redirect option set by the caller is enough to leave them all as given. */
  if (redirects_untouched(&options)) {
    options.redirect.parent = true;
  }
  return reproc_run_ex(argv, options, REPROC_SINK_NULL, REPROC_SINK_NULL);
}

int reproc_run_ex(const char *const *argv, reproc_options options, reproc_sink out,
                  reproc_sink err) {
  reproc_t *process = reproc_new();
  if (process == NULL) {
    return REPROC_ENOMEM;
  }
  int r = reproc_start(process, argv, options);
  if (r >= 0) {
    r = reproc_drain(process, out, err);
  }
  /* A successful start gives a positive value, but the drain overwrites it, so 0 here means both
     succeeded. */
  if (r == 0) {
    r = reproc_stop(process, stop_actions_or_default(options.stop));
  }
  /* After a failed drain, destroy still stops and reaps the child. */
  reproc_destroy(process);
  return r;
}
