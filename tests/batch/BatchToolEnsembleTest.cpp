// ising-batch's ensembles as a user meets them, through the real executable:
// Starts that would repeat an earlier one are refused, a run cut into
// pieces with --first-start gives the bytes of the whole run, and the
// pieces' chains files merge into the whole run's summary.
#include "BatchToolFixture.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {
size_t LineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string Shown(const std::vector<std::string>& arguments)
{
    std::string shown;
    for (const std::string& a : arguments)
        shown += a + " ";
    return shown;
}

// Every Start of N sweeps begins 62500 (1 + 3N) draws after the one before,
// and only the counter modulo 16384 tells Starts apart: with N = 1365 all
// Starts are Start 1, with N = 341 every fourth, with N = 5 every 256th, and
// with an even N every 4096th.
TEST_F(BatchToolTest, StartsThatWouldRepeatAreRefusedBeforeAnyWork)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* named;   // what the message says of the period
    };
    const std::vector<Case> refused = {
        {{"--sweeps", "1365", "--starts", "2"}, "the only Start that --sweeps 1365 gives"},
        {{"--sweeps", "341", "--starts", "5", "--summary"}, "the 4 different Starts that --sweeps 341 gives"},
        {{"--sweeps", "85", "--starts", "17", "--jobs", "4"}, "the 16 different Starts that --sweeps 85 gives"},
        {{"--sweeps", "5", "--first-start", "250", "--starts", "8"}, "the 256 different Starts that --sweeps 5 gives"},
        {{"--sweeps", "10", "--first-start", "4000", "--starts", "98"}, "the 4096 different Starts"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--snapshot", folder_ + "/last.pbm", "--frames", folder_ + "/frames"});
        SCOPED_TRACE(Shown(arguments));
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(LineCount(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--seed"), std::string::npos) << o.err;   // what to do instead
        EXPECT_TRUE(FolderEntries().empty());
    }
    // Up to the last different Start all is well.
    const std::vector<std::vector<std::string>> accepted = {
        {"--sweeps", "341", "--starts", "4", "--every", "341"},
        {"--sweeps", "5", "--first-start", "250", "--starts", "7", "--every", "5"},
        {"--sweeps", "2", "--first-start", "4096", "--every", "2"},
    };
    for (const auto& arguments : accepted) {
        SCOPED_TRACE(Shown(arguments));
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
}

// Pieces of a run made with --first-start, in this process or in workers,
// give the whole run's rows (the header once), frames and, from the piece
// with the last Start, its snapshot.
TEST_F(BatchToolTest, PiecesGiveTheBytesOfTheWholeRun)
{
    const std::vector<std::string> common = {"--sweeps", "6", "--every", "2", "--frame-every", "4", "--seed", "77"};
    auto run = [&](const std::string& name, const std::vector<std::string>& range) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), range.begin(), range.end());
        arguments.insert(arguments.end(),
                         {"--frames", folder_ + "/frames-" + name, "--snapshot", folder_ + "/" + name + ".pbm"});
        return Run(arguments);
    };
    const Outcome whole = run("whole", {"--starts", "6"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(LineCount(whole.out), 1u + 6 * 4);   // the header, then passes 0, 2, 4 and 6 of 6 Starts
    const auto wholeFrames = FilesOf(folder_ + "/frames-whole");
    ASSERT_EQ(wholeFrames.size(), 6u * 3);          // passes 0, 4 and 6
    const std::vector<std::vector<std::vector<std::string>>> cuts = {
        {{"--starts", "2"}, {"--first-start", "3", "--starts", "1"}, {"--first-start=4", "--starts", "3"}},
        {{"--starts", "3", "--jobs", "3"}, {"--first-start", "4", "--starts", "3", "--jobs", "2"}},
        {{"--first-start", "1", "--starts", "5", "--jobs", "1"}, {"--first-start", "6", "--jobs", "4"}},
    };
    for (size_t k = 0; k < cuts.size(); ++k) {
        SCOPED_TRACE("cut " + std::to_string(k));
        std::string rows;
        std::map<std::string, std::string> frames;
        std::string lastSnapshot;
        for (size_t n = 0; n < cuts[k].size(); ++n) {
            const std::string name = "cut" + std::to_string(k) + "-" + std::to_string(n);
            const Outcome piece = run(name, cuts[k][n]);
            ASSERT_EQ(piece.status, 0) << Shown(cuts[k][n]) << piece.err;
            EXPECT_TRUE(piece.err.empty()) << piece.err;
            const size_t header = piece.out.find('\n') + 1;
            ASSERT_EQ(piece.out.substr(0, header), whole.out.substr(0, header));
            rows += n == 0 ? piece.out : piece.out.substr(header);
            const auto pieceFrames = FilesOf(folder_ + "/frames-" + name);
            frames.insert(pieceFrames.begin(), pieceFrames.end());
            lastSnapshot = ReadFile(folder_ + "/" + name + ".pbm");
        }
        EXPECT_EQ(rows, whole.out);
        EXPECT_TRUE(frames == wholeFrames);
        EXPECT_EQ(lastSnapshot, ReadFile(folder_ + "/whole.pbm"));
    }
}

// The summary of one run, from its own chains file and from pieces made in
// any way (with or without --summary, in workers or not), merged in any
// order: the same bytes and the same notice.
TEST_F(BatchToolTest, MergedPiecesGiveTheSummaryOfOneRun)
{
    const std::vector<std::string> common = {"--sweeps", "300", "--temperature", "2.6", "--seed", "11",
                                             "--discard", "30"};
    auto run = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run(arguments);
    };
    const std::string wholeChains = folder_ + "/whole.chains";
    const Outcome whole = run({"--summary", "--starts", "5", "--chains", wholeChains, "--jobs", "1"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(LineCount(whole.out), 9u);   // the header and eight observables
    const Outcome alone = run({"--summary", "--starts", "5"});
    EXPECT_EQ(alone.out, whole.out);   // --chains changes nothing on stdout
    EXPECT_EQ(alone.err, whole.err);
    // Rows and chains from one run: the rows as without --chains.
    const std::string a = folder_ + "/a.chains", b = folder_ + "/b.chains", c = folder_ + "/c.chains";
    const Outcome rows = run({"--starts", "2", "--every", "100", "--chains", a, "--jobs", "2"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out, Run({"--sweeps", "300", "--temperature", "2.6", "--seed", "11", "--starts", "2", "--every",
                             "100"})
                            .out);
    ASSERT_EQ(run({"--first-start", "3", "--chains", b}).status, 0);
    ASSERT_EQ(run({"--summary", "--first-start", "4", "--starts", "2", "--chains", c, "--jobs", "2"}).status, 0);
    const std::vector<std::vector<std::string>> merges = {
        {wholeChains}, {a, b, c}, {c, b, a}, {b, c, a}, {c, a, b}};
    for (const auto& files : merges) {
        SCOPED_TRACE(Shown(files));
        std::vector<std::string> arguments = {"--merge"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const Outcome merged = Run(arguments);
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.out, whole.out);
        EXPECT_EQ(merged.err, whole.err);
    }
    // Each file also on its own, --merge=FILE as well.
    const Outcome joined = Run({"--merge=" + a, "--merge", b, c});
    EXPECT_EQ(joined.out, whole.out);
    // With each Start's own cut (--discard auto), the same, notice of the cuts too.
    const std::string autoA = folder_ + "/auto-a.chains", autoB = folder_ + "/auto-b.chains";
    const std::vector<std::string> automatic = {"--sweeps", "300", "--seed", "11", "--discard", "auto"};
    auto withAuto = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = automatic;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run(arguments);
    };
    const Outcome autoWhole = withAuto({"--summary", "--starts", "3"});
    ASSERT_EQ(autoWhole.status, 0) << autoWhole.err;
    ASSERT_EQ(withAuto({"--starts", "2", "--chains", autoA}).status, 0);
    ASSERT_EQ(withAuto({"--first-start", "3", "--chains", autoB, "--summary"}).status, 0);
    const Outcome autoMerged = Run({"--merge", autoB, autoA});
    EXPECT_EQ(autoMerged.status, 0) << autoMerged.err;
    EXPECT_EQ(autoMerged.out, autoWhole.out);
    EXPECT_EQ(autoMerged.err, autoWhole.err);
    // A fixed discard makes another ensemble.
    const std::string fixed = folder_ + "/fixed.chains";
    ASSERT_EQ(Run({"--sweeps", "300", "--seed", "11", "--discard", "30", "--first-start", "3", "--chains", fixed})
                  .status,
              0);
    const Outcome mixed = Run({"--merge", autoA, fixed});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("different ensembles: discard auto and 30"), std::string::npos) << mixed.err;
    // Pieces of another seed pool with these as further chains, in any order.
    const std::string other = folder_ + "/other.chains";
    ASSERT_EQ(Run({"--sweeps", "300", "--temperature", "2.6", "--seed", "12", "--discard", "30", "--starts", "3",
                   "--chains", other})
                  .status,
              0);
    const Outcome pooled = Run({"--merge", a, other, b, c});
    ASSERT_EQ(pooled.status, 0) << pooled.err;
    EXPECT_EQ(LineCount(pooled.out), 9u);
    EXPECT_NE(pooled.out, whole.out);
    EXPECT_EQ(Run({"--merge", other, c, b, a}).out, pooled.out);
}

// Files that are no pieces of one ensemble get one message naming them and
// status 2, and nothing on stdout.
TEST_F(BatchToolTest, MergeRefusesWhatIsNoPieceOfOneEnsemble)
{
    auto piece = [&](const std::string& name, const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {"--sweeps", "40", "--every", "40", "--chains", folder_ + "/" + name};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 0) << name << ": " << o.err;
        return folder_ + "/" + name;
    };
    const std::string first = piece("first", {"--starts", "2"});
    const std::string third = piece("third", {"--first-start", "3"});
    const std::string fourth = piece("fourth", {"--first-start", "4"});
    const std::string again = piece("again", {"--first-start", "2", "--starts", "2"});
    const std::string hotter = piece("hotter", {"--first-start", "3", "--temperature", "2.5"});
    const std::string cold = piece("cold", {"--first-start", "3", "--start", "cold"});
    const std::string longer = piece("longer", {"--first-start", "3", "--sweeps", "42"});
    const std::string discard = piece("discard", {"--first-start", "3", "--discard", "5"});
    const std::string text = ReadFile(third);
    auto write = [&](const std::string& name, const std::string& bytes) {
        WriteFile(folder_ + "/" + name, bytes);
        return folder_ + "/" + name;
    };
    const std::string cut = write("cut", text.substr(0, text.size() / 2));
    // A digit of the first Start's energy changed.
    const size_t digit = text.find('\n') + std::string("3 -0x1.").size() + 1;
    const std::string changed =
        write("changed", text.substr(0, digit) + (text[digit] == '1' ? "2" : "1") + text.substr(digit + 1));
    const std::string rows = write("rows.csv", std::string(Header) + "\n");
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> says;   // each in the one line
    };
    const std::vector<Case> cases = {
        {{first, fourth}, {"start 3 of seed 2593 is in none of the chains files", first, fourth}},
        {{fourth, third}, {"starts 1 ... 2 of seed 2593 are in none of the chains files", third}},
        {{third}, {"starts 1 ... 2 of seed 2593 are in none of the chains files", third, "the first"}},
        {{first, again}, {"both hold start 2", first, again}},
        {{first, first}, {"both hold start 1", first}},
        {{first, hotter}, {"different ensembles: temperature 2.4 and 2.5", first, hotter}},
        {{first, cold}, {"start hot and cold", cold}},
        {{first, longer}, {"sweeps 40 and 42", longer}},
        {{first, discard}, {"discard 4 and 5", discard}},
        {{first, cut}, {"cut short", cut}},
        {{first, changed}, {"checksum does not match", changed}},
        {{rows, first}, {"not a chains file", rows}},
        {{first, folder_ + "/missing"}, {"No such file", folder_ + "/missing"}},
        {{first, folder_}, {"is a folder", folder_}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--merge"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        SCOPED_TRACE(Shown(arguments));
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(LineCount(o.err), 1u) << o.err;
        for (const std::string& words : c.says)
            EXPECT_NE(o.err.find(words), std::string::npos) << o.err;
    }
    // And the good ones do merge.
    EXPECT_EQ(Run({"--merge", fourth, third, first}).status, 0);
    // --merge takes its files and nothing else.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--merge"}, {"--merge", first, "--summary"}, {"--jobs", "2", "--merge", first},
          {"--merge", ""}}) {
        SCOPED_TRACE(Shown(arguments));
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(LineCount(o.err), 1u) << o.err;
    }
}

// The chains file appears whole once the last Start is done, or not at all:
// an interrupted run leaves the old file as it was and no temporary file,
// and a path that cannot take it is refused before the run.
TEST_F(BatchToolTest, ChainsFileIsWrittenWholeOrNotAtAll)
{
    const std::string path = folder_ + "/kept.chains";
    WriteFile(path, "old\n");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const Outcome o = Run({"--sweeps", "500000", "--starts", "3", "--jobs", jobs, "--chains", path}, 0.5);
        EXPECT_EQ(o.status, 130) << o.err;
        EXPECT_EQ(ReadFile(path), "old\n");
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kept.chains"});
    }
    const Outcome folder = Run({"--sweeps", "10", "--chains", folder_});
    EXPECT_EQ(folder.status, 2);
    EXPECT_TRUE(folder.out.empty()) << folder.out;
    EXPECT_NE(folder.err.find(folder_), std::string::npos) << folder.err;
    const Outcome noSweeps = Run({"--sweeps", "0", "--chains", path});
    EXPECT_EQ(noSweeps.status, 2);
    EXPECT_NE(noSweeps.err.find("'--chains' needs at least one sweep"), std::string::npos) << noSweeps.err;
    EXPECT_EQ(ReadFile(path), "old\n");
    // A hysteresis loop's fields are no ensembles of their own.
    const Outcome loop = Run({"--sweeps", "10", "--summary", "--field", "0,1,0", "--continue", "--chains", path});
    EXPECT_EQ(loop.status, 2);
    EXPECT_NE(loop.err.find("'--chains' takes no hysteresis loop"), std::string::npos) << loop.err;
    EXPECT_EQ(ReadFile(path), "old\n");
    const Outcome made = Run({"--sweeps", "10", "--chains", path});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ReadFile(path).rfind("ising-batch-chains format=3 version=", 0), 0u);
}

// A scan's sweeps a Start that take its two workers past the second after
// which progress shows: under the sanitizers the tool is about seven times
// slower, and a fifth of them is still enough.
#if defined(__SANITIZE_ADDRESS__)
constexpr long ProgressScanSweeps = 600;
#else
constexpr long ProgressScanSweeps = 3000;
#endif

// What a terminal shows on stderr while a run with the summary goes on, in
// workers too, a scan's as well: the Start and pass, and at the end the
// sweeps per second.
TEST_F(BatchToolTest, SummaryInWorkersShowsProgressOnATerminal)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;   // each long enough to pass the second after which progress shows
        size_t lines;                         // the table's: its header and a line an observable or temperature
        const char* progress;                 // a scan's Start 1 may be done before the second is up
        long sweepsMade;
    };
    const std::vector<Case> cases = {
        {"jobs 1", {"--summary", "--starts", "2", "--sweeps", "6000", "--jobs", "1"}, 9, "start 1/2  pass ", 12000},
        {"jobs 2", {"--summary", "--starts", "2", "--sweeps", "6000", "--jobs", "2"}, 9, "start 1/2  pass ", 12000},
        {"a scan in workers",
         {"--summary", "--temperature", "2.0,2.4", "--starts", "2", "--sweeps", std::to_string(ProgressScanSweeps),
          "--jobs", "2"},
         3,
         "/2  pass ",
         4 * ProgressScanSweeps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int terminal = -1, side = -1;
        ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
        Launch launch;
        launch.arguments = c.arguments;
        launch.inChild = [side] { dup2(side, STDERR_FILENO); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(LineCount(o.out), c.lines);
        fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
        std::string shown;
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<size_t>(got));
        close(terminal);
        close(side);
        EXPECT_NE(shown.find(c.progress), std::string::npos) << shown;
        EXPECT_NE(shown.find(std::to_string(c.sweepsMade) + " sweeps in "), std::string::npos) << shown;
    }
}
}  // namespace
