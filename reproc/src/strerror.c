/*
 * Gives the system's text for an error of either sign.
 */
#include <reproc/reproc.h>

#include <string.h>

const char *reproc_strerror(int error) { return strerror(error < 0 ? -error : error); }
