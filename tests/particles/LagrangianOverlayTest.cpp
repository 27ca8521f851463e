// The velocity overlay against the real assimilation object: its reference
// velocities come from a data file whose box maps the box fake gives; the
// rest of the model is the particle world of recording fakes.
#include "particles/Lagrangian.h"
#include "particles/LagrangianFrame.h"
#include "particles/ParticleOrigins.h"

#include "ParticleWorld.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "model/Assimilation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra::test {

namespace LG = ModuleLagrangian;

inline namespace TIDRA_FILE_ID {

// A reference velocity of the assimilation data file: by rows through the
// boxes when values are given, else constant.
std::string Reference(const std::string& name, const std::string& boxValues, float value) {
    std::string block = "<beginproperty>\nNAME : " + name + "\nUNITS : m/s\nDIMENSION : 3\n";
    if (boxValues.empty()) block += "IN_SPACE : CONSTANT\n";
    else block += "IN_SPACE : BOXES\nFILENAME_PROP : boxes.dat\nBOXES_PROP : " + boxValues + "\n";
    return block + "DEFAULTVALUE : " + std::to_string(value) + "\nIN_SPACE_COEF : CONSTANT\nDEFAULT_COEF : 3600\n" +
           "<endproperty>\n";
}

class ModuleLagrangianOverlay : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
    }
    void TearDown() override {
        Finish();
        TempDirTest::TearDown();
    }
    // Ends the instance and the model, for a loop's next case.
    void Finish() {
        if (L) LG::KillLagrangian(L);
        W.Release();
        W = ParticleWorld{};
        EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
        ModuleBoxDif::fake::Reset();
    }
    // The world with the overlay on and the assimilation data file given;
    // box 1 is the first row, box 2 the second, the third row in no box.
    void Start(const std::string& assimilation, const std::string& origin = "") {
        ModuleBoxDif::fake::Script& s = ModuleBoxDif::fake::Scripted();
        s.Boxes3D.Allocate(Bounds<3>{{0, 0, 0}, {W.Rows + 1, W.Columns + 1, W.Layers + 1}}, -999999);
        for (int k = 1; k <= W.Layers; ++k)
            for (int j = 1; j <= W.Columns; ++j)
                for (int i = 1; i <= 2; ++i) s.Boxes3D(i, j, k) = i;
        s.NumberOfBoxes3D = 2;
        WriteFile("assimilation.dat", assimilation);
        W.Build(5, "DT_PARTIC : 120\nOVERLAY_VELOCITY : 1\n" + origin,
                "PARTIC_DATA : particles.dat\nROOT : res\\run\nASSIMILA_DAT : assimilation.dat\n"
                "ASSIMILA_HDF : assimilation.hdf\n");
        W.Map->OpenPoints3D = W.Map->WaterPoints3D;
        LG::LagrangianHandle none = nullptr;
        int stat = -1;
        W.Construct(none, L, &stat);
        ASSERT_EQ(stat, 0);
        ASSERT_NE(L->ObjAssimilation, nullptr);
    }
    // One model step: the clock moves on, then the particle step.
    int Step() {
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        int stat = -1;
        LG::ModifyLagrangian(L, &stat);
        return stat;
    }
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;
};

// U by rows (0.2, 0.4, the default 0.3 in the third), V constant -0.1.
const std::string Both = Reference("velocity U", "0.2 0.4", 0.3f) + Reference("velocity V", "", -0.1f);

TEST_F(ModuleLagrangianOverlay, TheOverlayIsTheFlowPlusTheReferenceVelocity) {
    Start(Both);
    // A current of its own in every cell.
    const Size3D s = W.Hydro->Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                W.Hydro->VelocityU(i, j, k) = 0.01f * static_cast<float>(i + 10 * j + 100 * k);
                W.Hydro->VelocityV(i, j, k) = -0.02f * static_cast<float>(i + 10 * j + 100 * k);
            }
    L->OverlayU.Fill(7.0f);
    L->OverlayV.Fill(7.0f);
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(Step(), 0);  // the particle step
    const float rowU[] = {0.2f, 0.4f, 0.3f};
    const Size3D& w = L->WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const bool work = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB && k >= w.KLB && k <= w.KUB;
                SCOPED_TRACE(::testing::Message() << i << " " << j << " " << k);
                EXPECT_FLOAT_EQ(L->OverlayU(i, j, k), work ? W.Hydro->VelocityU(i, j, k) + rowU[i - 1] : 0.0f);
                EXPECT_FLOAT_EQ(L->OverlayV(i, j, k), work ? W.Hydro->VelocityV(i, j, k) - 0.1f : 0.0f);
            }
    // Both views given back.
    EXPECT_FALSE(L->ObjAssimilation->Header.ReadLock);
    EXPECT_EQ(L->ObjAssimilation->Header.Readers, 0);
    EXPECT_EQ(L->AssimilationU.Data(), nullptr);
    EXPECT_EQ(L->AssimilationV.Data(), nullptr);
}

TEST_F(ModuleLagrangianOverlay, ParticlesMoveWithTheOverlay) {
    Start(Both, "<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 100\n"
                "NBR_PARTIC : 1\nMOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n<EndOrigin>\n");
    LG::Particle& p = *L->FirstOrigin->FirstPartic;
    const LG::Position at = p.Position;
    ASSERT_EQ(at.K, 2);
    ASSERT_LT(at.I, 3);  // the next row's face is in the work range
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(Step(), 0);
    // Still water: only the reference velocity of the particle's row moves it.
    const float rowU[] = {0.2f, 0.4f, 0.3f};
    EXPECT_NEAR(p.Position.X - at.X, rowU[at.I - 1] * 120.0f, 1e-3f);
    EXPECT_NEAR(p.Position.Y - at.Y, -0.1f * 120.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p.Position.Z, at.Z);
}

TEST_F(ModuleLagrangianOverlay, AReferenceFileWithoutAVelocityStops) {
    struct Case {
        std::string File;
        std::string Stop;
    };
    for (const Case& c :
         {Case{Reference("velocity V", "", -0.1f), "OverLayProcess - ModuleLagrangian - ERR01"},
          Case{Reference("velocity U", "0.2 0.4", 0.3f), "OverLayProcess - ModuleLagrangian - ERR02"}}) {
        SCOPED_TRACE(c.Stop);
        Start(c.File);
        ASSERT_EQ(Step(), 0);
        EXPECT_STOP(Step(), c.Stop);
        // Nothing of the reference fields is still lent.
        EXPECT_FALSE(L->ObjAssimilation->Header.ReadLock);
        EXPECT_EQ(L->ObjAssimilation->Header.Readers, 0);
        // The step's own locks and views, left by the stop, given back.
        L->Header.WriteLock = false;
        LG::ReadUnLockExternalVar(*L);
        Finish();
    }
}

}  // namespace
}  // namespace tidra::test
