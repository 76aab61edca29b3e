/* Running a program to completion in one call. */
#ifndef REPROC_RUN_H
#define REPROC_RUN_H

#include <reproc/drain.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs argv to completion with the child's output going where the options
   say; the exit status or a negative error. */
REPROC_EXPORT int reproc_run(const char *const *argv, reproc_options options);

/* Starts argv, drains its output into out and err, stops it with the stop
   actions and frees it: the exit status, or the first negative error. */
REPROC_EXPORT int reproc_run_ex(const char *const *argv, reproc_options options, reproc_sink out,
                                reproc_sink err);

#ifdef __cplusplus
}
#endif

#endif
