// Every tool refuses a command line it cannot take: a message with "error"
// on stderr, nothing on stdout, a non-zero exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "private_host.h"
#include "tool_process.h"

namespace simboard_test {
namespace {

// One command line and a piece of the message it must cause. args holds what follows the program's
// name.
struct BadCommand : NamedCase {
  const char *tool;
  std::vector<std::string> args;
  const char *reason;
};

class ToolArguments : public testing::TestWithParam<BadCommand> {
 protected:
  // No case describes a host, so the tools meet the boards they assume by default. The table
  // relies on them: a grabber at unit 0, a simulator at unit 1, and nothing at units 2 and 5.
  PrivateHost host;
};

TEST_P(ToolArguments, AreRefused) {
  // No fault is passed, so what is seen here is the tool's own handling of its arguments.
  ToolRun run = RunTool(GetParam().tool, GetParam().args);
  EXPECT_NE(run.exit_code, 0);
  // A tool killed by a signal has not refused anything, even if its stdout is empty.
  EXPECT_EQ(run.signal, 0);
  // The message must open the output; a usage text or a warning before it would fail the case.
  EXPECT_THAT(run.err, testing::StartsWith("error: "));
  EXPECT_THAT(run.err, testing::HasSubstr(GetParam().reason));
  EXPECT_EQ(run.out, "");
}

// Used by cases where something other than the profile is wrong, such as the board, a missing rate
// or an unknown flag. TvgconfMissingFile names its own path, because there the file is the point.
const std::string kCfg = ProfilePath("tvgtest256.cfg");

// Each reason names the particular check that must refuse, so a command turned down for some other
// cause still fails its case. A word with a leading dash is judged by what follows: "-u -1" takes
// -1 as the value and refuses it as a number, while in "-w -h 256" the -h counts as the next
// option and leaves -w without a value. Option and value are separate words, so "-u0" is an
// unknown option. Depths 7 and 17 lie just outside the range 8 to 16.
INSTANTIATE_TEST_SUITE_P(
    Commands, ToolArguments,
    testing::Values(
        BadCommand{"FwinfoNoUnit", "fwinfo", {}, "option -u is required"},
        BadCommand{"FwinfoUnitWithoutValue", "fwinfo", {"-u"}, "option -u needs a value"},
        BadCommand{"FwinfoUnitNotANumber", "fwinfo", {"-u", "one"}, "takes a whole number"},
        BadCommand{
            "FwinfoUnitNotInstalled", "fwinfo", {"-u", "5"}, "no board is installed at unit 5"},
        BadCommand{"FwinfoNegativeUnit", "fwinfo", {"-u", "-1"}, "takes a whole number"},
        BadCommand{"FwinfoUnknownOption", "fwinfo", {"-u", "0", "-v"}, "unknown option '-v'"},
        BadCommand{"FwinfoGluedValue", "fwinfo", {"-u0"}, "unknown option '-u0'"},
        BadCommand{
            "FwinfoStrayArgument", "fwinfo", {"-u", "0", "extra"}, "unexpected argument 'extra'"},
        BadCommand{"FwinfoUnitTwice", "fwinfo", {"-u", "0", "-u", "1"}, "option -u given twice"},
        BadCommand{"MkframesNoList",
                   "mkframes",
                   {"-w", "256", "-h", "256", "-d", "8", "-N", "10", "-b", "img"},
                   "option -i is required"},
        BadCommand{"MkframesValueIsAnOption",
                   "mkframes",
                   {"-w", "-h", "256", "-d", "8", "-N", "10", "-b", "img", "-i", "l"},
                   "option -w needs a value"},
        BadCommand{"MkframesDepthSeven",
                   "mkframes",
                   {"-w", "256", "-h", "256", "-d", "7", "-N", "10", "-b", "img", "-i", "l"},
                   "option -d takes a whole number from 8 to 16"},
        BadCommand{"MkframesDepthSeventeen",
                   "mkframes",
                   {"-w", "256", "-h", "256", "-d", "17", "-N", "10", "-b", "img", "-i", "l"},
                   "option -d takes a whole number from 8 to 16"},
        BadCommand{"MkframesNoImages",
                   "mkframes",
                   {"-w", "256", "-h", "256", "-d", "8", "-N", "0", "-b", "img", "-i", "l"},
                   "option -N takes"},
        BadCommand{"TvgconfOnGrabberUnit",
                   "tvgconf",
                   {"-u", "0", "-f", kCfg, "-F", "85", "-s"},
                   "wrong board at unit 0: R7 frame grabber, where TVG image simulator is needed"},
        BadCommand{
            "TvgconfNoRate", "tvgconf", {"-u", "1", "-f", kCfg, "-s"}, "option -F is required"},
        BadCommand{"TvgconfRateZero",
                   "tvgconf",
                   {"-u", "1", "-f", kCfg, "-F", "0", "-s"},
                   "option -F takes"},
        BadCommand{"TvgconfMissingFile",
                   "tvgconf",
                   {"-u", "1", "-f", "/nonexistent.cfg", "-F", "85", "-s"},
                   "cannot open /nonexistent.cfg"},
        BadCommand{"GrabconfOnSimulatorUnit",
                   "grabconf",
                   {"-u", "1", "-f", kCfg},
                   "wrong board at unit 1: TVG image simulator, where R7 frame grabber is needed"},
        BadCommand{"GrabconfNoFile", "grabconf", {"-u", "0"}, "option -f is required"},
        BadCommand{"GrabconfSimulatorFlag",
                   "grabconf",
                   {"-u", "0", "-f", kCfg, "-s"},
                   "unknown option '-s'"},
        BadCommand{"TvgplayOnGrabberUnit",
                   "tvgplay",
                   {"-u", "0", "-l", "0", "-i", "list"},
                   "wrong board at unit 0"},
        BadCommand{"TvgplayNegativeLoops",
                   "tvgplay",
                   {"-u", "1", "-l", "-1", "-i", "list"},
                   "option -l takes"},
        BadCommand{"TvgplayNoList", "tvgplay", {"-u", "1", "-l", "0"}, "option -i is required"},
        BadCommand{"GrabOnSimulatorUnit",
                   "grab",
                   {"-u", "1", "-N", "4", "-l", "201"},
                   "wrong board at unit 1"},
        BadCommand{"GrabNotInstalled",
                   "grab",
                   {"-u", "2", "-N", "4", "-l", "201"},
                   "no board is installed at unit 2"},
        BadCommand{"GrabNoBuffers", "grab", {"-u", "0", "-N", "0", "-l", "201"}, "option -N takes"},
        BadCommand{"GrabNoFrames", "grab", {"-u", "0", "-N", "4", "-l", "0"}, "option -l takes"},
        BadCommand{"GrabFramesWithoutValue",
                   "grab",
                   {"-u", "0", "-N", "4", "-l"},
                   "option -l needs a value"}),
    CaseName());

}  // namespace
}  // namespace simboard_test
