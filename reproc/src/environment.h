/* The environment a child starts with. */
#ifndef REPROC_SRC_ENVIRONMENT_H
#define REPROC_SRC_ENVIRONMENT_H

#include <reproc/reproc.h>

/* Our environment (EXTEND) or none (EMPTY), with the NAME=VALUE entries of
   `extra` added, each replacing an inherited entry of the same name. NULL
   when memory runs out. Release with free_environment. Our own environment
   is handed out as it is when nothing is added. */
char *const *build_environment(REPROC_ENV behavior, const char *const *extra);

void free_environment(char *const *environment);

#endif
