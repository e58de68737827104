// Scans and shares across machines, as a user meets them through the real
// executable: a scan's chains file, and the chains files of its --piece
// shares merged in any order, give the bytes of one run of the whole scan
// (table and notices); a one-point run's shares give its rows; and what no
// share or merge can be is refused with one line before any work.
#include "BatchToolFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A scan small enough for moments: two sides, three temperatures across
// Tc, four Starts each.
const std::vector<std::string> ScanOptions = {"--summary", "--size",   "12,8", "--temperature", "2,2.3,2.6",
                                              "--start",   "auto",     "--sweeps", "40",          "--starts",
                                              "4",         "--seed",   "17"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::string Joined(const std::vector<std::string>& arguments)
{
    std::string joined;
    for (const std::string& a : arguments)
        joined += a + " ";
    return joined;
}

TEST_F(BatchToolTest, AScansPiecesMergeIntoTheBytesOfOneRun)
{
    const Outcome one = Run(ScanOptions);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_FALSE(one.out.empty());
    struct Case {
        const char* what;
        long shares;       // 0: the whole scan in one file
        const char* jobs;
    };
    const std::vector<Case> cases = {{"whole, one process", 0, "1"}, {"whole, three workers", 0, "3"},
                                     {"two shares", 2, "1"},          {"three shares, three workers", 3, "3"},
                                     {"every piece its own", 24, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> files;
        for (long k = 0; k < std::max(c.shares, 1L); ++k) {
            const std::string file = folder_ + "/" + std::to_string(k) + ".chains";
            std::vector<std::string> arguments = With(ScanOptions, {"--jobs", c.jobs, "--chains", file});
            if (c.shares > 0)
                arguments = With(arguments, {"--piece", std::to_string(k) + "/" + std::to_string(c.shares)});
            const Outcome share = Run(arguments);
            ASSERT_EQ(share.status, 0) << share.err;
            if (c.shares == 0) {   // the table as without --chains
                EXPECT_EQ(share.out, one.out);
                EXPECT_EQ(share.err, one.err);
            } else {   // no table, one line that says what the share is
                EXPECT_EQ(share.out, "");
                EXPECT_EQ(share.err.rfind("ising-batch: piece " + std::to_string(k) + "/" + std::to_string(c.shares) +
                                              ": ",
                                          0),
                          0u)
                    << share.err;
                EXPECT_NE(share.err.find(" of the scan's 24 Starts"), std::string::npos) << share.err;
                EXPECT_EQ(std::count(share.err.begin(), share.err.end(), '\n'), 1) << share.err;
            }
            EXPECT_EQ(ReadFile(file).rfind("ising-batch-chains format=4 ", 0), 0u);
            files.push_back(file);
        }
        std::reverse(files.begin(), files.end());   // any order
        const Outcome merged = Run(With({"--merge"}, files));
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.out, one.out);
        EXPECT_EQ(merged.err, one.err);
        for (const std::string& file : files)
            std::remove(file.c_str());
    }
}

// A one-point run's shares are runs of consecutive Starts: their rows, the
// header once, are the whole run's, and their chains merge into its summary.
TEST_F(BatchToolTest, AOnePointRunsSharesGiveItsRowsAndSummary)
{
    const std::vector<std::string> options = {"--sweeps", "6", "--every", "3", "--starts", "7", "--seed", "5"};
    const Outcome rows = Run(options);
    const Outcome summary = Run(With(options, {"--summary"}));
    ASSERT_EQ(rows.status + summary.status, 0) << rows.err << summary.err;
    for (const long shares : {2L, 3L, 7L}) {
        SCOPED_TRACE(std::to_string(shares) + " shares");
        std::string joined = std::string(Header) + "\n";
        std::vector<std::string> files;
        for (long k = 0; k < shares; ++k) {
            const std::string file = folder_ + "/" + std::to_string(k) + ".chains";
            const Outcome share =
                Run(With(options, {"--piece", std::to_string(k) + "/" + std::to_string(shares), "--chains", file}));
            ASSERT_EQ(share.status, 0) << share.err;
            ASSERT_EQ(share.out.rfind(std::string(Header) + "\n", 0), 0u);
            joined += share.out.substr(std::string(Header).size() + 1);
            EXPECT_NE(share.err.find("of the run's 7"), std::string::npos) << share.err;
            files.insert(files.begin(), file);
        }
        EXPECT_EQ(joined, rows.out);
        const Outcome merged = Run(With({"--merge"}, files));
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.out, summary.out);
        EXPECT_EQ(merged.err, summary.err);
        // Without the last share's file the merge sees the gap at the end.
        const Outcome missing = Run(With({"--merge"}, std::vector<std::string>(files.begin() + 1, files.end())));
        EXPECT_EQ(missing.status, 2);
        EXPECT_NE(missing.err.find("the last, ends with start"), std::string::npos) << missing.err;
        for (const std::string& file : files)
            std::remove(file.c_str());
    }
}

TEST_F(BatchToolTest, WhatNoShareCanBeIsRefusedBeforeAnyWork)
{
    const std::string chains = folder_ + "/c.chains";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // after "ising-batch: ", before " (see --help)"
    };
    const std::vector<Case> cases = {
        {{"--piece", "3/3"}, "option '--piece' wants K below N (shares 0 ... 2), not '3/3'"},
        {{"--piece", "0/0"}, "option '--piece' wants at least one share (N in K/N), not '0/0'"},
        {{"--piece", "1"}, "option '--piece' wants K/N, two whole numbers (the K-th of N shares, K from 0), not '1'"},
        {{"--piece", "-1/3"}, "option '--piece' wants K/N, two whole numbers (the K-th of N shares, K from 0), not "
                              "'-1/3'"},
        {{"--piece", "1/+3"}, "option '--piece' wants K/N, two whole numbers (the K-th of N shares, K from 0), not "
                              "'1/+3'"},
        {{"--starts", "4", "--piece", "0/5"},
         "option '--piece' '0/5' cuts the run's 4 pieces (a Start at a point each) into 5 shares: give at most 4"},
        {{"--summary", "--temperature", "2,3", "--starts", "2", "--chains", chains, "--piece", "1/5"},
         "option '--piece' '1/5' cuts the run's 4 pieces (a Start at a point each) into 5 shares: give at most 4"},
        {{"--starts", "4", "--first-start", "5", "--piece", "0/2"},
         "options '--piece' and '--first-start' do not go together: the share chooses its own Starts"},
        {{"--summary", "--size", "8,12", "--first-start", "3", "--chains", chains},
         "option '--first-start' does not cut a scan's chains file, whose identity holds the whole scan's Starts: "
         "cut it with --piece"},
        {{"--summary", "--size", "8,12", "--piece", "0/2"},
         "option '--piece' in a scan needs --chains: the share's chains file is what it gives, for --merge"},
        {{"--merge", chains, "--piece", "0/2"}, "option '--merge' takes no other option, not '--piece'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "ising-batch: " + c.message + " (see --help)\n");
        EXPECT_TRUE(FolderEntries().empty());
    }
}

// The merge of a scan's shares refuses a missing share, a share of another
// seed and a one-point file among them, with one line and status 2.
TEST_F(BatchToolTest, AScansMergeRefusesWhatIsNoPieceOfIt)
{
    std::vector<std::string> files;
    for (long k = 0; k < 3; ++k) {
        files.push_back(folder_ + "/" + std::to_string(k) + ".chains");
        const Outcome o = Run(With(ScanOptions, {"--piece", std::to_string(k) + "/3", "--chains", files.back()}));
        ASSERT_EQ(o.status, 0) << o.err;
    }
    const std::string otherSeed = folder_ + "/other.chains";
    std::vector<std::string> reseeded = ScanOptions;
    *std::find(reseeded.begin(), reseeded.end(), "17") = "18";
    ASSERT_EQ(Run(With(reseeded, {"--piece", "1/3", "--chains", otherSeed})).status, 0);
    const std::string onePoint = folder_ + "/one.chains";
    ASSERT_EQ(Run({"--sweeps", "40", "--chains", onePoint, "--size", "8"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a share missing", {files[0], files[2]}, "of seed 17 are in none of the chains files"},
        {"a share of another seed", {files[0], otherSeed, files[2]}, "of seed 18 are in none of the chains files"},
        {"a one-point file", {files[0], onePoint, files[1], files[2]},
         "are pieces of different runs: one point and a scan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Run(With({"--merge"}, c.files));
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // --partial takes them and says what is missing first, then the table.
    const Outcome partial = Run({"--merge", files[0], files[2], "--partial"});
    EXPECT_EQ(partial.status, 0) << partial.err;
    EXPECT_EQ(partial.err.rfind("ising-batch: incomplete scan: at size ", 0), 0u) << partial.err;
    EXPECT_EQ(partial.out.rfind("size,temperature,energy,", 0), 0u) << partial.out;
}
}  // namespace
