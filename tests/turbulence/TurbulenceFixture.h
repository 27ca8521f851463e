// The turbulence instance on the wrapper's 5 x 5 basin (TurbGOTMFixture.h):
// the data file and "nomfich.dat" written by the test, the recording fakes of
// the surface, the bottom and the tide preview.
#pragma once

#include "turbulence/TurbulenceRecord.h"

#include "fakes/ModuleTidePreview/TidePreviewFake.h"
#include "foundation/EnterDataErrors.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"
#include "turbulence/TurbGOTMFixture.h"

#include <optional>
#include <string>

namespace tidra::test {

namespace TU = ModuleTurbulence;

// Constant models on both sides.
inline const std::string ConstantModels =
    "MODTURB : constant\nMODVISH : constant\nVISCOSITY_V : 0.001\nVISCOSITY_H : 5.0\n";

class TurbulenceTest : public TempDirTest {
public:
    bool Water(int i, int j, int k) { return Basin().Map->WaterPoints3D(i, j, k) == 1; }

protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleTidePreview::fake::Reset();
    }
    void TearDown() override {
        if (Turb) {
            Turb->Header = InstanceHeader{.Users = 1};
            TU::Kill_Turbulence(Turb);
        }
        basin.reset();
        TempDirTest::TearDown();
    }

    // The data file and the file-name list (keys beyond IN_TURB, the closure's
    // parameter file, its final file and the root ROOT "run_" in list); the basin is built on first use.
    void Files(const std::string& data, const std::string& list = "TURB_HDF : turb.tut\n") {
        WriteFile("turb.dat", data);
        WriteFile("gotmturb.inp", TurbulenceNamelist());
        WriteFile("nomfich.dat", "ROOT : run_\nIN_TURB : turb.dat\nTURB_GOTM : gotmturb.inp\nTURB_FIN : turb.fin\n" + list);
    }
    TurbGOTMBasin& Basin() {
        if (!basin) basin.emplace();
        return *basin;
    }
    // ConstructTurbulence with the basin's modules into Turb (both handles).
    int Construct() { return ConstructInto(Turb, Turb); }
    int ConstructInto(TU::TurbulenceHandle& first, TU::TurbulenceHandle& second) {
        TurbGOTMBasin& b = Basin();
        int stat = -1;
        TU::ConstructTurbulence(first, second, b.Grid, b.Geometry, b.Map, b.Bathymetry, b.HorizontalMap, b.Surface,
                                b.Bottom, b.Clock, &stat);
        return stat;
    }
    // Builds from data; the instance is expected.
    TU::TurbulenceObject& Build(const std::string& data, const std::string& list = "TURB_HDF : turb.tut\n") {
        Files(data, list);
        EXPECT_EQ(Construct(), 0);
        return *Turb;
    }
    int Kill() {
        int stat = -1;
        TU::Kill_Turbulence(Turb, &stat);
        return stat;
    }
    const Size3D& S() { return Basin().Size(); }
    const Size3D& W() { return Basin().WorkSize(); }
    std::vector<std::string> UsedKeywords() {
        platform::FlushAllUnits();
        return ReadLines(ModuleEnterData::UsedKeywordLogName());
    }

    std::optional<TurbGOTMBasin> basin;
    TU::TurbulenceHandle Turb = nullptr;
};

}  // namespace tidra::test
