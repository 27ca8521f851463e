// The soil's HDF results: the grid at opening, the data sets of each output
// instant in their order with their units, the velocity factor, and the
// failures of writes that report no status of their own.
#include "SoilFixture.h"

#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tidra::test::soil {
// A soil with uniform fields and two output instants is written to soil.hdf, which is then read
// back to check names, order, units and values. A test opens the file with Open_HDF_OutPut_File,
// which writes the grid, and calls SoilOutPut between ReadLockExternalModules and
// ReadUnLockExternalModules. It must close the file before the reader opens it. The last test
// calls Write_HDF_Format directly and makes one named write fail at a time.
inline namespace TIDRA_FILE_ID {

// Each field has one value throughout, so what a data set should hold at a water cell can be
// worked out by hand from the numbers below.
class ModuleSoilResults : public SoilFixture {
protected:
    void SetUp() override {
        SoilFixture::SetUp();
        SoilObject& me = Me();
        AllocateVariables(me);
        for (Array3D<float>* f : {&me.Theta, &me.ThetaS, &me.ThetaR})
            *f = Array3D<float>(BoundsOf(me.Size), 0.3f);
        me.Head.Fill(-2.0f);
        me.Condutivity.Fill(1e-5f);
        me.VelocityW.Fill(1e-7f);
        me.VelocityU.Fill(0.0f);
        me.VelocityV.Fill(0.0f);
        me.WaterLayer.Fill(0.01f);
        me.OutputFileName = "soil.hdf";
        me.OutPutOn = true;
        // The instants are numbered from 1 and NextOutPut is an index into them. It moves on by
        // one with each instant written and ends at 3, one past the last.
        me.OutTime = Array1D<DateTime>(1, 2);
        me.OutTime(1) = me.BeginTime;
        me.OutTime(2) = ModuleTime::TimePlusSeconds(me.BeginTime, 3600.0);
        me.OutPutNumber = 2;
        me.NextOutPut = 1;
        me.CurrentTime = me.BeginTime;
    }
    void TearDown() override {
        int stat = 0;
        // A test that ends on a stop leaves the results file open, so it is closed here while the
        // soil object that holds its handle still exists. The status is ignored, as the test is
        // already over.
        if (Soil && Me().ObjHDF) ModuleHDFOutput::HDFCloseFile(Me().ObjHDF, &stat);
        SoilFixture::TearDown();
    }
    void Close() {
        // Starts at -1 so that a close which never sets the status fails the check.
        int stat = -1;
        ModuleHDFOutput::HDFCloseFile(Me().ObjHDF, &stat);
        ASSERT_EQ(stat, 0);
    }
    // Names come in the order in which the data sets stand in the file, which the order test
    // relies on.
    std::vector<std::string> Names() {
        hdf4::File file("soil.hdf");
        std::vector<std::string> names;
        for (int n = 0; n < file.DataSetCount(); ++n) names.push_back(file.DataSetAt(n).Name);
        return names;
    }
};

TEST_F(ModuleSoilResults, EachDueInstantWritesItsDataSetsInOrder) {
    Map->ComputeFacesW3D.Fill(1);
    Open_HDF_OutPut_File(Me());
    ReadLockExternalModules(Me());
    SoilOutPut(Me());
    EXPECT_EQ(Me().NextOutPut, 2);
    SoilOutPut(Me());  // the second instant is not due yet
    EXPECT_EQ(Me().NextOutPut, 2);
    // The second instant lies at 3600 s and the clock is set to 7200 s, so an instant is due once
    // its time has been reached or passed, not just when it is met exactly.
    Me().CurrentTime = ModuleTime::TimePlusSeconds(Me().BeginTime, 7200.0);
    SoilOutPut(Me());
    SoilOutPut(Me());  // past the last instant nothing more is written
    EXPECT_EQ(Me().NextOutPut, 3);
    ReadUnLockExternalModules(Me());
    Close();
    const std::vector<std::string> grid = {"POSP2D_XX", "POSP2D_YY", "POSC2D_XX", "POSC2D_YY", "POSP3D_XX",
                                           "POSP3D_YY", "POSP3D_ZZ", "POSC3D_XX", "POSC3D_YY", "POSC3D_ZZ",
                                           "Bathymetry"};
    // The 11 grid sets come once, followed by 15 sets for each of the two instants, 41 in all.
    std::vector<std::string> expected = grid;
    for (const std::string n : {"1", "2"})
        for (const std::string set : {"Instante_", "CenterCellsZ_", "TopCellsZ_", "CotaCentro_", "POSC3D_ZZ_",
                                      "Velocity - X_", "Velocity - Y_", "Vertical Velocity_", "Theta_", "Head_",
                                      "LogHead_", "Condutivity_", "velocityW_", "gradient_", "waterlayer_"})
            expected.push_back(set + n);
    EXPECT_EQ(Names(), expected);

    hdf4::File file("soil.hdf");
    std::map<std::string, hdf4::DataSet> sets;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        hdf4::DataSet d = file.DataSetAt(n);
        sets[d.Name] = d;
    }
    struct Case {
        std::string Set, Units;
        float Value;  // at a water cell of the computed domain
    };
    // The logarithm is taken of the size of the head, so -2 gives log10(2), about 0.301. The
    // vertical velocity is multiplied by its factor: 1e-7 x 8640000 = 0.864.
    for (const Case& c : {Case{"Theta_1", "m3/m3", 0.3f}, Case{"Head_1", "m", -2.0f},
                          Case{"LogHead_1", "?", std::log10(2.0f)}, Case{"Condutivity_1", "m/s", 1e-5f},
                          Case{"Vertical Velocity_1", "m/s", 1e-7f * 8640000.0f}, Case{"gradient_1", "-", 1.0f}  /* above the top layer of thickness 1 */,
                          Case{"waterlayer_1", "m", 0.01f}}) {
        SCOPED_TRACE(c.Set);
        const hdf4::DataSet& d = sets.at(c.Set);
        EXPECT_EQ(d.Text("Units"), c.Units);
        // The tolerance is relative, since the values run from 1e-5 to 2; a fixed one would be too
        // loose for the conductivity or too tight for the head.
        EXPECT_NEAR(d.Real("Maximum"), c.Value, std::fabs(c.Value) * 1e-5f);
    }
}

// A head of exactly 0 has no logarithm: it takes the fill, as every cell off
// water does; the cell-centre flows are 0 off water, never the fill.
TEST_F(ModuleSoilResults, AZeroHeadHasNoLogarithmAndDryCellsHaveNoFlow) {
    SoilObject& me = Me();
    me.Head(1, 1, 3) = 0.0f;
    // The count of dry + 1 below holds only if the cell with the zero head is a water cell; a dry
    // one would already be among the dry cells.
    ASSERT_TRUE(Water(1, 1, 3));
    me.VelocityU.Fill(1e-6f);
    me.VelocityV.Fill(1e-6f);
    Open_HDF_OutPut_File(me);
    ReadLockExternalModules(me);
    SoilOutPut(me);
    ReadUnLockExternalModules(me);
    Close();
    int dry = 0;
    const Size3D& w = me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) dry += Water(i, j, k) ? 0 : 1;
    ASSERT_GT(dry, 0);
    hdf4::File file("soil.hdf");
    std::map<std::string, std::vector<float>> values;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        values[d.Name] = d.Values;
    }
    auto count = [&](const std::string& set, float v) {
        const std::vector<float>& x = values.at(set);
        return std::count(x.begin(), x.end(), v);
    };
    // The fill stands at each dry cell and at the one zero head. The remaining cells must all
    // equal log10(2), so the two counts together account for the whole data set.
    EXPECT_EQ(count("LogHead_1", NullReal), dry + 1);
    EXPECT_EQ(count("LogHead_1", std::log10(2.0f)), static_cast<long>(values.at("LogHead_1").size()) - dry - 1);
    for (const char* set : {"Velocity - X_1", "Velocity - Y_1"}) {
        SCOPED_TRACE(set);
        EXPECT_EQ(count(set, NullReal), 0);
        // At least, not exactly, because a water cell may have no flow as well.
        EXPECT_GE(count(set, 0.0f), dry);
    }
}

TEST_F(ModuleSoilResults, NoOutputTimesLeaveOnlyTheGrid) {
    Me().OutPutOn = false;
    Open_HDF_OutPut_File(Me());
    ReadLockExternalModules(Me());
    SoilOutPut(Me());
    ReadUnLockExternalModules(Me());
    Close();
    // The 11 sets are those of the grid, written at opening; SoilOutPut adds none while OutPutOn
    // is false.
    EXPECT_EQ(Names().size(), 11u);
}

TEST_F(ModuleSoilResults, AWriteThatFailsStops) {
    Open_HDF_OutPut_File(Me());
    ReadLockExternalModules(Me());
    // These calls share one stop text, so the trace is what tells them apart when a check fails.
    // The failure is armed anew before each write, and the file and the read locks stay open
    // throughout.
    for (const char* call : {"HDFWriteInstant", "CenterCellsZ", "TopCellsZ", "CotaCentro", "POSC3D_ZZ", "SetLimits",
                             "SetCenterCellsZ"}) {
        SCOPED_TRACE(call);
        FailNextResultCall(call);
        EXPECT_STOP(Write_HDF_Format(Me()), "Write_HDF_Format - ModuleSoil - ERR05");
    }
    // The data sets of the results stop with a text of their own, ERR13, shown here with the water
    // content.
    FailNextResultCall("Theta");
    EXPECT_STOP(Write_HDF_Format(Me()), "Subroutine Write_HDF_Format; Module ModuleSoil. ERR13.");
    ReadUnLockExternalModules(Me());
}

}  // namespace
}  // namespace tidra::test::soil
