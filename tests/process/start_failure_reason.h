// Why a program did not start, in the words of the process library, and for
// a script that is there but cannot run, why not.
#pragma once

#include <string>

// The process library's text for a start failure ("No such file or
// directory", "Too many open files", ...); for a script whose "#!"
// interpreter is missing, also that the script itself is there.
std::string StartFailureReason(const char *program, int start_error);
