/* reproc_poll: one poll(2) over the pipes (and pidfds) of several children.
   Without a pidfd a child's end cannot be polled for, so the wait is cut
   into short slices, each followed by a look that leaves the child unreaped.
   A signal ends the wait with -EINTR, as in reproc 14, so that a caller
   whose handler only records the signal notices it at once. */
#include "clock.h"
#include "handle.h"

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdlib.h>
#include <sys/wait.h>

enum { ENTRIES_PER_SOURCE = 4 };

/* How often a child without a pidfd is looked at. */
static const int64_t exit_look_interval_ns = 10 * 1000000;

static const struct {
  int event;
  int stream; /* index into the handle's pipes, or -1 for the child's end */
  short poll_events;
} entry_kinds[ENTRIES_PER_SOURCE] = {
    {REPROC_EVENT_IN, REPROC_STREAM_IN, POLLOUT},
    {REPROC_EVENT_OUT, REPROC_STREAM_OUT, POLLIN},
    {REPROC_EVENT_ERR, REPROC_STREAM_ERR, POLLIN},
    {REPROC_EVENT_EXIT, -1, POLLIN},
};

static bool is_running(const reproc_t *process) {
  return process != NULL && process->state == HANDLE_RUNNING;
}

static bool wants_unpollable_exit(const reproc_event_source *source) {
  return is_running(source->process) && source->process->pidfd < 0 &&
         (source->interests & REPROC_EVENT_EXIT) != 0;
}

static bool has_ended_unreaped(const reproc_t *process) {
  siginfo_t info = {0};
  return waitid(P_PID, (id_t)process->pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == process->pid;
}

static int entry_fd(const reproc_event_source *source, int kind) {
  const reproc_t *process = source->process;
  if (process == NULL || (source->interests & entry_kinds[kind].event) == 0) {
    return -1;
  }
  if (entry_kinds[kind].stream >= 0) {
    return process->pipe[entry_kinds[kind].stream];
  }
  return is_running(process) ? process->pidfd : -1;
}

/* The source whose start deadline comes first, or -1 when none has one. */
static long earliest_deadline(const reproc_event_source *sources, size_t count) {
  long earliest = -1;
  for (size_t i = 0; i < count; ++i) {
    const reproc_t *process = sources[i].process;
    if (process == NULL || process->deadline_ns == NO_DEADLINE) {
      continue;
    }
    if (earliest < 0 || process->deadline_ns < sources[earliest].process->deadline_ns) {
      earliest = (long)i;
    }
  }
  return earliest;
}

static void clear_events(reproc_event_source *sources, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    sources[i].events = 0;
  }
}

static int report_deadline(reproc_event_source *sources, size_t count, long earliest) {
  clear_events(sources, count);
  sources[earliest].events = REPROC_EVENT_DEADLINE;
  return 1;
}

/* Fills one pollfd per possible entry (-1 where there is nothing to poll);
   true when at least one source has something left to wait for. */
static bool fill_entries(const reproc_event_source *sources, size_t count, struct pollfd *entries) {
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    for (int kind = 0; kind < ENTRIES_PER_SOURCE; ++kind) {
      struct pollfd *entry = &entries[i * ENTRIES_PER_SOURCE + (size_t)kind];
      entry->fd = entry_fd(&sources[i], kind);
      entry->events = entry_kinds[kind].poll_events;
      entry->revents = 0;
      any = any || entry->fd >= 0;
    }
    any = any || wants_unpollable_exit(&sources[i]);
  }
  return any;
}

static int collect_events(reproc_event_source *sources, size_t count,
                          const struct pollfd *entries) {
  int with_events = 0;
  for (size_t i = 0; i < count; ++i) {
    sources[i].events = 0;
    for (int kind = 0; kind < ENTRIES_PER_SOURCE; ++kind) {
      if (entries[i * ENTRIES_PER_SOURCE + (size_t)kind].revents != 0) {
        sources[i].events |= entry_kinds[kind].event;
      }
    }
    if (wants_unpollable_exit(&sources[i]) && has_ended_unreaped(sources[i].process)) {
      sources[i].events |= REPROC_EVENT_EXIT;
    }
    with_events += sources[i].events != 0;
  }
  return with_events;
}

static bool any_unpollable_exit(const reproc_event_source *sources, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (wants_unpollable_exit(&sources[i])) {
      return true;
    }
  }
  return false;
}

static int64_t min_deadline(int64_t a, int64_t b) { return a < b ? a : b; }

static int poll_entries(reproc_event_source *sources, size_t count, struct pollfd *entries,
                        int64_t give_up_ns) {
  const bool look_for_exits = any_unpollable_exit(sources, count);
  for (;;) {
    const int64_t slice_end =
        look_for_exits ? min_deadline(give_up_ns, monotonic_now_ns() + exit_look_interval_ns)
                       : give_up_ns;
    const int ready = poll(entries, count * ENTRIES_PER_SOURCE, poll_timeout_until(slice_end));
    if (ready < 0) {
      return -errno;
    }
    const int with_events = collect_events(sources, count, entries);
    if (with_events > 0 || deadline_passed(give_up_ns)) {
      return with_events;
    }
  }
}

int reproc_poll(reproc_event_source *sources, size_t num_sources, int timeout) {
  if (sources == NULL || num_sources == 0 || (timeout < 0 && timeout != REPROC_INFINITE)) {
    return REPROC_EINVAL;
  }
  const long earliest = earliest_deadline(sources, num_sources);
  const int64_t deadline_ns = earliest < 0 ? NO_DEADLINE : sources[earliest].process->deadline_ns;
  if (deadline_passed(deadline_ns)) {
    return report_deadline(sources, num_sources, earliest);
  }
  struct pollfd *entries = calloc(num_sources * ENTRIES_PER_SOURCE, sizeof *entries);
  if (entries == NULL) {
    return REPROC_ENOMEM;
  }
  int r = REPROC_EPIPE;
  if (fill_entries(sources, num_sources, entries)) {
    const int64_t timeout_ns =
        timeout == REPROC_INFINITE ? NO_DEADLINE : deadline_after_ms(timeout);
    r = poll_entries(sources, num_sources, entries, min_deadline(timeout_ns, deadline_ns));
    if (r == 0 && deadline_passed(deadline_ns)) {
      r = report_deadline(sources, num_sources, earliest);
    }
  }
  free(entries);
  return r;
}
