/*
 * Builds the NULL-terminated array a child gets as its environment. Inherited entries that extra
 * overrides are left out, then all of extra is appended. Just the array is allocated: the strings
 * are borrowed from environ and extra and must outlive it.
 */
#include "environment.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

extern char **environ;

static size_t count_entries(const char *const *entries) {
  size_t count = 0;
  while (entries != NULL && entries[count] != NULL) {
    ++count;
  }
  return count;
}

static size_t name_length(const char *entry) {
  const char *equals = strchr(entry, '=');
  return equals == NULL ? strlen(entry) : (size_t)(equals - entry);
}

static bool same_name(const char *a, const char *b) {
  /* Comparing lengths first keeps PATH=/bin (4) from matching PATHS=/x (5). */
  const size_t length = name_length(a);
  return length == name_length(b) && strncmp(a, b, length) == 0;
}

static bool is_replaced(const char *entry, const char *const *extra) {
  for (size_t i = 0; extra != NULL && extra[i] != NULL; ++i) {
    if (same_name(entry, extra[i])) {
      return true;
    }
  }
  return false;
}

char *const *build_environment(REPROC_ENV behavior, const char *const *extra) {
  if (behavior == REPROC_ENV_EXTEND && count_entries(extra) == 0) {
    return environ;
  }
  const char *const *inherited =
      behavior == REPROC_ENV_EXTEND ? (const char *const *)environ : NULL;
  /* An upper bound, as replaced entries go unused; the extra slot, zeroed by calloc, is the
     terminating NULL. */
  const size_t capacity = count_entries(inherited) + count_entries(extra) + 1;
  const char **built = calloc(capacity, sizeof *built);
  if (built == NULL) {
    return NULL;
  }
  size_t used = 0;
  for (size_t i = 0; inherited != NULL && inherited[i] != NULL; ++i) {
    if (!is_replaced(inherited[i], extra)) {
      built[used++] = inherited[i];
    }
  }
  for (size_t i = 0; extra != NULL && extra[i] != NULL; ++i) {
    built[used++] = extra[i];
  }
  return (char *const *)built;
}

void free_environment(char *const *environment) {
  /* build_environment may have returned environ itself, which must not be freed. */
  if (environment != environ) {
    free((void *)environment);
  }
}
