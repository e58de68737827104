// The Binder cumulant row on series of known statistics: a normal m has
// U = 0 and its linearised estimator 2 x^2 - x^4 / 3 - 1 (x = m / sigma)
// the variance 8 / 3; pooling takes U of the pooled moments, not the mean
// of the chains' U's, which many short chains leave biased.
#include "RunSummary.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr int Side = 10;
constexpr double Temperature = 2.4;
constexpr double LinearisedVariance = 8.0 / 3.0;   // of 2 x^2 - x^4 / 3 - 1, x standard normal

// Cluster updates have no floor under the slowest tau (ModelFacts.h), so
// the series' own taus are all that set the slow tail.
const ModelPoint Point{Side, Temperature, 0.0, UpdateRule::Wolff};

ChainSeries ChainOfMagnetisations(const std::vector<double>& m)
{
    ChainSeries chain;
    for (const double x : m)
        chain.Add(-1.0, x, 10.0);
    return chain;
}

const ObservableEstimate& Binder(const std::vector<SummaryRow>& rows)
{
    for (const SummaryRow& row : rows)
        if (row.observable == SummaryObservable::BinderCumulant)
            return row.estimate;
    ADD_FAILURE() << "no binder_cumulant row";
    return rows.front().estimate;
}

// Independent and AR(1) normal m: U = 0 within errors, and the error is the
// linearised estimator's, sqrt(2 tau 8 / 3 / n). For a normal x the
// estimator 2 x^2 - x^4 / 3 - 1 is -H4(x) / 3, H4 the fourth Hermite
// polynomial, whose autocorrelation in a normal AR(1) of rho is rho^(4t):
// tau = (1 + rho^4) / (2 (1 - rho^4)).
TEST(BinderCumulantTest, NormalMagnetisationHasZeroCumulantAndTheLinearisedError)
{
    struct Case {
        const char* name;
        double rho;
    };
    const Case cases[] = {{"independent", 0.0}, {"AR(1) 0.8", 0.8}};
    constexpr size_t n = 400000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> m = c.rho == 0.0 ? IndependentNormal(n, 0.0, 1.0, 31) : AutoRegressive(n, c.rho, 31);
        const double sigma = std::sqrt(c.rho == 0.0 ? 1.0 : AutoRegressiveVariance(c.rho));
        for (double& x : m)
            x *= 0.1 / sigma;
        const std::vector<SummaryRow> rows = SummariseRun({ChainOfMagnetisations(m)}, Point);
        const ObservableEstimate& u = Binder(rows);
        const double rho4 = std::pow(c.rho, 4.0);
        const double tau = (1.0 + rho4) / (2.0 * (1.0 - rho4));
        EXPECT_NEAR(u.mean, 0.0, 4.0 * u.error);
        EXPECT_NEAR(u.tau, tau, 4.0 * u.tauError);
        EXPECT_NEAR(u.error, std::sqrt(2.0 * tau * LinearisedVariance / n), 0.1 * u.error);
        EXPECT_TRUE(u.windowFound);
        EXPECT_EQ(u.lengthNeededInTau, DerivedReliableLengthInTau);
    }
}

// m = +-0.7 at random: m^2 is constant, U = 2/3 exactly and nothing
// fluctuates; m = 0 throughout: U has no value, given as 0 without an error.
TEST(BinderCumulantTest, ConstantMomentsGiveTheirCumulantWithoutError)
{
    std::vector<double> ordered = IndependentNormal(1000, 0.0, 1.0, 5), zero(1000, 0.0);
    for (double& x : ordered)
        x = x < 0.0 ? -0.7 : 0.7;
    const ObservableEstimate u = Binder(SummariseRun({ChainOfMagnetisations(ordered)}, Point));
    EXPECT_NEAR(u.mean, 2.0 / 3.0, 1e-13);
    EXPECT_EQ(u.error, 0.0);
    const ObservableEstimate none = Binder(SummariseRun({ChainOfMagnetisations(zero)}, Point));
    EXPECT_EQ(none.mean, 0.0);
    EXPECT_EQ(none.error, 0.0);
}

// 4000 chains of 100 independent normal samples: each chain's U is biased
// by 2 / n (to first order in 1 / n for a normal m), so the mean of the
// chains' U's is off by several pooled errors; U of the pooled moments is
// not. A single chain's pooled U is its own.
TEST(BinderCumulantTest, PoolingTakesTheCumulantOfThePooledMoments)
{
    constexpr int chains = 4000;
    constexpr size_t n = 100;
    std::vector<ChainResult> results;
    double meanOfChains = 0.0;
    for (int k = 0; k < chains; ++k) {
        results.push_back(AnalyseChain(ChainOfMagnetisations(IndependentNormal(n, 0.0, 0.1, 1000 + k)), Point));
        meanOfChains += results.back().observables[static_cast<int>(SummaryObservable::BinderCumulant)].mean / chains;
    }
    const ObservableEstimate pooled = Binder(CombineChains(results, Point));
    EXPECT_NEAR(pooled.mean, 0.0, 4.0 * pooled.error);
    EXPECT_NEAR(pooled.error, std::sqrt(LinearisedVariance / (chains * n)), 0.15 * pooled.error);
    EXPECT_NEAR(meanOfChains, 2.0 / n, 4.0 * pooled.error);
    EXPECT_GT(meanOfChains, 5.0 * pooled.error) << "the chains' U's are expected biased";

    const ChainResult& one = results.front();
    const ObservableEstimate alone = Binder(CombineChains({one}, Point));
    EXPECT_NEAR(alone.mean, one.observables[static_cast<int>(SummaryObservable::BinderCumulant)].mean, 1e-14);
}
}  // namespace
