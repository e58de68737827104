// A Start's analysis through its text line and back: every bit survives,
// whatever the values, and anything that is not such a line is refused.
#include "ChainResultText.h"
#include "RunSummary.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {
// Bitwise equality of doubles, except that any NaN equals a NaN of the same sign.
bool SameDouble(double a, double b)
{
    // A NaN matches only another NaN, so a NaN read back as a number, or the reverse, counts as a
    // difference. The payload bits are left out of the comparison; the sign is not.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    // Comparing the bytes tells -0.0 from 0.0, which == would call equal, and lets no rounding in
    // the last bit pass.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field comparison for both the round trip and the refusal tests. Doubles go through
// SameDouble because EXPECT_EQ would fail on two NaNs and accept 0.0 for -0.0. A new field of
// ObservableEstimate or ReweightedPoint is not checked until it is added here.
void ExpectSame(const ChainResult& a, const ChainResult& b)
{
    EXPECT_EQ(a.discarded, b.discarded);
    for (int i = 0; i < SummaryObservableCount; ++i) {
        SCOPED_TRACE(SummaryObservableName(static_cast<SummaryObservable>(i)));
        const ObservableEstimate &x = a.observables[i], &y = b.observables[i];
        EXPECT_TRUE(SameDouble(x.mean, y.mean)) << x.mean << " " << y.mean;
        EXPECT_TRUE(SameDouble(x.error, y.error)) << x.error << " " << y.error;
        EXPECT_TRUE(SameDouble(x.tau, y.tau)) << x.tau << " " << y.tau;
        EXPECT_TRUE(SameDouble(x.tauError, y.tauError));
        EXPECT_EQ(x.count, y.count);
        EXPECT_EQ(x.chains, y.chains);
        EXPECT_EQ(x.windowFound, y.windowFound);
        EXPECT_TRUE(SameDouble(x.lengthTau, y.lengthTau));
        EXPECT_TRUE(SameDouble(x.lengthNeededInTau, y.lengthNeededInTau));
        EXPECT_TRUE(SameDouble(x.lengthTauError, y.lengthTauError));
        EXPECT_TRUE(SameDouble(x.driftChiSquare, y.driftChiSquare));
        EXPECT_EQ(x.driftDegrees, y.driftDegrees);
        EXPECT_TRUE(SameDouble(x.slowestTau, y.slowestTau));
        EXPECT_TRUE(SameDouble(x.slowestTauError, y.slowestTauError));
        EXPECT_EQ(x.slowestWindowFound, y.slowestWindowFound);
    }
    // The loop below indexes both grids by a's size, so unequal sizes must end the comparison
    // here. ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(a.reweighted.size(), b.reweighted.size());
    for (size_t k = 0; k < a.reweighted.size(); ++k) {
        SCOPED_TRACE("grid point " + std::to_string(k));
        const ReweightedPoint &x = a.reweighted[k], &y = b.reweighted[k];
        // Only the first element names std::pair: it fixes the type of the list, and the braced
        // ones after it convert to that type.
        for (const auto& [u, v] : {std::pair{x.temperature, y.temperature}, {x.energy.value, y.energy.value},
                                   {x.energy.error, y.energy.error}, {x.specificHeat.value, y.specificHeat.value},
                                   {x.specificHeat.error, y.specificHeat.error},
                                   {x.absMagnetisation.value, y.absMagnetisation.value},
                                   {x.absMagnetisation.error, y.absMagnetisation.error},
                                   {x.susceptibility.value, y.susceptibility.value},
                                   {x.susceptibility.error, y.susceptibility.error},
                                   {x.binderCumulant.value, y.binderCumulant.value},
                                   {x.binderCumulant.error, y.binderCumulant.error},
                                   {x.effectiveSamples, y.effectiveSamples}})
            EXPECT_TRUE(SameDouble(u, v)) << u << " " << v;
        EXPECT_EQ(x.blocks, y.blocks);
        EXPECT_EQ(x.far, y.far);
    }
}

// A real analysis of a synthetic chain, and one with every awkward value.
ChainResult AnalysedChain()
{
    const std::vector<double> ar = AutoRegressive(5000, 0.8, 7);
    ChainSeries chain;
    // The magnetisation takes the same samples in another order: 7 and 5000 have no common factor,
    // so (i * 7) % 5000 visits each index exactly once. The third value is a sawtooth from 12000
    // to 12099.
    for (size_t i = 0; i < ar.size(); ++i)
        chain.Add(-1.2 + 0.01 * ar[i], 0.1 * ar[(i * 7) % ar.size()], 12000 + static_cast<double>(i % 100));
    return AnalyseChain(chain, 2.4, 62500);
}

// The same chain in a field, where the signed m has its numbers too.
ChainResult AnalysedChainInField()
{
    const std::vector<double> ar = AutoRegressive(5000, 0.8, 7);
    ChainSeries chain;
    for (size_t i = 0; i < ar.size(); ++i)
        chain.Add(-1.2 + 0.01 * ar[i], 0.3 + 0.1 * ar[(i * 7) % ar.size()], 12000 + static_cast<double>(i % 100));
    // The field is set on the point itself, so this chain goes through the AnalyseChain overload
    // that takes a ModelPoint, unlike the zero-field chain above.
    ModelPoint point = WindowModelAt(2.4);
    point.field = 0.05;
    return AnalyseChain(chain, point);
}

// A real analysis with its series reweighted to a grid, far points and all.
ChainResult AnalysedChainWithGrid()
{
    const std::vector<double> ar = AutoRegressive(5000, 0.8, 7);
    ChainSeries chain;
    for (size_t i = 0; i < ar.size(); ++i)
        chain.Add(-1.2 + 0.01 * ar[i], 0.1 * ar[(i * 7) % ar.size()], 12000 + static_cast<double>(i % 100));
    ChainResult r = AnalyseChain(chain, 2.4, 62500);
    // The grid from 2.3 to 2.5 in steps of 0.05 has five points: 2.3, 2.35, 2.4, 2.45 and 2.5. The
    // refusal test relies on that number when it looks for " grid 5 " in the text.
    r.reweighted = ReweightRange(chain.energy, chain.magnetisation, 256, 2.4, 2.3, 2.5, 0.05, 8);
    return r;
}

// Serves twice: as a result that is hard to write and read exactly, and as a recognisable filling
// that a refused read must leave as it was. It has no reweighted grid.
ChainResult AwkwardValues()
{
    ChainResult r;
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.0,
                             std::numeric_limits<double>::max(),
                             0.1,
                             -1.0 / 3.0};
    // n runs on across the observables. Each takes ten of the nine values, so the next one starts
    // one value later: the first mean is NaN, the second -NaN, the third infinity. Every
    // observable thus holds all nine values, and they move through the fields.
    int n = 0;
    for (ObservableEstimate& e : r.observables) {
        e.mean = values[n++ % 9];
        e.error = values[n++ % 9];
        e.tau = values[n++ % 9];
        e.tauError = values[n++ % 9];
        e.lengthTau = values[n++ % 9];
        e.lengthNeededInTau = values[n++ % 9];
        e.lengthTauError = values[n++ % 9];
        e.driftChiSquare = values[n++ % 9];
        e.slowestTau = values[n++ % 9];
        e.slowestTauError = values[n++ % 9];
        e.driftDegrees = n % 2 ? 0 : std::numeric_limits<size_t>::max();
        e.count = n % 2 ? std::numeric_limits<size_t>::max() : 0;
        e.chains = static_cast<size_t>(n);
        // n is 10, 20 and 30 after the first three observables, with remainders 1, 2 and 0 by 3:
        // only slowestWindowFound is set, then neither flag, then only windowFound. Flags swapped
        // in the text would therefore show.
        e.windowFound = n % 3 == 0;
        e.slowestWindowFound = n % 3 == 1;
    }
    // The largest count there is, so a reader that went through a double or a narrower integer
    // would lose it.
    r.discarded = std::numeric_limits<size_t>::max();
    return r;
}

// Writes, reads and compares four results: without a field, in a field, with awkward values and
// with a grid.
TEST(ChainResultTextTest, RoundTripIsExact)
{
    for (const ChainResult& original : {AnalysedChain(), AnalysedChainInField(), AwkwardValues(), AnalysedChainWithGrid()}) {
        const std::string text = ChainResultText(original);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        ChainResult read;
        ASSERT_TRUE(ReadChainResultText(text, read));
        ExpectSame(original, read);
        // Writing the read result again must give the same characters, so each of these results
        // has one text.
        EXPECT_EQ(ChainResultText(read), text);
    }
    // Makes sure that the chain in a field really has magnetisation numbers, so that the round
    // trip above did not compare an empty row.
    EXPECT_EQ(AnalysedChainInField().observables[static_cast<int>(SummaryObservable::Magnetisation)].count, 5000u);
    // Combined from text, the table is that of the results themselves.
    const ChainResult a = AnalysedChain();
    ChainResult b;
    ASSERT_TRUE(ReadChainResultText(ChainResultText(a), b));
    // The same chain is given twice, which is enough to go through the pooling of several Starts.
    const auto direct = CombineChains({a, a}, 2.4), viaText = CombineChains({b, b}, 2.4);
    ASSERT_EQ(direct.size(), viaText.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        EXPECT_TRUE(SameDouble(direct[i].estimate.error, viaText[i].estimate.error));
        EXPECT_EQ(direct[i].note, viaText[i].note);
    }
}

TEST(ChainResultTextTest, AnythingElseIsRefused)
{
    // This text has no grid, so its last field is the discarded count, which the cases below
    // remove or replace.
    const std::string good = ChainResultText(AnalysedChain());
    const std::string cases[] = {
        "",
        good.substr(0, good.rfind(' ')),   // a field short
        good + " 0x1p+0",                  // a field over
        good.substr(0, good.rfind(' ')) + " -1",   // discarded not a count
        good + " ",
        " " + good,
        good.substr(0, good.find(' ')) + "  " + good.substr(good.find(' ') + 1),   // an empty field
        good + "\n",
        "x" + good,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Filled beforehand, so that a reader which stores fields before it finds the error is
        // caught: a refusal must leave the result untouched.
        ChainResult read = AwkwardValues();
        EXPECT_FALSE(ReadChainResultText(text, read));
        ExpectSame(read, AwkwardValues());
    }
    // A grid cut short, over, with a count that is not its own, or a far flag other than 0 or 1.
    const std::string gridded = ChainResultText(AnalysedChainWithGrid());
    // The edits below cut at this position. Without the match, substr would be called with npos
    // and throw.
    ASSERT_NE(gridded.find(" grid 5 "), std::string::npos);
    const size_t gridAt = gridded.find(" grid 5 ");
    // " grid 5" is 7 characters long, so gridAt + 7 is the blank before the first point's fields.
    // Counts 6 and 4 then stand before five points. " grid 0" is refused too: a result without
    // points is written with no grid part at all. The last case changes the final character, the
    // last point's far flag.
    for (const std::string& text :
         {gridded.substr(0, gridded.rfind(' ')), gridded + " 0", good + " grid", good + " grid 0",
          gridded.substr(0, gridAt) + " grid 6" + gridded.substr(gridAt + 7),
          gridded.substr(0, gridAt) + " grid 4" + gridded.substr(gridAt + 7),
          gridded.substr(0, gridAt) + " mesh 5" + gridded.substr(gridAt + 7), gridded.substr(0, gridded.size() - 1) + "2"}) {
        // Only the last 80 characters are shown. The size is tested first because size() - 80
        // would wrap round for a shorter text.
        SCOPED_TRACE(text.substr(text.size() > 80 ? text.size() - 80 : 0));
        ChainResult read = AwkwardValues();
        EXPECT_FALSE(ReadChainResultText(text, read));
        ExpectSame(read, AwkwardValues());
    }
    // A count field that is not a plain count, windowFound other than 0 or 1.
    constexpr int Fields = SummaryObservableCount * 15 + 1;
    // Fifteen fields for each observable, then the discarded count.
    std::string fields[Fields];
    size_t position = 0;
    for (std::string& f : fields) {
        // For the last field find gives npos and substr stops at the end of the text. position
        // then wraps to 0, which does no harm as the loop is over; with fewer fields than expected
        // it would start again from the beginning.
        const size_t end = good.find(' ', position);
        f = good.substr(position, end - position);
        position = end + 1;
    }
    // The indices follow the order of the comparisons in ExpectSame: 4 is count, 5 chains, 6
    // windowFound, 11 driftDegrees and 14 slowestWindowFound of the first observable. 26 = 15 + 11
    // is driftDegrees of the second.
    for (const auto& [index, value] :
         {std::pair<int, const char*>{4, "-1"}, {4, "1.5"}, {5, "0x10"}, {6, "2"}, {11, "-0"}, {26, "1e3"}, {14, "2"}}) {
        // Joins the fields again with single blanks, one of them replaced, so the number of fields
        // stays right and only the bad value can cause the refusal.
        std::string text;
        for (int n = 0; n < Fields; ++n)
            text += (n ? " " : "") + (n == index ? std::string(value) : fields[n]);
        SCOPED_TRACE(text);
        ChainResult read;
        EXPECT_FALSE(ReadChainResultText(text, read));
    }
}
// A count reads in its one form only, within its range.
TEST(ChainResultTextTest, CountsReadInTheirOneForm)
{
    // Many of the refused forms are ones strtoull takes: a leading blank, a sign, leading zeros.
    // 18446744073709551615 is the largest 64-bit count; one more must be refused, not wrapped to
    // 0. The limits are inclusive at the lower end, as "0" with minimum 0 shows, and "3" is
    // refused under a minimum of 4.
    const struct {
        const char* text;
        unsigned long long minimum, maximum;
        bool read;
        unsigned long long value;
    } cases[] = {
        {"0", 0, 9, true, 0},
        {"7", 0, 9, true, 7},
        {"18446744073709551615", 0, ULLONG_MAX, true, ULLONG_MAX},
        {"18446744073709551616", 0, ULLONG_MAX, false, 0},
        {"10", 0, 9, false, 0},
        {"3", 4, 9, false, 0},
        {"00", 0, 9, false, 0},
        {"012", 0, 99, false, 0},
        {"-1", 0, 9, false, 0},
        {"+1", 0, 9, false, 0},
        {" 1", 0, 9, false, 0},
        {"1 ", 0, 9, false, 0},
        {"", 0, 9, false, 0},
        {"0x1", 0, 9, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // A value that no case expects, so the last check shows that a refused text leaves the
        // caller's variable alone.
        unsigned long long value = 12345;
        EXPECT_EQ(ReadCountText(c.text, c.minimum, c.maximum, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 12345u);
    }
}
}  // namespace
