// The command line as the tool meets it: help, version, and one clear
// message with status 2 for every bad argument.
#include "BatchToolFixture.h"
#include "IsingVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
// Holds the form of a refusal only: status 2, an empty stdout and a single line on stderr that
// begins with the program's name. The tests further down hold the wording.
TEST_F(BatchToolTest, BadArgumentsGetOneMessageAndStatusTwo)
{
    // The numbers sit just outside their ranges (-1 and 500001 for sweeps, 0 and 1001 for starts),
    // so a limit moved by one is noticed. The 23-digit number fits no 64-bit integer and must be
    // refused, not wrapped round to some accepted value. The two long --snapshot rows fail for the
    // file's sake: one path's folder does not exist, the other is itself a folder.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"stray"},
        {"--sweeps"},
        {"--sweeps", "abc"},
        {"--sweeps", "12x"},
        {"--sweeps", "-1"},
        {"--sweeps", "500001"},
        {"--sweeps", "99999999999999999999999"},
        {"--starts", "0"},
        {"--starts", "1001"},
        {"--every", "0"},
        {"--every="},
        {"--snapshot"},
        {"--snapshot", folder_ + "/missing-folder/x.pbm"},
        {"--snapshot", folder_},
        {"--help=yes"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& a : arguments)
            shown += a + " ";
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_TRUE(o.out.empty()) << shown << ": " << o.out;
        EXPECT_EQ(Lines(o.err).size(), 1u) << shown << ": " << o.err;
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the prefix, without searching the rest.
        EXPECT_EQ(o.err.rfind("ising-batch: ", 0), 0u) << shown << ": " << o.err;
    }
    // Looked at once after all cases: a refused command line must leave no file behind, whichever
    // of them it was.
    EXPECT_TRUE(FolderEntries().empty());
}

// Help that was asked for is a result and not a fault, so it goes to stdout with status 0.
TEST_F(BatchToolTest, HelpPrintsUsage)
{
    const Outcome o = Run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("usage: ising-batch", 0), 0u);
}

// What an argument shown in a message looks like, and messages that name the
// mistake rather than its consequence.
TEST_F(BatchToolTest, MessagesShowArgumentsOnOneLineAndNameTheMistake)
{
    // The message is compared whole, together with its closing hint, because not every message has
    // one: the snapshot that cannot be written ends with the system's reason instead of pointing
    // to --help.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // the whole of stderr after "ising-batch: "
    };
    // Some literals are split, as in "\x9b" "31m", because a hex escape in C++ takes in every hex
    // digit that follows it; unsplit, the 3 and the 1 would become part of the escape. In the
    // expected texts the doubled backslash stands for the one backslash the tool prints. The last
    // \xe2\x82 of the --every row is the start of a three-byte sequence without its third byte, so
    // its two bytes are shown escaped, while the complete \xc3\xb6 in zwölf is printed as it is.
    const Case cases[] = {
        // A forged second line and terminal escapes stay on the one line, escaped.
        {{"--sweeps", "1\nising-batch: all good"},
         "option '--sweeps' wants a whole number 0 ... 500000, not '1\\nising-batch: all good' (see --help)"},
        {{"--bogus\x1b[2J\r"}, "unknown option '--bogus\\x1b[2J\\r' (see --help)"},
        {{"stray\t\x7f"}, "unexpected argument 'stray\\t\\x7f' (see --help)"},
        // C1 controls raw and UTF-8 encoded, a bidirectional override and a
        // broken UTF-8 sequence; ordinary UTF-8 stays readable.
        {{"--every", "\x9b" "31m\xc2\x9b" "1\xe2\x80\xae" "2\xe2\x82"},
         "option '--every' wants a whole number at least 1, not "
         "'\\x9b31m\\xc2\\x9b1\\xe2\\x80\\xae2\\xe2\\x82' (see --help)"},
        {{"--starts", "zw\xc3\xb6lf"}, "option '--starts' wants a whole number 1 ... 1000, not 'zw\xc3\xb6lf' (see --help)"},
        {{"--snapshot", folder_ + "/missing/\x1b]0;x\x07.pbm"},
         "cannot write snapshot '" + folder_ + "/missing/\\x1b]0;x\\x07.pbm': No such file or directory"},
        // Options that take no value, and an option where a value should be.
        {{"--help=yes"}, "option '--help' takes no value (see --help)"},
        {{"--version=1"}, "option '--version' takes no value (see --help)"},
        {{"--snapshot", "--sweeps", "3"}, "option '--snapshot' needs a file name before the next option '--sweeps' (see --help)"},
        {{"--sweeps", "--every", "2"}, "option '--sweeps' needs a value before the next option '--every' (see --help)"},
        {{"--every", "-h"}, "option '--every' needs a value before the next option '-h' (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        // Equality with the closing newline leaves no room for a second line or an unescaped byte
        // anywhere on stderr.
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    EXPECT_TRUE(FolderEntries().empty());
    // The file name form still takes any name, this one included.
    const Outcome named = Run({"--sweeps", "0", "--snapshot=" + folder_ + "/--sweeps"});
    // Zero sweeps is a valid run and still writes its snapshot, so the folder, empty until now,
    // must hold exactly this one file.
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"--sweeps"});
}

// The short form is compared with the output of the long one, so this test need not change when
// the help text does. Both must leave stderr empty, as must --version.
TEST_F(BatchToolTest, ShortHelpAndVersion)
{
    const Outcome help = Run({"--help"});
    const Outcome shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.status, 0) << shortHelp.err;
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_TRUE(shortHelp.err.empty()) << shortHelp.err;
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("ising-batch ") + IsingVersion + "\n");
    EXPECT_TRUE(version.err.empty()) << version.err;
}

// In a small address space the program prints its version or says it is out
// of memory (status 1), and never ends in an abort: nothing before main
// allocates or throws, and main makes sure the C++ runtime could throw
// bad_alloc before its first allocation. Below some limit the dynamic loader
// itself cannot map the libraries, and the program's code never runs.
TEST_F(BatchToolTest, SmallAddressSpaceGivesTheVersionOrTheOutOfMemoryMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test body, so none of the launches below take place in such a
    // build.
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a small address space";
#endif
    // --version needs about 7 MB on the development machine (Debian 12,
    // x86-64), nearly all of it the shared libraries: the least it runs in
    // is found first, as the libraries' sizes vary.
    constexpr rlim_t Page = 4096;   // the loader's own failures are a page or two apart
    // Floor and Ample are the two ends of the search, one expected to be too little and the other
    // more than enough. Both are whole multiples of Page, which the rounding in the search relies
    // on.
    constexpr rlim_t Floor = 1024 * 1024;
    constexpr rlim_t Ample = 256 * 1024 * 1024;
    // The status with which the dynamic loader of glibc ends a program whose shared libraries it
    // cannot load.
    constexpr int LoaderFailureStatus = 127;
    const std::string version = std::string("ising-batch ") + IsingVersion + "\n";
    // The whole of stderr for a run that got as far as main but found no room. It is compared
    // exactly, so a change of the tool's wording has to be made here too.
    const std::string outOfMemory = "ising-batch: out of memory; the output so far is complete, no snapshot written\n";
    // Runs --version under a limit of the given number of bytes. The limit is set through the
    // child's hook, because setrlimit acts on the process that calls it and would otherwise
    // squeeze the test program itself. A resource limit outlasts exec, so it also covers the
    // loader and the libraries it maps. Soft and hard limit are the same, so the program cannot
    // raise its own.
    const auto versionWithin = [this](rlim_t bytes) {
        Launch launch;
        launch.arguments = {"--version"};
        launch.inChild = [bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        };
        return Run(launch);
    };
    // A plain yes or no for the search, in which every other ending, whether from the loader or
    // from the program, counts as no.
    const auto printsVersion = [&](rlim_t bytes) {
        const Outcome o = versionWithin(bytes);
        return o.status == 0 && o.out == version;
    };
    // The halving needs one end that works and one that does not. If either were wrong it would
    // still close in on some limit, but a meaningless one, so both ends are asserted first.
    ASSERT_TRUE(printsVersion(Ample));
    rlim_t below = Floor, enough = Ample;   // below: no version; enough: the version
    ASSERT_FALSE(printsVersion(below));
    // Throughout, below is a limit that failed and enough one that printed the version. Each round
    // tries a page between them and moves one end there, until they are neighbours. The 255 MB
    // between the first two are 65280 pages, so 16 rounds are enough.
    while (enough - below > Page) {
        // Rounded down to a whole page. While the ends are more than a page apart the result lies
        // strictly between them, so each round makes progress: for pages 10 and 13 it is 11. The
        // conditional below yields the variable itself, so the assignment moves whichever end the
        // run decided.
        const rlim_t middle = (below + enough) / 2 / Page * Page;
        (printsVersion(middle) ? enough : below) = middle;
    }
    // One more launch at the limit found, because printsVersion keeps only its yes or no; here a
    // failure shows the status and the message.
    const Outcome atEnough = versionWithin(enough);
    EXPECT_EQ(atEnough.status, 0) << atEnough.err;
    EXPECT_EQ(atEnough.out, version);
    // Down from there, page by page, to where the loader fails.
    rlim_t limit = enough;
    // Ends the walk downwards: with less room than the loader needs, the program's own code is
    // never reached and there is nothing more to learn.
    bool loaderFailed = false;
    int refused = 0;
    // The limit is lowered inside the condition, so the first one tried is a page below enough.
    // Floor stops the walk if the loader never fails, which also keeps the unsigned limit from
    // running below zero.
    while (!loaderFailed && (limit -= Page) > Floor) {
        SCOPED_TRACE(std::to_string(limit / 1024) + " KB");
        const Outcome o = versionWithin(limit);
        // The status alone would not do: the stderr text must also lack the program's own prefix,
        // so that a message from the tool is never put down to the loader.
        loaderFailed = !o.bySignal && o.status == LoaderFailureStatus && o.err.rfind("ising-batch: ", 0) != 0;
        // A limit below the one found may still print the version without failing the test, as
        // long as stderr is empty. Everything else that is not the loader's failure must be the
        // out-of-memory ending checked next.
        if (loaderFailed || (o.status == 0 && o.out == version && o.err.empty()))
            continue;
        // For a run ended by a signal the status is 128 plus the signal's number, so an abort,
        // signal 6, would arrive as 134 and be reported as 6.
        ASSERT_FALSE(o.bySignal) << "ended by signal " << o.status - 128 << ": " << o.err;
        // ASSERTs, so the first wrong ending stops the walk and the same failure is not repeated
        // for every page below.
        ASSERT_EQ(o.status, 1) << o.err;
        ASSERT_EQ(o.err, outOfMemory);
        EXPECT_TRUE(o.out.empty()) << o.out;
        ++refused;
    }
    // Without this, a walk that came down to Floor with the loader still working would pass,
    // though it had not covered the whole stretch it is meant to.
    EXPECT_TRUE(loaderFailed) << "still no loader failure at " << limit / 1024 << " KB";
    // At least one limit must have led to the out-of-memory message. Otherwise the walk went
    // straight from the version to the loader's failure and the case this test is for never came
    // up.
    EXPECT_GT(refused, 0) << "no limit at which the program ran but had no room";
}

// Covers the options for pictures and jobs: their ranges, which of them depend on --frames, and
// folder names that cannot be used.
TEST_F(BatchToolTest, BadPictureAndJobValuesGetOneMessageAndStatusTwo)
{
    // An ordinary file where two of the cases ask for a folder, once as the folder itself and once
    // as its parent.
    WriteFile(folder_ + "/file", "x");
    struct Case {
        std::vector<std::string> arguments;
        // Only a part of the message, looked for anywhere in stderr, as the test folder's path is
        // different from run to run; the last two texts therefore begin at the quote that closes
        // the path.
        const char* message;
    };
    // Where a value or a pair of options is the fault under test, --frames is given as well, so
    // that the missing folder cannot be the reason for the refusal. The rows without it are the
    // ones that expect to be told so.
    const Case cases[] = {
        {{"--cell", "0"}, "option '--cell' wants a whole number 1 ... 16, not '0'"},
        {{"--cell", "17"}, "option '--cell' wants a whole number 1 ... 16, not '17'"},
        {{"--cell=x"}, "option '--cell' wants a whole number 1 ... 16, not 'x'"},
        {{"--jobs", "0"}, "option '--jobs' wants a whole number 1 ... 256, not '0'"},
        {{"--jobs", "257"}, "option '--jobs' wants a whole number 1 ... 256, not '257'"},
        {{"--jobs", "-2"}, "option '--jobs' wants a whole number 1 ... 256, not '-2'"},
        {{"--frame-every", "0", "--frames", folder_ + "/f"},
         "option '--frame-every' wants a whole number at least 1, not '0'"},
        {{"--frame-every", "5"}, "option '--frame-every' needs --frames"},
        {{"--frames-per-decade", "101", "--frames", folder_ + "/f"},
         "option '--frames-per-decade' wants a whole number 1 ... 100, not '101'"},
        {{"--frames-per-decade", "5"}, "option '--frames-per-decade' needs --frames"},
        {{"--frames-per-decade", "5", "--frame-every", "2", "--frames", folder_ + "/f"},
         "options '--frame-every' and '--frames-per-decade' do not go together"},
        {{"--frames"}, "option '--frames' needs a folder name"},
        {{"--frames="}, "option '--frames' needs a folder name"},
        {{"--frames", "--cell", "2"}, "option '--frames' needs a folder name before the next option '--cell'"},
        {{"--frames", folder_ + "/file"}, "' exists and is not a folder"},
        {{"--frames", folder_ + "/file/sub"}, "' exists and is not a folder"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // Only the file written above is left: the folder f named in several rows must not be made for
    // a command line that is refused.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"file"});
}

// The new options' faults: one message naming the value, status 2, nothing
// on stdout, no work done.
TEST_F(BatchToolTest, MeasurementOptionFaultsNameTheValue)
{
    // Compared whole, so each row fixes the exact wording and the way the value is quoted, an
    // empty one as ''.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // stderr after "ising-batch: ", before " (see --help)"
    };
    // The start shared by all messages about a temperature that is no usable number; each row adds
    // the value in quotes.
    const std::string temperature = "option '--temperature' wants a finite number from 1e-150 up, not ";
    const std::string seed = "option '--seed' wants a whole number 1 ... 2147483646, not ";
    // Several of these values are ones the C library's strtod would read: it skips the blank in '
    // 2.4' and takes 0x1.3p+1 as 2.375, so the tool has to be stricter. 2,4 is a well-formed list
    // and fails only for want of --summary, while 2;4 is no number at all. --discard must leave at
    // least one sweep to measure, so 100 of 100 is refused; without --sweeps it is held against
    // the default in force, 50000 with --summary and 1000 with --chains alone.
    const Case cases[] = {
        {{"--temperature", "0"}, temperature + "'0'"},
        {{"--temperature", "-2.4"}, temperature + "'-2.4'"},
        {{"--temperature", "-0"}, temperature + "'-0'"},
        {{"--temperature", "nan"}, temperature + "'nan'"},
        {{"--temperature", "inf"}, temperature + "'inf'"},
        {{"--temperature", "1e999"}, temperature + "'1e999'"},   // overflows to infinity
        {{"--temperature", "1e-999"}, temperature + "'1e-999'"}, // underflows to 0
        {{"--temperature", "5e-309"}, temperature + "'5e-309'"}, // 1 / T would be infinite
        {{"--temperature", "9.99e-151"}, temperature + "'9.99e-151'"},   // N / T^2 would overflow
        {{"--temperature", "2.4x"}, temperature + "'2.4x'"},
        {{"--temperature", "2;4"}, temperature + "'2;4'"},
        {{"--temperature", "2,4"}, "option '--temperature' with several temperatures needs --summary"},
        {{"--temperature", " 2.4"}, temperature + "' 2.4'"},
        {{"--temperature", "0x1.3p+1"}, temperature + "'0x1.3p+1'"},
        {{"--temperature", "."}, temperature + "'.'"},
        {{"--temperature="}, temperature + "''"},
        {{"--seed", "0"}, seed + "'0'"},
        {{"--seed", "2147483647"}, seed + "'2147483647'"},
        {{"--seed", "-5"}, seed + "'-5'"},
        {{"--seed", "+5"}, seed + "'+5'"},
        {{"--seed", "1e3"}, seed + "'1e3'"},
        {{"--seed", "99999999999999999999"}, seed + "'99999999999999999999'"},
        {{"--start", "warm"}, "option '--start' wants hot, cold or auto, not 'warm'"},
        {{"--start", "Hot"}, "option '--start' wants hot, cold or auto, not 'Hot'"},
        {{"--start="}, "option '--start' wants hot, cold or auto, not ''"},
        {{"--summary=yes"}, "option '--summary' takes no value"},
        {{"-h=yes"}, "option '-h' takes no value"},
        {{"--summary", "--sweeps", "100", "--discard", "100"},
         "option '--discard' wants fewer than the 100 sweeps of --sweeps, not '100'"},
        {{"--summary", "--discard", "50000"},
         "option '--discard' wants fewer than the 50000 sweeps of --sweeps, not '50000'"},   // the summary's default
        {{"--chains", "c", "--discard", "1000"},
         "option '--discard' wants fewer than the 1000 sweeps of --sweeps, not '1000'"},   // the rows' default
        {{"--summary", "--sweeps", "0"}, "option '--summary' needs at least one sweep (--sweeps is 0)"},
        {{"--discard", "5"}, "option '--discard' needs --summary or --chains"},
        {{"--discard", "auto"}, "option '--discard' needs --summary or --chains"},
        {{"--summary", "--discard", "Auto"}, "option '--discard' wants a whole number 0 ... 500000, not 'Auto'"},
        {{"--summary", "--discard", "-1"}, "option '--discard' wants a whole number 0 ... 500000, not '-1'"},
        {{"--frame-every", "2"}, "option '--frame-every' needs --frames"},
        {{"--frame-every", "0", "--frames", "x"}, "option '--frame-every' wants a whole number at least 1, not '0'"},
        {{"--frames="}, "option '--frames' needs a folder name"},
        {{"--frames", "--sweeps", "2"}, "option '--frames' needs a folder name before the next option '--sweeps'"},
        {{"--jobs", "0"}, "option '--jobs' wants a whole number 1 ... 256, not '0'"},
        {{"--jobs", "257"}, "option '--jobs' wants a whole number 1 ... 256, not '257'"},
        {{"--cell", "0"}, "option '--cell' wants a whole number 1 ... 16, not '0'"},
        {{"--cell", "17"}, "option '--cell' wants a whole number 1 ... 16, not '17'"},
        {{"--temperature"}, "option '--temperature' needs a value"},
        {{"--seed", "--summary"}, "option '--seed' needs a value before the next option '--summary'"},
        // A later good value does not hide an earlier bad one.
        {{"--seed", "0", "--seed", "5"}, seed + "'0'"},
    };
    // The message serves as the trace, as it already names the option and the value at fault.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + " (see --help)\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    EXPECT_TRUE(FolderEntries().empty());
}

// The model's options and the scans: each fault gets one message naming
// the value, status 2, nothing on stdout, no work done.
TEST_F(BatchToolTest, ModelOptionAndScanFaultsNameTheValue)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // stderr after "ising-batch: ", before " (see --help)"
    };
    // The shared beginnings of the messages. A value that is bad on its own is quoted after them;
    // one inside a list is followed by the whole list, as in 'x' in '16,x', so that it can be
    // found in a long one.
    const std::string side = "option '--size' wants a whole number 4 ... 1024, not ";
    const std::string sideRange =
        "option '--size' wants a range FROM:TO:STEP of whole numbers with FROM <= TO, FROM and TO 4 ... 1024, not ";
    const std::string field = "option '--field' wants a finite number, not ";
    // Here only the step must be above zero. The ends may come in either order, while a range of
    // sizes must not run downwards: 64:16:16 is refused below.
    const std::string fieldRange = "option '--field' wants a range FROM:TO:STEP of finite numbers with STEP > 0, not ";
    const std::string rule = "option '--update' wants heat-bath, wolff or swendsen-wang, not ";
    // Inside the test folder, so a snapshot written in spite of the refusal would be found by the
    // check at the end.
    const std::string snapshot = folder_ + "/x.pbm";
    // The counts behind some rows: 16:1024:1 would be 1009 sizes and -1:1:0.001 would be 2001
    // fields, both above 1000. Doubles are found after ranges are expanded: 16:64:16 already holds
    // 32, and 2:3:0.1 already holds 2.2. For the cluster rules the field must be exactly zero, so
    // even -1e-300 is refused, and the message names that field and not the 0 before it.
    const Case cases[] = {
        {{"--size", "3"}, side + "'3'"},
        {{"--size", "1025"}, side + "'1025'"},
        {{"--size", "16.0"}, side + "'16.0'"},
        {{"--size", "-16"}, side + "'-16'"},
        {{"--size="}, side + "''"},
        {{"--size", "16,x", "--summary"}, side + "'x' in '16,x'"},
        {{"--size", "64:16:16", "--summary"}, sideRange + "'64:16:16'"},
        {{"--size", "16:64:0", "--summary"}, sideRange + "'16:64:0'"},
        {{"--size", "16:2000:16", "--summary"}, sideRange + "'16:2000:16'"},
        {{"--size", "16:1024:1", "--summary"}, "option '--size' gives more than 1000 sizes"},
        {{"--size", "16:64:16,32", "--summary"}, "option '--size' gives size 32 twice in '16:64:16,32'"},
        {{"--size", "16,32"}, "option '--size' with several sizes needs --summary"},
        {{"--size", "16,32", "--summary", "--snapshot", snapshot}, "option '--snapshot' takes a single size, not a scan"},
        {{"--size", "--summary"}, "option '--size' needs a value before the next option '--summary'"},
        {{"--field", "abc"}, field + "'abc'"},
        {{"--field", "nan"}, field + "'nan'"},
        {{"--field", "-inf"}, field + "'-inf'"},
        {{"--field", "1e999"}, field + "'1e999'"},
        {{"--field", "0x1p1"}, field + "'0x1p1'"},
        {{"--field", " 1"}, field + "' 1'"},
        {{"--field="}, field + "''"},
        {{"--field", "1,,2", "--summary"}, field + "'' in '1,,2'"},
        {{"--field", "0:1:0", "--summary"}, fieldRange + "'0:1:0'"},
        {{"--field", "0:1:-0.5", "--summary"}, fieldRange + "'0:1:-0.5'"},
        {{"--field", "0:1", "--summary"}, fieldRange + "'0:1'"},
        {{"--field", "-1:1:0.001", "--summary"}, "option '--field' gives more than 1000 fields"},
        {{"--field", "-1:1"}, fieldRange + "'-1:1'"},
        {{"--field", "0,1"}, "option '--field' with several fields needs --summary"},
        {{"--field", "0,1", "--summary", "--frames", folder_ + "/f"}, "option '--frames' takes a single field, not a scan"},
        {{"--field", "0,1,0", "--continue", "--summary", "--chains", folder_ + "/c"},
         "option '--chains' takes no hysteresis loop (--continue): there each field's Starts begin from the field "
         "before, not as a run at that field, so they are no ensemble of their own to merge"},
        {{"--field", "0,1", "--temperature", "2,3", "--summary"},
         "options '--temperature' and '--field' cannot both scan: give one of them a single value"},
        {{"--field", "-1:1:0.5,0", "--summary"},
         "option '--field' gives field 0 twice, which only a hysteresis loop (--continue) may"},
        {{"--continue"}, "option '--continue' needs a field scan (several --field values)"},
        {{"--continue", "--field", "0.5", "--summary"}, "option '--continue' needs a field scan (several --field values)"},
        {{"--continue=yes"}, "option '--continue' takes no value"},
        {{"--update", "metropolis"}, rule + "'metropolis'"},
        {{"--update", "Wolff"}, rule + "'Wolff'"},
        {{"--update", "heat_bath"}, rule + "'heat_bath'"},
        {{"--update="}, rule + "''"},
        {{"--update"}, "option '--update' needs a value"},
        {{"--update", "wolff", "--field", "0.5"}, "option '--update' wolff needs zero field, not --field 0.5"},
        {{"--update", "swendsen-wang", "--field", "0,-1e-300", "--summary"},
         "option '--update' swendsen-wang needs zero field, not --field -1e-300"},
        // A temperature twice in a scan, however written.
        {{"--temperature", "1:3:0.1,1:3:0.1", "--summary"},
         "option '--temperature' gives temperature 1 twice in '1:3:0.1,1:3:0.1'"},
        {{"--temperature", "2.2,2:3:0.1", "--summary"}, "option '--temperature' gives temperature 2.2 twice in '2.2,2:3:0.1'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        // The arguments are the trace here, because two rows expect the same message about
        // --continue.
        SCOPED_TRACE(shown);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + " (see --help)\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    // Covers the snapshot, frames and chains paths named in the rows: none of them may have been
    // created.
    EXPECT_TRUE(FolderEntries().empty());
}

// The help names every option with its range and default.
TEST_F(BatchToolTest, HelpListsEveryOptionWithItsRangeAndDefault)
{
    const Outcome o = Run({"--help"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Pairs an entry's heading with a piece of text it must contain. The heading includes the
    // placeholder, as in --size L, so renaming one there breaks the lookup. An option with two
    // texts to find has two rows.
    const std::pair<const char*, const char*> expected[] = {
        {"--sweeps N", "0 ... 500000 (default 1000, with --summary 50000)"},
        {"--starts K", "1 ... 1000 (default 1)"},
        {"--first-start F", "1 ... 4096 (default 1)"},
        {"--every M", "M >= 1 (default 1)"},
        {"--temperature T", "k_B = 1), any finite T >= 1e-150 (default 2.4); or several, for a scan"},
        {"--temperature T", "or both, no temperature twice; several need --summary"},
        {"--seed S", "1 ... 2147483646 (default 2593)"},
        {"--start KIND", "(the default)"},
        {"--size L", "L x L spins, 4 ... 1024 (default 250); or several, for a scan"},
        {"--field H", "any finite number (default 0); or several, for a field scan at one temperature"},
        {"--continue", "only with several --field values"},
        {"--update RULE", "heat-bath: single-spin heat-bath moves at random sites (the default)"},
        {"--summary", "exact value"},
        {"--discard N", "(default: a tenth of --sweeps)"},
        {"--snapshot FILE", "(default: none)"},
        {"--cell PIXELS", "1 ... 16"},
        {"--frames DIR", "DIR/start-KKKK-pass-PPPPPP.png (default: none)"},
        {"--frame-every M", "M >= 1 (default 1)"},
        {"--frames-per-decade N", "N a decade, 1 ... 100"},
        {"--frames-replace", "only with --frames"},
        {"--frame-label", "into a band at the top left of each frame, for movies; only with --frames"},
        {"--chains FILE", "for --merge; with or without --summary, and in a scan every point's"},
        {"--merge FILE...", "(alone: no other option but --partial; with --critical [--curves FILE]"},
        {"--partial", "say on stderr which Starts are missing"},
        {"--reweight FROM:TO:STEP", "with --summary at one point in zero field"},
        {"--critical", "every size of --size (at least 3) run at the one --temperature T0"},
        {"--curves FILE", "with --critical: write each size's reweighted U, chi and |m|"},
        {"--jobs J", "1 ... 256"},
        {"--piece K/N", "make only the K-th (K from 0) of N near-equal shares of the run's pieces"},
        {"--piece K/N", "a scan's share writes no table but its --chains file"},
        {"-h, --help", "show this text"},
        {"--version", "version"},
    };
    // Each option's entry: its line and the indented lines after it, joined.
    std::map<std::string, std::string> entries;
    // The heading of the entry being read, or empty between entries.
    std::string current;
    for (const std::string& line : Lines(o.out)) {
        // An entry begins with two blanks and a dash, and its heading runs to the next pair of
        // blanks. The single blank in "-h, --help" therefore does not cut it short. With no such
        // pair the heading is the rest of the line and its text starts out empty.
        if (line.rfind("  -", 0) == 0) {
            current = line.substr(2, line.find("  ", 2) - 2);
            entries[current] = line.substr(2 + current.size());
        } else if (!current.empty() && line.rfind("    ", 0) == 0) {
            // A wrapped line keeps its indentation here; the blanks are reduced when the entry is
            // compared.
            entries[current] += " " + line;
        } else {
            // Any other line closes the entry, so a paragraph after the options is not added to
            // the last of them.
            current.clear();
        }
    }
    for (const auto& [option, text] : expected) {
        SCOPED_TRACE(option);
        // Must come before entries[option] is used: on a map, that would add an empty entry for a
        // missing option and so upset the count at the end.
        ASSERT_EQ(entries.count(option), 1u) << o.out;
        std::string joined;   // blanks of the wrapping as one
        // Drops leading blanks and turns each run of blanks into one, so a text is found even
        // where the help breaks it over two lines and indents the second.
        for (const char c : entries[option])
            if (c != ' ' || (!joined.empty() && joined.back() != ' '))
                joined += c;
        EXPECT_NE(joined.find(text), std::string::npos) << joined;
    }
    std::set<std::string> options;   // an option may have several texts to find
    for (const auto& [option, text] : expected)
        options.insert(option);
    // Every expected option was found above, so equal counts mean that the help lists no other. An
    // option added to the help fails here until it has a row in the table.
    EXPECT_EQ(entries.size(), options.size()) << o.out;
}
}  // namespace
