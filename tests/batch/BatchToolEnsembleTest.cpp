// ising-batch's ensembles as a user meets them, through the real executable:
// Starts that would repeat an earlier one are refused, and a run cut into
// pieces with --first-start gives the bytes of the whole run.
#include "BatchToolFixture.h"

#include <algorithm>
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
}  // namespace
