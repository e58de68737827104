// The critical-point analysis on data made from the exact scaling forms of
// the 2D Ising model with noise of known size: U = U* - A tanh(x) + b L^-2,
// chi = c L^(7/4) / (1 + x^2), |m| = d L^(-1/8) (1 - a tanh(x)),
// x = (T - Tc) L, whose crossings move as L^-3; each run's noise is an
// offset and a tilt of its curves, as a run reweighted over T has.
#include "CriticalPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr double Ustar = 0.61069, Amplitude = 0.3, Correction = 0.5;
constexpr int Runs = 16;
constexpr double BinderNoise = 0.004, ChiNoise = 0.02, MNoise = 0.01;   // per run: absolute, relative, relative

CriticalInput Synthetic(uint64_t seed)
{
    const double tc = ExactCriticalTemperature();
    CriticalInput input;
    // Fine enough that the local quadratics' slopes of tanh at L = 64 are
    // low by less than a tenth of 1/nu's error.
    for (int k = -100; k <= 100; ++k)
        input.temperatures.push_back(tc + 0.00025 * k);
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    for (const int side : {8, 16, 32, 64}) {
        SizeRuns s;
        s.side = side;
        const double l = side;
        for (int r = 0; r < Runs; ++r) {
            const double z[6] = {normal(engine), normal(engine), normal(engine),
                                 normal(engine), normal(engine), normal(engine)};
            std::vector<double> u, chi, m;
            for (const double t : input.temperatures) {
                const double x = (t - tc) * l, tilt = std::tanh(x);
                u.push_back(Ustar - Amplitude * tilt + Correction / (l * l) + BinderNoise * (z[0] + z[1] * tilt));
                chi.push_back(0.1 * std::pow(l, 1.75) / (1.0 + x * x) * (1.0 + ChiNoise * (z[2] + z[3] * tilt)));
                m.push_back(0.9 * std::pow(l, -0.125) * (1.0 - 0.2 * tilt) * (1.0 + MNoise * (z[4] + z[5] * tilt)));
            }
            s.binder.push_back(u);
            s.susceptibility.push_back(chi);
            s.absMagnetisation.push_back(m);
        }
        input.sizes.push_back(s);
    }
    return input;
}

struct Each {
    const char* name;
    CriticalEstimate CriticalAnalysis::*estimate;
    double exact;
};
const Each Estimates[] = {
    {"tc", &CriticalAnalysis::tc, 2.0 / std::log(1.0 + std::sqrt(2.0))},
    {"gamma/nu", &CriticalAnalysis::gammaOverNu, 1.75},
    {"beta/nu", &CriticalAnalysis::betaOverNu, 0.125},
    {"1/nu", &CriticalAnalysis::inverseNu, 1.0},
};

TEST(CriticalPointTest, ScalingFormsGiveTheExactValuesWithinErrors)
{
    const CriticalAnalysis a = AnalyseCriticalPoint(Synthetic(1));
    ASSERT_EQ(a.failure, "");
    ASSERT_EQ(a.crossings.size(), 3u);
    for (const Each& e : Estimates) {
        SCOPED_TRACE(e.name);
        const CriticalEstimate& c = a.*e.estimate;
        EXPECT_DOUBLE_EQ(c.exact, e.exact);
        EXPECT_NEAR(c.value, e.exact, 4.0 * c.error);
        EXPECT_GT(c.error, 0.0);
        EXPECT_NEAR(c.offInErrors, (c.value - c.exact) / c.error, 1e-12);
        EXPECT_GT(c.degrees, 0);
        EXPECT_LT(c.chiSquarePerDegree, 10.0);
    }
    EXPECT_EQ(a.tc.degrees, 1);         // three crossings, two parameters
    EXPECT_EQ(a.gammaOverNu.degrees, 2);   // four sizes
    // U at the largest sizes' crossing is near U*.
    EXPECT_NEAR(a.crossings.back().binder, Ustar, 0.01);
    EXPECT_EQ(FormatCriticalAnalysis(a).size(), 1u + 4 + 3);
    EXPECT_EQ(FormatCriticalAnalysis(a)[0], "quantity,value,error,chi2_per_dof,dof,exact,off_in_errors");
}

// Over 200 independent repetitions the estimates scatter as their errors
// say: spread / mean error in 0.8 ... 1.25, and no bias beyond a small part
// of the error.
TEST(CriticalPointTest, EstimatesScatterAsTheirErrorsSay)
{
    constexpr int repetitions = 200;
    double sum[4] = {}, squares[4] = {}, errors[4] = {};
    for (int r = 0; r < repetitions; ++r) {
        const CriticalAnalysis a = AnalyseCriticalPoint(Synthetic(100 + r), 60, 7 + r);
        ASSERT_EQ(a.failure, "") << r;
        for (int q = 0; q < 4; ++q) {
            const CriticalEstimate& c = a.*Estimates[q].estimate;
            sum[q] += c.value / repetitions;
            squares[q] += c.value * c.value / repetitions;
            errors[q] += c.error / repetitions;
        }
    }
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(Estimates[q].name);
        const double spread = std::sqrt((squares[q] - sum[q] * sum[q]) * repetitions / (repetitions - 1.0));
        EXPECT_GT(spread / errors[q], 0.8);
        EXPECT_LT(spread / errors[q], 1.25);
        EXPECT_NEAR(sum[q], Estimates[q].exact, 0.3 * errors[q]);
    }
}

// Each fault of the input is named, and nothing else is analysed.
TEST(CriticalPointTest, BadInputIsNamed)
{
    struct Case {
        const char* name;
        void (*spoil)(CriticalInput&);
        const char* says;
    };
    const Case cases[] = {
        {"two sizes", [](CriticalInput& in) { in.sizes.pop_back(), in.sizes.pop_back(); }, "fewer than three sizes"},
        {"unordered", [](CriticalInput& in) { std::swap(in.sizes[0], in.sizes[1]); }, "not strictly ascending"},
        {"one run", [](CriticalInput& in) { in.sizes[1].binder.resize(1); }, "fewer than two runs"},
        {"short curve", [](CriticalInput& in) { in.sizes[2].susceptibility[0].pop_back(); }, "one value per"},
        {"nan", [](CriticalInput& in) { in.sizes[0].absMagnetisation[3][4] = std::nan(""); }, "not a finite"},
        {"few temperatures", [](CriticalInput& in) { in.temperatures.resize(3); }, "fewer than 7 temperatures"},
        {"no crossing",
         [](CriticalInput& in) {
             for (auto& run : in.sizes[3].binder)
                 for (double& u : run)
                     u += 1.0;
         },
         "do not cross"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CriticalInput input = Synthetic(3);
        c.spoil(input);
        const CriticalAnalysis a = AnalyseCriticalPoint(input, 10);
        EXPECT_NE(a.failure.find(c.says), std::string::npos) << a.failure;
        EXPECT_TRUE(a.crossings.empty());
    }
}
}  // namespace
