// What the command line asked for that the run will not do, told on standard
// error: standard output carries googletest's report alone, and nothing here
// changes the run or its exit status. A mistyped option otherwise runs with
// the defaults and passes without a word.
#pragma once

// After googletest has taken its own options out of argv: names every
// argument left that is not one of the program's two options, with the
// option it looks like a mistyping of, and then the two options.
void NoteIgnoredArguments(int argc, const char *const argv[]);

// Has googletest say, once its filter has chosen, when the filter selects
// no test, and list the tests there are.
void NoteWhenNoTestIsSelected();
