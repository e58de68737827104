// --piece K/N: the shares of a run's pieces cover every piece once, in
// order, each near its due cost, the same on every call; and a
// run's plan takes its share of the pieces the whole run would make.
#include "BatchOptions.h"
#include "PieceShares.h"
#include "RunPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
// costs repeated: count pieces of each cost, in that order.
std::vector<uint64_t> Costs(const std::vector<std::pair<uint64_t, size_t>>& runs)
{
    std::vector<uint64_t> costs;
    for (const auto& [cost, count] : runs)
        costs.insert(costs.end(), count, cost);
    return costs;
}

TEST(PieceSharesTest, SharesCoverEveryPieceOnceNearTheirDueCost)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> costs;
        long shares;
    };
    const std::vector<Case> cases = {
        {"one share", Costs({{100, 7}}), 1},
        {"equal pieces, even", Costs({{144, 12}}), 4},
        {"equal pieces, uneven", Costs({{144, 13}}), 5},
        {"as many shares as pieces", Costs({{400, 3}, {144, 3}}), 6},
        {"two sides, six shares", Costs({{400, 128}, {144, 128}}), 6},
        {"one piece dearer than a share", Costs({{1000000, 1}, {1, 9}}), 5},
        {"dear pieces last", Costs({{1, 9}, {1000000, 2}}), 4},
        {"three sides", Costs({{1048576, 5}, {4096, 40}, {16, 300}}), 7},
        {"the largest costs", Costs({{1048576 * 1000ULL, 1000}}), 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t whole = std::accumulate(c.costs.begin(), c.costs.end(), uint64_t{0});
        const uint64_t dearest = *std::max_element(c.costs.begin(), c.costs.end());
        long next = 0;
        for (long k = 0; k < c.shares; ++k) {
            const PieceShare share = ShareOfPieces(c.costs, k, c.shares);
            EXPECT_EQ(share.begin, next) << "share " << k;   // no gap, no piece twice
            EXPECT_GE(share.count, 1) << "share " << k;
            const PieceShare again = ShareOfPieces(c.costs, k, c.shares);
            EXPECT_EQ(again.begin, share.begin) << "share " << k;
            EXPECT_EQ(again.count, share.count) << "share " << k;
            uint64_t cost = 0;
            for (long i = share.begin; i < share.begin + share.count && i < static_cast<long>(c.costs.size()); ++i)
                cost += c.costs[static_cast<size_t>(i)];
            // Within one piece of the due cost, but where a piece alone
            // outweighs a share and others must still get one each.
            const double due = static_cast<double>(whole) / static_cast<double>(c.shares);
            if (dearest <= whole / static_cast<uint64_t>(c.shares)) {
                EXPECT_LE(std::abs(static_cast<double>(cost) - due), static_cast<double>(dearest))
                    << "share " << k << " costs " << cost << ", due " << due;
            }
            next = share.begin + share.count;
        }
        EXPECT_EQ(next, static_cast<long>(c.costs.size()));
    }
}

// The plan of the whole run with the plan of each share: the shares' units
// are the whole run's, in order, each once; the larger side weighs more.
TEST(PieceSharesTest, APlanTakesItsShareOfTheWholeRunsPieces)
{
    struct Case {
        std::vector<std::string> arguments;
        long shares;
    };
    const std::vector<Case> cases = {
        {{"--sweeps", "10", "--starts", "16", "--size", "20,12", "--temperature", "2:2.7:0.1", "--summary", "--chains",
          "c"},
         6},
        {{"--sweeps", "10", "--starts", "7", "--first-start", "1"}, 3},
        {{"--sweeps", "10", "--starts", "5", "--size", "8,60", "--field", "0,0.5", "--summary", "--chains", "c"}, 20},
        {{"--sweeps", "10", "--starts", "9"}, 9},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const BatchParseResult whole = ParseBatchArguments(c.arguments);
        ASSERT_EQ(whole.error, "");
        const RunPlan all = PlanRun(whole.options);
        EXPECT_FALSE(all.IsShare());
        EXPECT_EQ(all.PieceCount(), all.AllPieces());
        std::vector<std::string> seen;   // every share's pieces, as "start at point"
        long previousLast = all.FirstUnit() - 1;
        uint64_t wholeCost = 0, dearestPiece = 0;
        for (long unit = all.FirstUnit(); unit <= all.LastUnit(); ++unit) {
            const uint64_t piece = PieceCost(all.points[all.PieceAt(unit).points[0]].size, 1);
            wholeCost += piece;
            dearestPiece = std::max(dearestPiece, piece);
        }
        for (long k = 0; k < c.shares; ++k) {
            std::vector<std::string> arguments = c.arguments;
            // --piece refuses --first-start: the one-point case drops it.
            const auto first = std::find(arguments.begin(), arguments.end(), "--first-start");
            if (first != arguments.end())
                arguments.erase(first, first + 2);
            arguments.insert(arguments.end(), {"--piece", std::to_string(k) + "/" + std::to_string(c.shares)});
            const BatchParseResult parsed = ParseBatchArguments(arguments);
            ASSERT_EQ(parsed.error, "") << "share " << k;
            const RunPlan share = PlanRun(parsed.options);
            EXPECT_TRUE(share.IsShare());
            EXPECT_EQ(share.FirstUnit(), previousLast + 1) << "share " << k;
            previousLast = share.LastUnit();
            uint64_t cost = 0;
            for (long unit = share.FirstUnit(); unit <= share.LastUnit(); ++unit) {
                const Piece piece = share.PieceAt(unit);
                const Piece same = all.PieceAt(unit);
                EXPECT_EQ(piece.points, same.points) << "unit " << unit;
                EXPECT_EQ(piece.start, same.start) << "unit " << unit;
                seen.push_back(std::to_string(piece.start) + " at " + all.PointName(piece.points[0]));
                cost += PieceCost(all.points[piece.points[0]].size, 1);
            }
            const double due = static_cast<double>(wholeCost) / static_cast<double>(c.shares);
            EXPECT_LE(std::abs(static_cast<double>(cost) - due), static_cast<double>(dearestPiece)) << "share " << k;
        }
        EXPECT_EQ(previousLast, all.LastUnit());
        EXPECT_EQ(static_cast<long>(seen.size()), all.AllPieces());
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());   // none twice
    }
    // With two sides the shares of the larger hold fewer pieces.
    const BatchParseResult a = ParseBatchArguments(
        {"--sweeps", "10", "--starts", "16", "--size", "20,12", "--temperature", "2,2.5", "--summary", "--chains", "c",
         "--piece", "0/4"});
    const BatchParseResult b = ParseBatchArguments(
        {"--sweeps", "10", "--starts", "16", "--size", "20,12", "--temperature", "2,2.5", "--summary", "--chains", "c",
         "--piece", "3/4"});
    ASSERT_EQ(a.error + b.error, "");
    const RunPlan first = PlanRun(a.options), last = PlanRun(b.options);
    EXPECT_EQ(first.points[first.PieceAt(first.FirstUnit()).points[0]].size, 20);
    EXPECT_EQ(last.points[last.PieceAt(last.LastUnit()).points[0]].size, 12);
    EXPECT_LT(first.PieceCount(), last.PieceCount());
}
}  // namespace
