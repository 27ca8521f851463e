// The benthic rates handed to the box instance of their output, a recording
// box fake: once per computing call, after their scaling, under the rate's
// name.
#include "BottomBenthicStepFixture.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"

#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace BD = ModuleBoxDif;

using ModuleBottomBenthicBoxes = ModuleBottomBenthicStep;

std::vector<BD::fake::BoxDifCall> RateCalls() {
    std::vector<BD::fake::BoxDifCall> calls;
    for (const BD::fake::BoxDifCall& c : BD::fake::Calls())
        if (c.Operation == "BoxDifWqRate2D") calls.push_back(c);
    return calls;
}

TEST_F(ModuleBottomBenthicBoxes, ComputingCallsHandTheScaledRatesOver) {
    MB::BottomObject& b = BuildModel(
        "MACROALGAE : 1\nNITROGEN : 1\n",
        kAlgae + BenthicRateBlock("FIRSTPROP : macroalgae\nSECONDPROP : ammonia\nNAME : uptake\n") +
            BenthicRateBlock("FIRSTPROP : macroalgae\nSECONDPROP : grossprod\nNAME :  gross \n"));
    Column();
    // Without a box instance the rates are computed all the same.
    ASSERT_EQ(b.ObjBoxDifBenthic, nullptr);
    ASSERT_EQ(Step(), 0);
    EXPECT_TRUE(RateCalls().empty());

    BD::fake::Reset();
    int stat = -1;
    BD::StartBoxDif(b.ObjBoxDifBenthic, b.ObjBoxDifBenthic, b.ObjBathymetry, b.ObjGeometry, b.ObjTime, b.ObjMap,
                    b.ObjHorizontalMap, b.ObjHorizontalGrid, std::nullopt, std::nullopt, std::nullopt, nullptr,
                    nullptr, std::nullopt, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_EQ(Step(), 0);
    const MB::BenthicRate& uptake = *b.FirstBenthicRate;
    const MB::BenthicRate& gross = *b.LastBenthicRate;
    const std::vector<BD::fake::BoxDifCall> calls = RateCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Name, "Bottom_uptake");
    EXPECT_EQ(calls[0].Rate, uptake.Field.Data());
    EXPECT_EQ(calls[1].Name, "Bottom_gross");
    EXPECT_EQ(calls[1].Rate, gross.Field.Data());
    for (const BD::fake::BoxDifCall& c : calls) EXPECT_EQ(c.Instance, b.ObjBoxDifBenthic);
    // Handed over after the scaling by mass and volume.
    EXPECT_FLOAT_EQ(gross.Field(2, 2), b.BenthicModel.GrossProduction * b.FirstProperty->Mass.Field(2, 2) *
                                           static_cast<float>(CellVolume()) / 60.0f);

    // A call that computes nothing hands nothing over.
    ASSERT_EQ(Step(GeometryTime() + 60.0f), 0);
    EXPECT_EQ(RateCalls().size(), 2u);

    BD::fake::FailWith()["BoxDifWqRate2D"] = 12;
    EXPECT_FATAL_REPORT(Step(), "ModifyBenthicModel - ModuleBottom ERR08");
    // The kill ends this instance only with the box output the bottom starts
    // it with: the test ends the one it started.
    BD::fake::FailWith().clear();
    BD::KillBoxDif(b.ObjBoxDifBenthic);
}

}  // namespace
