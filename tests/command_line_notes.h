// What the command line asked for that the run will not do, told on standard
// error: standard output carries googletest's report alone. A mistyped option
// otherwise runs with the defaults and passes without a word, and one that
// googletest takes for a mistyped option of its own runs no test at all.
#pragma once

#include <string>
#include <vector>

// After googletest has taken its own options out of argv: names every
// argument left that is not one of the program's two options, with the
// option it looks like a mistyping of, and then the two options; names the
// lines of the flag files that googletest does not read (the program's own
// options among them). True when googletest met such an option or line, for
// which it prints its help in place of running the tests.
bool NoteCommandLine(int argc, const char *const argv[],
                     const std::vector<std::string> &flag_files);

// Has googletest say, once its filter has chosen, when the filter selects
// no test, and list the tests there are.
void NoteWhenNoTestIsSelected();
