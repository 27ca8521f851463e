// A step played back from the hydrodynamic file.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "hydrodynamics/HydrodynamicStep.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace HF = ModuleHydrodynamicFile;

class ModuleHydrodynamicPlayback : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        output_fake::Reset();
        HF::fake::Reset();
    }
    // A 4 x 5 x 2 basin (water rows 2-3, columns 2-4, 10 m) played from a
    // file whose block holds a level of 0.2 m, 1.5 m3/s through the U face
    // (2, 3) in the lower layer, a discharge of 0.5 m3/s into cell (2, 4, 1)
    // and the model's own faces but for the U face (3, 3), closed.
    void Make() {
        BasinLayout layout;
        layout.Layers = 2;
        layout.Options = "EVOLUTION : Read_File\n";
        layout.SplittingDivisor = 1.0f;
        Build(layout);
        HydrodynamicObject& h = H();
        HF::HydrodynamicFileObject& f = *h.HydroFileInID;
        const Size3D& s = h.Size;
        const Bounds<3> b3{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}};
        f.WaterLevel.Allocate(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.2f);
        for (Array3D<double>* a : {&f.WaterFluxX, &f.WaterFluxY, &f.DischargeFlow}) a->Allocate(b3, 0.0);
        f.WaterFluxX(2, 3, 1) = 1.5;
        f.DischargeFlow(2, 4, 1) = 0.5;
        LockViews();
        std::copy(h.ExternalMap.ComputeFacesU.begin(), h.ExternalMap.ComputeFacesU.end(), f.ComputeFacesU.begin());
        std::copy(h.ExternalMap.ComputeFacesV.begin(), h.ExternalMap.ComputeFacesV.end(), f.ComputeFacesV.begin());
        UnlockViews();
        ASSERT_EQ(f.ComputeFacesU(3, 3, 1), 1);
        for (int k = 1; k <= 2; ++k) f.ComputeFacesU(3, 3, k) = 0;
        const Size3D& w = h.WorkSize;
        density.Allocate(b3, 1025.0f);
        h.VelocityU(2, w.JUB + 1, 1) = 7.0f;
        HF::fake::Calls().clear();
    }
    int Step() {
        int stat = -1;
        float prediction = 0.0f;
        Modify_Hydrodynamic(model.Hydro, density, 1025.0f, prediction, &stat);
        ModuleTime::ActualizeCurrentTime(model.Time, basin.DT);
        return stat;
    }
    Array3D<float> density;
};

TEST_F(ModuleHydrodynamicPlayback, StepTakesTheFileAndRebuildsTheRest) {
    Make();
    HydrodynamicObject& h = H();
    ASSERT_EQ(h.WaterLevel(2, 2), 0.0f);
    ASSERT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(HF::fake::CallNames(),
              (std::vector<std::string>{"ModifyHydrodynamicFileInput", "GetHydroFileWaterLevel",
                                        "GetHydroFileWaterFluxes", "GetHydroFileComputeFaces", "UngetHydroFile2Dreal4",
                                        "UngetHydroFile3Dreal8", "UngetHydroFile3Dreal8", "UngetHydroFile3Dreal8",
                                        "UngetHydroFile3Dinteger", "UngetHydroFile3Dinteger"}));
    EXPECT_EQ(h.HydroFileInID->Header.Readers, 0);
    EXPECT_EQ(h.WaterLevel(2, 2), 0.2f);
    EXPECT_EQ(h.WaterLevelOld(2, 2), 0.0f);  // saved before the file was read
    EXPECT_EQ(h.DischargeFlow(2, 4, 1), 0.5);

    LockViews();
    // The geometry followed the file's level before the fluxes became velocities.
    EXPECT_FLOAT_EQ(h.ExternalGeometry.WaterColumnCell(2, 3), 10.2f);
    EXPECT_EQ(h.VelocityU(2, 3, 1), static_cast<float>(1.5 / h.ExternalGeometry.FaceAreaU(2, 3, 1)));
    EXPECT_EQ(h.VelocityU(2, h.WorkSize.JUB + 1, 1), 0.0f);  // the closing face is computed too
    // The map holds the recorded faces, whatever the level would open.
    EXPECT_EQ(h.ExternalMap.ComputeFacesU(3, 3, 1), 0);
    EXPECT_EQ(h.ExternalMap.ComputeFacesU(2, 3, 1), 1);
    UnlockViews();

    // The same block again: the same fields, and now no volume change, so
    // the vertical flux is the horizontal inflow and the discharge alone.
    ASSERT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(h.WaterLevel(2, 2), 0.2f);
    EXPECT_EQ(h.WaterLevelOld(2, 2), 0.2f);
    EXPECT_NEAR(h.WaterFluxZ(2, 4, 2), 0.5, 1e-9);
    EXPECT_NEAR(h.WaterFluxZ(2, 3, 2), 1.5, 1e-9);
    EXPECT_NEAR(h.WaterFluxZ(2, 2, 2), -1.5, 1e-9);
    EXPECT_NEAR(h.WaterFluxZ(2, 4, 3), 0.5, 1e-9);
}

TEST_F(ModuleHydrodynamicPlayback, FailuresOfTheFileAndTheMapStop) {
    struct Case {
        const char* Operation;
        const char* Code;
    };
    Make();
    HydrodynamicObject& h = H();
    for (const Case& c : {Case{"ModifyHydrodynamicFileInput", "ERR01"}, Case{"GetHydroFileWaterLevel", "ERR02"},
                          Case{"GetHydroFileWaterFluxes", "ERR03"}, Case{"GetHydroFileComputeFaces", "ERR04"},
                          Case{"UngetHydroFile2Dreal4", "ERR06"}, Case{"UngetHydroFile3Dreal8#1", "ERR07"},
                          Case{"UngetHydroFile3Dreal8#2", "ERR08"}, Case{"UngetHydroFile3Dreal8#3", "ERR09"},
                          Case{"UngetHydroFile3Dinteger#1", "ERR10"}, Case{"UngetHydroFile3Dinteger#2", "ERR11"}}) {
        SCOPED_TRACE(c.Operation);
        HF::fake::Reset();
        HF::fake::FailWith() = {{c.Operation, 7}};
        EXPECT_STOP(Step(), std::string("ReadHydrodynamicFile - ModuleHydrodynamic - ") + c.Code);
        // What the stopped step held is given back by hand.
        h.HydroFileInID->Header = {.Users = h.HydroFileInID->Header.Users};
        ReadUnLock_ModuleTurbulence(h);
        ReadUnLockExternalModules(h);
    }
    // The map refuses the faces while somebody else reads it.
    HF::fake::Reset();
    ModuleMap::Read_Lock(model.Map);
    EXPECT_STOP(Step(), "ReadHydrodynamicFile - ModuleHydrodynamic - ERR05");
    ModuleMap::Read_Unlock(model.Map);
    h.HydroFileInID->Header = {.Users = h.HydroFileInID->Header.Users};
    ReadUnLock_ModuleTurbulence(h);
    ReadUnLock_ModuleHorizontalGrid(h);
    ReadUnLock_ModuleHorizontalMap(h);
    ReadUnLock_ModuleGeometry(h);
}

}  // namespace
