// The reduction of a draw to a site index without a division, against r % L
// at every side the simulation takes: the condition its proof rests on
// (SiteIndex.h), and the values themselves at both ends of the draws' range
// and on both sides of many multiples of L, in the plain form and in the
// AVX2 kernel's.
#include "ModelChoice.h"
#include "RunControl.h"
#include "SiteIndex.h"
#include "SweepBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
constexpr uint64_t DrawRange = uint64_t{1} << DrawBits;   // draws lie below this
constexpr uint32_t EndRun = 1u << 16;                     // every draw this close to either end
constexpr int MultipleSamples = 4096;                     // multiples of L spread over the range

class SiteIndexTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

// Draws to check at side L: the runs at both ends, and kL - 1, kL, kL + 1
// for k spread evenly up to the last multiple below 2^31 (where the error
// term r e / (L 2^s) is largest).
const std::vector<uint32_t>& DrawsToCheck(uint32_t side)
{
    static std::vector<uint32_t> draws;
    draws.clear();
    for (uint32_t r = 0; r < EndRun; ++r) {
        draws.push_back(r);
        draws.push_back(static_cast<uint32_t>(DrawRange - 1 - r));
    }
    const uint64_t lastMultiple = (DrawRange - 1) / side;
    for (int n = 0; n <= MultipleSamples; ++n) {
        const uint64_t k = lastMultiple * static_cast<uint64_t>(n) / MultipleSamples;
        for (const int64_t delta : {-1, 0, 1}) {
            const int64_t r = static_cast<int64_t>(k * side) + delta;
            if (r >= 0 && static_cast<uint64_t>(r) < DrawRange)
                draws.push_back(static_cast<uint32_t>(r));
        }
    }
    while (draws.size() % 8 != 0)
        draws.push_back(0);
    return draws;
}

// M L = 2^s + e with 0 <= e < L and e (2^31 - 1) < 2^s: then floor(r M / 2^s)
// = floor(r / L) for every draw, and r M stays below 2^63.
TEST_F(SiteIndexTest, EverySideMeetsTheConditionOfExactness)
{
    for (int side = MinLatticeSide; side <= MaxLatticeSide; ++side) {
        const SiteDivisor d = SiteDivisorFor(side);
        ASSERT_EQ(d.side, static_cast<uint32_t>(side));
        ASSERT_LT(d.shift, 64u) << "side " << side;
        const unsigned __int128 power = static_cast<unsigned __int128>(1) << d.shift;
        const unsigned __int128 product = static_cast<unsigned __int128>(d.multiplier) * static_cast<unsigned __int128>(side);
        ASSERT_GE(product, power) << "side " << side << ": M below 2^s / L";
        const unsigned __int128 excess = product - power;
        ASSERT_LT(excess, static_cast<unsigned __int128>(side)) << "side " << side;
        ASSERT_LT(excess * (DrawRange - 1), power) << "side " << side << ": the error term can reach 1 / L";
        ASSERT_LT(static_cast<unsigned __int128>(d.multiplier) * (DrawRange - 1), static_cast<unsigned __int128>(1) << 63)
            << "side " << side;
    }
}

TEST_F(SiteIndexTest, PlainFormGivesTheRemainderAtEverySide)
{
    for (int side = MinLatticeSide; side <= MaxLatticeSide; ++side) {
        const SiteDivisor d = SiteDivisorFor(side);
        const uint32_t l = static_cast<uint32_t>(side);
        for (const uint32_t r : DrawsToCheck(l))
            if (SiteQuotient(r, d) != r / l || SiteIndexOf(r, d) != r % l)
                FAIL() << "side " << side << ", draw " << r << ": quotient " << SiteQuotient(r, d) << ", remainder "
                       << SiteIndexOf(r, d);
    }
}

TEST_F(SiteIndexTest, Avx2FormGivesTheRemainderAtEverySide)
{
#ifdef ISING_HAVE_AVX2_SWEEP
    if (BestSweepKernel() != SweepKernel::Avx2)
        GTEST_SKIP() << "this processor lacks AVX2, BMI1 or BMI2";
    std::vector<uint32_t> indices;
    for (int side = MinLatticeSide; side <= MaxLatticeSide; ++side) {
        const std::vector<uint32_t>& draws = DrawsToCheck(static_cast<uint32_t>(side));
        indices.assign(draws.size(), 0xDEADBEEFu);
        SiteIndicesAvx2(draws.data(), indices.data(), static_cast<int>(draws.size()), SiteDivisorFor(side));
        for (size_t k = 0; k < draws.size(); ++k)
            if (indices[k] != draws[k] % static_cast<uint32_t>(side))
                FAIL() << "side " << side << ", draw " << draws[k] << ": " << indices[k];
    }
#else
    GTEST_SKIP() << "no AVX2 kernel on this processor family";
#endif
}
}  // namespace
