// The program's exit status and its reading of options beside googletest's,
// seen from outside: a probe built on the program's entry point runs as a
// child.
#include <gtest/gtest.h>
#include <reproc/run.h>
#include <signal.h>

#include <string>
#include <vector>

#include "base_test_support.h"

namespace {

struct ProbeRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the probe with the given arguments and waits for its end. The two sinks fill heap strings,
// copied into the result before they are freed, so the caller has nothing to release.
ProbeRun RunProbe(const std::vector<const char *> &arguments) {
  std::vector<const char *> argv = {EXIT_PROBE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The library takes an argv closed by a null pointer, as execvp does.
  argv.push_back(nullptr);
  reproc_options options{};
  options.redirect.out.type = REPROC_REDIRECT_PIPE;
  options.redirect.err.type = REPROC_REDIRECT_PIPE;
  // Milliseconds: a hung probe ends the call after one minute instead of blocking the suite.
  options.deadline = 60000;
  char *out = nullptr;
  char *err = nullptr;
  const int status =
      reproc_run_ex(argv.data(), options, reproc_sink_string(&out), reproc_sink_string(&err));
  // A pointer still null here, as when nothing was started, must not reach std::string's
  // constructor.
  ProbeRun run{status, out == nullptr ? "" : out, err == nullptr ? "" : err};
  reproc_free(out);
  reproc_free(err);
  return run;
}

struct StatusCase : NamedCase {
  const char *filter;
  int status;
};

class ExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, IsGoogletestsVerdict) {
  EXPECT_EQ(GetParam().status, RunProbe({GetParam().filter}).status);
}

// The last row mixes a passing and a failing test: one failure decides the status, and failures in
// set-up and tear-down count like those in a body.
INSTANTIATE_TEST_SUITE_P(
    Filters, ExitStatusTest,
    testing::Values(StatusCase{{"all_passed"}, "--gtest_filter=ProbePasses.*", 0},
                    StatusCase{{"failed_in_set_up"}, "--gtest_filter=ProbeFailsInSetUp.*", 1},
                    StatusCase{{"failed_in_tear_down"}, "--gtest_filter=ProbeFailsInTearDown.*", 1},
                    StatusCase{{"one_of_two_failed"},
                               "--gtest_filter=ProbePasses.*:ProbeFailsInTearDown.*",
                               1}),
    CaseName());

struct OptionOrder : NamedCase {
  // Passed on unchanged, in this order; googletest takes the options it knows out of argv, so the
  // program's own may sit on either side of a gap.
  std::vector<const char *> arguments;
};

class OwnOptionsTest : public testing::TestWithParam<OptionOrder> {};

TEST_P(OwnOptionsTest, AreReadWhileGoogletestHonoursItsFilter) {
  const ProbeRun run = RunProbe(GetParam().arguments);

  EXPECT_EQ(0, run.status);
  // The brackets close each value, so text cut off or added would not match.
  EXPECT_NE(std::string::npos, run.out.find("settings: cfg_path=[cams] logfile_path=[logs]\n"))
      << run.out;
  // The probe holds several tests, so a count of one proves the filter was honoured.
  EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] 1 test.\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OwnOptionsTest,
    testing::Values(
        OptionOrder{{"filter_between_own_options"},
                    {"--cfg_path=cams", "--gtest_filter=ProbeSettings.*", "--logfile_path=logs"}},
        OptionOrder{{"filter_before_own_options"},
                    {"--gtest_filter=ProbeSettings.*", "--logfile_path=logs", "--cfg_path=cams"}}),
    CaseName());

// Expected wherever googletest printed its help unasked; the rows with status 1 end in it.
const char kNoTestRan[] =
    "No test ran: googletest printed its help in place of the tests, for an argument it took for "
    "an option of its own that it does not know. The exit status is 1.\n";
// Follows an ignored argument, not an unknown googletest option: only the rows that name an
// ignored argument contain it.
const char kOwnOptions[] =
    "The program's own options are --cfg_path=DIR and --logfile_path=DIR, each with its value "
    "after the '='; --help lists googletest's.\n";

struct TypoCase : NamedCase {
  std::vector<const char *> arguments;
  int status;
  // Compared whole, so an extra or missing line fails the row as well.
  std::string err;
};

class TypoTest : public testing::TestWithParam<TypoCase> {};

// googletest prints its help for an option of its own that it does not know
// and runs nothing: that is no pass, unless the help was asked for.
TEST_P(TypoTest, IsNamedAndRunsNothingFailsUnlessHelpWasAskedFor) {
  const TypoCase &c = GetParam();

  const ProbeRun run = RunProbe(c.arguments);

  EXPECT_EQ(c.status, run.status) << run.out;
  EXPECT_EQ(c.err, run.err);
}

// A misspelt option gets a similar name as a suggestion, and a known option with an unreadable
// value gets its own wording. A value given as a second argument draws two complaints, since
// --gtest_filter without '=' and the stray pattern are judged apart. Asking for help turns status
// 1 into 0 yet keeps the typo message, whereas asking for a list does not excuse one.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TypoTest,
    testing::Values(
        TypoCase{{"letter_left_out"},
                 {"--gtest_filer=ProbePasses.*"},
                 1,
                 std::string("Unknown googletest option '--gtest_filer=ProbePasses.*': did you "
                             "mean --gtest_filter=?\n") +
                     kNoTestRan},
        TypoCase{{"dash_for_underscore"},
                 {"--gtest-filter=ProbePasses.*"},
                 1,
                 std::string("Unknown googletest option '--gtest-filter=ProbePasses.*': did you "
                             "mean --gtest_filter=?\n") +
                     kNoTestRan},
        TypoCase{{"value_as_a_second_argument"},
                 {"--gtest_filter", "ProbePasses.*"},
                 1,
                 std::string("Unknown googletest option '--gtest_filter': did you mean "
                             "--gtest_filter=?\nIgnored argument 'ProbePasses.*': neither an "
                             "option of this program nor one of googletest's.\n") +
                     kOwnOptions + kNoTestRan},
        TypoCase{{"number_that_is_none"},
                 {"--gtest_filter=ProbePasses.*", "--gtest_repeat=twice"},
                 1,
                 std::string("Unknown googletest option '--gtest_repeat=twice': googletest could "
                             "not read its value.\n") +
                     kNoTestRan},
        TypoCase{{"list_asked_for_with_a_typo"},
                 {"--gtest_list_tests", "--gtest_shufle"},
                 1,
                 std::string("Unknown googletest option '--gtest_shufle': did you mean "
                             "--gtest_shuffle?\n") +
                     kNoTestRan},
        TypoCase{{"help_asked_for"}, {"--help"}, 0, ""},
        TypoCase{{"help_asked_for_with_a_typo"},
                 {"--help", "--gtest_filer=x"},
                 0,
                 "Unknown googletest option '--gtest_filer=x': did you mean --gtest_filter=?\n"},
        TypoCase{{"list_asked_for"}, {"--gtest_list_tests"}, 0, ""},
        TypoCase{{"short_help_word_runs_the_tests"},
                 {"-h", "--gtest_filter=ProbePasses.*"},
                 0,
                 std::string("Ignored argument '-h': neither an option of this program nor one of "
                             "googletest's.\n") +
                     kOwnOptions}),
    CaseName());

// googletest reads only its own options from a flag file, and prints its
// help for any other line: the program's options are named as not read there.
TEST(FlagFileTest, OwnOptionInItIsNamedAndRunsNothingFails) {
  const ScratchDirectory directory;
  const std::string flag_file = directory.path() + "/flags";
  // The first line is valid, so ProbeSettings would have run had the others been accepted. The
  // last line ends in a carriage return, which belongs to the option text and makes it unknown;
  // the message shows it as \r.
  WriteFile(flag_file, "--gtest_filter=ProbeSettings.*\n--cfg_path=cams\n--gtest_shuffle\r\n");
  const std::string argument = "--gtest_flagfile=" + flag_file;

  const ProbeRun run = RunProbe({argument.c_str()});

  EXPECT_EQ(1, run.status) << run.out;
  // The complaints come in the order of the file's lines.
  EXPECT_EQ("Option '--cfg_path=cams' in the flag file " + flag_file +
                " is not read there: the program reads its own options from the command line "
                "only.\nUnknown googletest option '--gtest_shuffle\\r' in the flag file " +
                flag_file + ": did you mean --gtest_shuffle?\n" + kNoTestRan,
            run.err);
  // The selected test would have printed this, so its absence shows that nothing ran, beyond what
  // the status says.
  EXPECT_EQ(std::string::npos, run.out.find("settings:")) << run.out;
}

struct FatalSignalCase : NamedCase {
  // Paired with the signal's name without SIG, which has to equal what sigabbrev_np gives in the
  // probe, as it completes the filter.
  int number;
};

class FatalSignalTest : public testing::TestWithParam<FatalSignalCase> {};

// No report can follow: standard error is where the end is told.
TEST_P(FatalSignalTest, EndsTheRunByItAndNamesIt) {
  const FatalSignalCase &c = GetParam();
  // For USR1 this selects Signals/ProbeDiesBy.Signal/USR1, the one test that raises that signal.
  const std::string filter = std::string("--gtest_filter=Signals/ProbeDiesBy.Signal/") + c.name;

  const ProbeRun run = RunProbe({filter.c_str()});

  // A death by signal reads as 128 plus its number, so SIGALRM, 14, gives 142; an ordinary test
  // failure would give 1.
  EXPECT_EQ(128 + c.number, run.status) << run.out << run.err;
  EXPECT_EQ("The run was ended by signal " + std::to_string(c.number) + " (SIG" + c.name +
                "): every process it started was killed.\n",
            run.err);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest,
                         testing::Values(FatalSignalCase{{"USR1"}, SIGUSR1},
                                         FatalSignalCase{{"USR2"}, SIGUSR2},
                                         FatalSignalCase{{"ALRM"}, SIGALRM},
                                         FatalSignalCase{{"ABRT"}, SIGABRT},
                                         FatalSignalCase{{"TRAP"}, SIGTRAP}),
                         CaseName());

}  // namespace
