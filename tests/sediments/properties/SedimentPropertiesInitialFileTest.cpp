// Fields taken back from the initial-state file, which is the final-values
// file of the run before: a property's concentrations over Size, and a 2-D
// characteristic over the work domain.
#include "SedimentPropertiesFixture.h"

#include <filesystem>

inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;

class ModuleSedimentPropertiesInitialFile : public SedimentFixture {
protected:
    void SetUp() override {
        SedimentFixture::SetUp();
        Me().Size = Size3D{0, 3, 0, 3, 0, 4};
        Me().WorkSize = Size3D{1, 2, 1, 2, 1, 3};
        Me().InitialFile = "final.hdf";
        // The final file of the run before: one group per property, the data
        // set "Field" over Size.
        Stored.Allocate(tidra::BoundsOf(Me().Size), 0.0f);
        for (int k = 0; k <= 4; ++k)
            for (int j = 0; j <= 3; ++j)
                for (int i = 0; i <= 3; ++i) Stored(i, j, k) = static_cast<float>(100 * i + 10 * j + k) / 8.0f;
        WriteInitialFile<tidra::Array3DView<const float>>("final.hdf", "oxygen", "Field", Stored, Me().Size);
        Oxygen.ID.Name = "oxygen";
        Oxygen.Concentration.Allocate(tidra::BoundsOf(Me().Size), 1.0f);
    }
    tidra::Array3D<float> Stored;
    SedimentProperty Oxygen;
};

TEST_F(ModuleSedimentPropertiesInitialFile, APropertyTakesEveryCellOfItsGroup) {
    ReadOldConcBoundariesHDF(Me(), Oxygen);
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 3; ++i) EXPECT_EQ(Oxygen.Concentration(i, j, k), Stored(i, j, k));
}

TEST_F(ModuleSedimentPropertiesInitialFile, AGroupOfAnotherCaseIsNotFound) {
    Oxygen.ID.Name = "Oxygen";
    EXPECT_STOP(ReadOldConcBoundariesHDF(Me(), Oxygen), "HDFReadScalar - ModuleHDFOutput - ERR00");
}

// A file of a grid of one row less, or one layer more, stops before a value is
// taken, naming the file, the key that named it and both grids.
TEST_F(ModuleSedimentPropertiesInitialFile, AFileOfAnotherGridStopsNamingBoth) {
    for (const auto& [window, held] : {std::pair{Size3D{0, 2, 0, 3, 0, 4}, "3 x 4 x 5"},
                                       std::pair{Size3D{0, 3, 0, 3, 0, 5}, "4 x 4 x 6"}}) {
        SCOPED_TRACE(held);
        tidra::Array3D<float> other(tidra::BoundsOf(window), 2.0f);
        WriteInitialFile<tidra::Array3DView<const float>>("other.hdf", "oxygen", "Field", other, window);
        Me().InitialFile = "other.hdf";
        Output().Clear();
        EXPECT_STOP(ReadOldConcBoundariesHDF(Me(), Oxygen),
                    "Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR04.");
        EXPECT_EQ(Output().Out(), " Initial file other.hdf, named by SED_INI, was written for another grid: its fields "
                                  "hold " + std::string(held) + " values (I x J x K), this run's grid 4 x 4 x 5\n");
        for (float v : Oxygen.Concentration) ASSERT_EQ(v, 1.0f);
    }
}

TEST_F(ModuleSedimentPropertiesInitialFile, AMissingFileStopsAfterItsLine) {
    Me().InitialFile = "nothing.hdf";
    EXPECT_STOP(ReadOldConcBoundariesHDF(Me(), Oxygen),
                "Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR01.");
    EXPECT_EQ(Output().Out(), " Fatal error ! The file " + tidra::CutPad("nothing.hdf", 128) + " does not exist .\n");
}

TEST_F(ModuleSedimentPropertiesInitialFile, AnOld2DCharacteristicFillsTheWorkDomain) {
    const Size3D rows{1, 2, 1, 2, 1, 1};
    tidra::Array2D<float> rate(tidra::Bounds<2>{{1, 1}, {2, 2}}, 0.0f);
    rate(1, 1) = 0.5f;
    rate(2, 1) = 1.5f;
    rate(1, 2) = 2.5f;
    rate(2, 2) = 3.5f;
    WriteInitialFile<tidra::Array2DView<const float>>("rate.hdf", "Diff_Rate", "Diff_Rate", rate, rows);
    Me().InitialFile = "rate.hdf";
    // The method is not looked at when the field is old.
    OpenBlock(Block("DFR_OLD : 1\nDFR_INITIALIZATION_METHOD : no method at all\n"));
    Characteristic2D c;
    Construct_2D_Characteristics(Me(), c, "Diff_Rate", "DFR", "Diff_Rate", ModuleEnterData::FromBlock, 0.0f);
    EXPECT_TRUE(c.Old);
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 3; ++i)
            EXPECT_EQ(c.Field2D(i, j), i >= 1 && i <= 2 && j >= 1 && j <= 2 ? rate(i, j) : NullReal) << i << j;

    // The module's own final file holds no group for a characteristic.
    Me().InitialFile = "final.hdf";
    Characteristic2D none;
    EXPECT_STOP(
        Construct_2D_Characteristics(Me(), none, "Diff_Rate", "DFR", "Diff_Rate", ModuleEnterData::FromBlock, 0.0f),
        "HDFReadScalar - ModuleHDFOutput - ERR00");
}

}  // namespace
