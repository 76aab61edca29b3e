/*
 * Checks start options and reduces them to a launch plan: one stream kind for each standard
 * stream, plus the stop actions. The checks that concern no single stream come first, then each
 * redirect is resolved against the global parent and discard flags. Input data is checked last,
 * because it depends on the resolved kind of standard input. On failure the plan may be partly
 * filled and must not be used.
 */
#include "options.h"

#include "clock.h"

#include <stdbool.h>

static bool is_noop(reproc_stop_action action) { return action.action == REPROC_STOP_NOOP; }

reproc_stop_actions stop_actions_or_default(reproc_stop_actions stop) {
  /* A single action other than NOOP keeps the caller's set unchanged. */
  if (is_noop(stop.first) && is_noop(stop.second) && is_noop(stop.third)) {
    const reproc_stop_actions fallback = {{REPROC_STOP_WAIT, REPROC_DEADLINE},
                                          {REPROC_STOP_TERMINATE, REPROC_INFINITE},
                                          {REPROC_STOP_NOOP, 0}};
    return fallback;
  }
  return stop;
}

static bool stop_action_is_valid(reproc_stop_action action) {
  /* The timeout is checked even for a NOOP action, though zero passes. */
  return action.action >= REPROC_STOP_NOOP && action.action <= REPROC_STOP_KILL &&
         timeout_is_valid(action.timeout);
}

static bool stop_actions_are_valid(reproc_stop_actions stop) {
  return stop_action_is_valid(stop.first) && stop_action_is_valid(stop.second) &&
         stop_action_is_valid(stop.third);
}

/* Handles, files and paths are not implemented, whichever way they are
   asked for. */
static bool redirect_is_supported(const reproc_redirect *redirect) {
  return redirect->type >= REPROC_REDIRECT_DEFAULT && redirect->type <= REPROC_REDIRECT_STDOUT &&
         redirect->handle == 0 && redirect->file == NULL && redirect->path == NULL;
}

static child_stream default_stream(REPROC_STREAM stream, const reproc_options *options) {
  /* The order of these two tests does not matter, as plan_launch refuses both flags together
     beforehand. */
  if (options->redirect.parent) {
    return CHILD_STREAM_PARENT;
  }
  if (options->redirect.discard) {
    return CHILD_STREAM_DISCARD;
  }
  /* Without any redirect, input and output are piped while standard error goes where ours goes. */
  return stream == REPROC_STREAM_ERR ? CHILD_STREAM_PARENT : CHILD_STREAM_PIPE;
}

/* -1 when the redirect is not allowed for this stream. */
static int resolve_stream(REPROC_STREAM stream, const reproc_redirect *redirect,
                          const reproc_options *options) {
  /* A global flag excludes explicit redirects: with discard set, a stream left at DEFAULT becomes
     CHILD_STREAM_DISCARD, but one set to PIPE yields -1, and so does one set to DISCARD. */
  const bool global = options->redirect.parent || options->redirect.discard;
  switch (redirect->type) {
    case REPROC_REDIRECT_DEFAULT:
      return (int)default_stream(stream, options);
    case REPROC_REDIRECT_PIPE:
      return global ? -1 : CHILD_STREAM_PIPE;
    case REPROC_REDIRECT_PARENT:
      return global ? -1 : CHILD_STREAM_PARENT;
    case REPROC_REDIRECT_DISCARD:
      return global ? -1 : CHILD_STREAM_DISCARD;
    case REPROC_REDIRECT_STDOUT:
      /* Only standard error can join standard output. */
      return global || stream != REPROC_STREAM_ERR ? -1 : CHILD_STREAM_STDOUT;
    default:
      return -1;
  }
}

static bool global_redirect_is_valid(const reproc_options *options) {
  return !(options->redirect.parent && options->redirect.discard) &&
         options->redirect.file == NULL && options->redirect.path == NULL;
}

static bool other_options_are_valid(const reproc_options *options) {
  const bool input_given = options->input.size > 0;
  return !options->fork &&
         (options->env.behavior == REPROC_ENV_EXTEND ||
          options->env.behavior == REPROC_ENV_EMPTY) &&
         (options->deadline >= 0 || options->deadline == REPROC_INFINITE) &&
         (!input_given || options->input.data != NULL);
}

int plan_launch(const reproc_options *options, launch_plan *plan) {
  const reproc_redirect *redirects[3] = {&options->redirect.in, &options->redirect.out,
                                         &options->redirect.err};
  if (!global_redirect_is_valid(options) || !other_options_are_valid(options) ||
      !stop_actions_are_valid(options->stop)) {
    return REPROC_EINVAL;
  }
  for (int stream = REPROC_STREAM_IN; stream <= REPROC_STREAM_ERR; ++stream) {
    if (!redirect_is_supported(redirects[stream])) {
      return REPROC_EINVAL;
    }
    const int resolved = resolve_stream((REPROC_STREAM)stream, redirects[stream], options);
    if (resolved < 0) {
      return REPROC_EINVAL;
    }
    plan->stream[stream] = (child_stream)resolved;
  }
  /* Input data needs a pipe to travel through, so it is refused when standard input is inherited
     or discarded. */
  if (options->input.size > 0 && plan->stream[REPROC_STREAM_IN] != CHILD_STREAM_PIPE) {
    return REPROC_EINVAL;
  }
  /* The defaults are filled in after validation, which has looked at the caller's own actions. */
  plan->stop = stop_actions_or_default(options->stop);
  return 0;
}
