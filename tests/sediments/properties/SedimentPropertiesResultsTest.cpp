// The output instants of the result file and the time series, on an
// instance built from its files.
#include "SedimentPropertiesInstanceFixture.h"

#include "foundation/Text.h"

namespace tidra::test::sediment {
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;

class ModuleSedimentPropertiesResults : public SedimentInstanceFixture {
protected:
    void SetUp() override {
        SedimentInstanceFixture::SetUp();
        Construct(std::string(kGridKeys) +
                  "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 2\n<endsedimentproperty>\n"
                  "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 3\n<endsedimentproperty>\n");
        ASSERT_NE(Instance, nullptr);
    }
    SedimentProperty& Oxygen() { return *Me().FirstProperty; }
    SedimentProperty& Ammonia() { return *Me().FirstProperty->Next; }
    // Output times of a property, in seconds from the start.
    void Times(SedimentProperty& p, std::vector<double> offsets) {
        p.OutputHDF = true;
        p.OutTime.Allocate(Bounds<1>{{1}, {static_cast<int>(offsets.size())}}, DateTime{});
        for (std::size_t n = 0; n < offsets.size(); ++n) p.OutTime(static_cast<int>(n) + 1) = Date(2003, 6, 1) + offsets[n];
        p.NextOutPut = 1;
    }
    void At(double offset) {
        Me().ActualTime = Date(2003, 6, 1) + offset;
        OutPut_Results_HDF(Instance);
        EXPECT_EQ(Me().ObjGeometry->Header.Readers, 0);
        EXPECT_TRUE(Me().SZZ.IsNull() && Me().DWZ.IsNull());
    }
};

TEST_F(ModuleSedimentPropertiesResults, DuePropertiesShareAnInstantAndSpentOnesStop) {
    Times(Oxygen(), {0.0});
    Times(Ammonia(), {0.0, 3600.0});
    At(0.0);
    EXPECT_EQ(Oxygen().NextOutPut, 2);
    EXPECT_EQ(Ammonia().NextOutPut, 2);
    At(1800.0);  // nothing due
    EXPECT_EQ(Ammonia().NextOutPut, 2);
    At(3659.9);  // the first step not earlier than the time
    EXPECT_EQ(Oxygen().NextOutPut, 2);
    EXPECT_EQ(Ammonia().NextOutPut, 3);
    EndInstance();
    // One depth data set and one instant record per instant written, one
    // data set per property output.
    const std::string groups = CommandOutput("hdp dumpvg results.hdf 2>&1");
    for (const auto& [group, entries] : std::vector<std::pair<std::string, int>>{
             {"CotaCentro; class = Scalar", 2}, {"Instant; class = Instant", 2},
             {"oxygen; class = Scalar", 1}, {"ammonia; class = Scalar", 2}}) {
        SCOPED_TRACE(group);
        EXPECT_THAT(groups, HasSubstr("name = " + group + ";\n     number of entries = " + std::to_string(entries) + ";"));
    }
}


// Each step of an output instant that fails stops with its text and leaves
// the geometry's views given back.
TEST_F(ModuleSedimentPropertiesResults, AFailedStepStopsWithItsText) {
    const struct {
        const char* Call;
        const char* Stop;
    } cases[] = {
        {"GetLayerThickness", "OutPut_Results_HDF - ModuleSedimentProperties - ERR01."},
        {"GetFaceDepth", "OutPut_Results_HDF - ModuleSedimentProperties - ERR02."},
        {"DepthParameters", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR03."},
        {"DepthWrite", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR04."},
        {"DepthFree", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR05."},
        {"InstantParameters", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR06."},
        {"InstantWrite", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR07."},
        {"PropertyParameters", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR08."},
        {"PropertyWrite", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR09."},
        {"UngetLayerThickness", "Subroutine OutPut_Results_HDF; ModuleSedimentProperties. ERR10."},
        {"UngetFaceDepth", "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR11."},
    };
    Times(Oxygen(), {0.0});
    Me().ActualTime = Date(2003, 6, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        Oxygen().NextOutPut = 1;
        FailNextOutputCall(c.Call);
        EXPECT_STOP(OutPut_Results_HDF(Instance), c.Stop);
        EXPECT_EQ(Me().ObjGeometry->Header.Readers, 0);
        EXPECT_TRUE(Me().SZZ.IsNull() && Me().DWZ.IsNull());
    }
    // The geometry refusing its views.
    Me().ObjGeometry->Header.WriteLock = true;
    EXPECT_STOP(OutPut_Results_HDF(Instance), "OutPut_Results_HDF - ModuleSedimentProperties - ERR01.");
    Me().ObjGeometry->Header.WriteLock = false;
}

}  // namespace
}  // namespace tidra::test::sediment
