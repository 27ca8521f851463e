// The first steps of the construction: bounds and file names.
#include "WaterPropertiesFixtures.h"

#include "foundation/Text.h"

#include <string>

namespace {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesConstruct : public WaterPropertiesTest {
protected:
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        W->BeginTime = Date(2003, 6, 1);
        W->EndTime = Date(2003, 6, 2);
        W->ActualTime = W->BeginTime;
    }
};

const char* AllFour =
    "DISPQUAL : wp.dat\nEUL_HDF : res.hdf\nEUL_FIN : fin.hdf\nEUL_INI : ini.hdf\n";

TEST_F(ModuleWaterPropertiesConstruct, GlobalVariablesTakeTheGeometryBoundsAndTheFileNames) {
    const Size3D expected = W->Size;
    const Size3D work = W->WorkSize;
    delete W;
    W = new WaterPropertiesInstance;
    W->ObjGeometry = Map->ObjGeometry;
    W->Density.Allocate(BoundsOf(expected), 1.0f);
    WriteFile("nomfich.dat", AllFour);
    Construct_GlobalVariables(W);
    EXPECT_EQ(W->PropertiesNumber, 0);
    EXPECT_EQ(W->WqRatesNumber, -9999999);
    EXPECT_EQ(BoundsOf(W->Size), BoundsOf(expected));
    EXPECT_EQ(BoundsOf(W->WorkSize), BoundsOf(work));
    EXPECT_FALSE(W->Density.Allocated());
    EXPECT_EQ(W->DataFile, CutPad("wp.dat", 128));
    EXPECT_EQ(W->ResultsFile, CutPad("res.hdf", 128));
    EXPECT_EQ(W->FinalFile, CutPad("fin.hdf", 128));
    EXPECT_EQ(W->InitialFile, CutPad("ini.hdf", 128));
    EXPECT_EQ(Output().Out(), "");
}

TEST_F(ModuleWaterPropertiesConstruct, MissingNamesAreBuiltFromTheRoot) {
    WriteFile("nomfich.dat", "ROOT : res/\nDISPQUAL : wp.dat\n");
    Read_WaterProperties_Files_Name(W);
    EXPECT_EQ(TrimRight(W->ResultsFile), "res/03060200.elt");
    EXPECT_EQ(TrimRight(W->FinalFile), "res/03060200.elf");
    EXPECT_EQ(TrimRight(W->InitialFile), "res/03060100.elf");
}

TEST_F(ModuleWaterPropertiesConstruct, FileNameStops) {
    const std::string form = "Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. ERR";
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), form + "02.");  // no file list
    WriteFile("nomfich.dat", "EUL_HDF : a\nROOT : res/\n");
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), form + "02.");
    // Without a root path the file list cannot build a missing dated name.
    WriteFile("nomfich.dat", "DISPQUAL : wp.dat\nEUL_HDF : a\nEUL_FIN : f\n");
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), "SUBROUTINE ReadFileName; Module ModuleEnterData. ERR01");
}

}  // namespace
