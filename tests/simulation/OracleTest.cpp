// The program's sweep against the plain reference transcription: same
// lattice, same draw counter, same flips and the same painter calls in the
// same order, over many sweeps and across a second Start.
#include "LatticeCopy.h"
#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"
#include "ScriptedWindow.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>

// Test names and messages show the kernel by name (found by GoogleTest
// beside the kernel's type, so not in an unnamed namespace).
void PrintTo(SweepKernel kernel, std::ostream* out);
void PrintTo(SweepKernel kernel, std::ostream* out)
{
    *out << (kernel == SweepKernel::Portable ? "Portable" : "Avx2");
}

namespace {
constexpr int OracleSweeps = 1000;

WindowRecording* ProgramPaints;
void RecordProgramPaint(int32_t i, int32_t j, Spin spin)
{
    ProgramPaints->Paint(i, j, spin);
}

// The program's state against the reference's; the first difference.
::testing::AssertionResult SameState(const ReferenceModel& reference)
{
    if (RandomCounter != reference.counter)
        return ::testing::AssertionFailure() << "draw counter " << RandomCounter << ", reference " << reference.counter;
    if (AcceptedFlipCount != reference.accepted)
        return ::testing::AssertionFailure() << "accepted flips " << AcceptedFlipCount << ", reference "
                                             << reference.accepted;
    if (std::memcmp(RandomTable, reference.table, sizeof RandomTable) != 0)
        return ::testing::AssertionFailure() << "random tables differ";
    if (std::memcmp(CopyLattice().data(), reference.lattice, sizeof reference.lattice) != 0)
        return ::testing::AssertionFailure() << "lattices differ";
    return ::testing::AssertionSuccess();
}

// Run for each form of the sweep's stages: the one picked at run time on
// this machine, and the other where the processor has it.
class OracleTest : public ::testing::TestWithParam<SweepKernel> {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

TEST_P(OracleTest, SweepsMatchReferenceAcrossTwoStarts)
{
    if (!UseSweepKernel(GetParam()))
        GTEST_SKIP() << "this processor lacks AVX2, BMI1 or BMI2";
    WindowRecording programPaints, referencePaints;
    ProgramPaints = &programPaints;
    SetWindowOperations({nullptr, nullptr, RecordProgramPaint});
    auto reference = std::make_unique<ReferenceModel>();
    reference->paint = [&](int32_t i, int32_t j, int16_t spin) { referencePaints.Paint(i, j, spin); };

    for (int start = 1; start <= 2; ++start) {
        SeedRandomTable(RunSeed);
        BuildNeighbourTables();
        FillStartConfiguration();
        BuildAcceptTable();
        reference->Seed(RunSeed);
        reference->FillStart();
        reference->BuildAccept();
        ASSERT_TRUE(SameState(*reference)) << "start configuration of Start " << start;
        const int sweeps = start == 1 ? OracleSweeps : 50;
        for (int sweep = 1; sweep <= sweeps; ++sweep) {
            Sweep();
            reference->Sweep();
            if (sweep % 100 == 0 || sweep == sweeps) {
                ASSERT_TRUE(SameState(*reference)) << "Start " << start << ", sweep " << sweep;
            }
            ASSERT_EQ(programPaints.paints, referencePaints.paints) << "sweep " << sweep;
            ASSERT_EQ(programPaints.paintFingerprint, referencePaints.paintFingerprint) << "sweep " << sweep;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, OracleTest, ::testing::Values(SweepKernel::Portable, SweepKernel::Avx2),
                         [](const ::testing::TestParamInfo<SweepKernel>& param) {
                             return ::testing::PrintToString(param.param);
                         });
}  // namespace
