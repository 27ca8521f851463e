// The test basin of the time step: an n x m x k basin (depths row by row,
// land -99 around it unless the depths say otherwise, open-boundary cells
// where water touches the edge of the grid) built by StartHydrodynamic1 on the
// real clock, bathymetry, grid, maps and geometry, with the hydrodynamic data
// file holding the test's keywords. The modules the instance starts
// (turbulence, surface, bottom, open boundary, ...) are the recording fakes of
// the test program, whose settable fields feed the step.
#pragma once

#include "HydrodynamicModelFixture.h"

#include <string>
#include <vector>

namespace tidra::test {

struct BasinLayout {
    int Rows = 4;
    int Columns = 5;
    int Layers = 1;
    // Row by row, Rows x Columns; empty: water of Depth ringed by land.
    std::vector<float> Depths{};
    float Depth = 10.0f;
    float DX = 100.0f;
    float DY = 100.0f;
    // The hydrodynamic data file (keywords of the instance).
    std::string Options{};
    // Further lines of the file-name list.
    std::string ExtraNames{};
    // The domain file; empty: Layers sigma layers of equal thickness.
    std::string Domain{};
    // The clock: begin, end, time step (seconds) and splitting divisor (1
    // for a basin that does not solve the equations).
    ModuleTime::DateTime Begin = Date(2003, 6, 2);
    ModuleTime::DateTime End = Date(2003, 6, 3);
    float DT = 60.0f;
    float SplittingDivisor = 2.0f;
};

// The basin itself, in the current directory: for the tests below and for
// the benchmarks, which build it outside their timed loops.
class HydrodynamicBasin {
public:
    HydrodynamicBasin() = default;
    HydrodynamicBasin(const HydrodynamicBasin&) = delete;
    HydrodynamicBasin& operator=(const HydrodynamicBasin&) = delete;
    ~HydrodynamicBasin() { Release(); }

    // Writes the files of the layout, builds the modules the driver holds and
    // starts the hydrodynamics; gives the status of the start.
    int Start(const BasinLayout& layout) {
        basin = layout;
        std::vector<float> depths = layout.Depths;
        if (depths.empty())
            for (int i = 1; i <= layout.Rows; ++i)
                for (int j = 1; j <= layout.Columns; ++j)
                    depths.push_back((i == 1 || j == 1 || i == layout.Rows || j == layout.Columns) ? -99.0f : layout.Depth);
        WriteFile("nomfich.dat", HydrodynamicModel::FileNameList() + layout.ExtraNames);
        WriteFile("bathymetry.dat",
                  BathymetryFile::Regular(layout.Rows, layout.Columns, depths, layout.DX, layout.DY).Text());
        WriteFile("domain.dat", layout.Domain.empty() ? SigmaDomain(layout.Layers) : layout.Domain);
        WriteFile("hydrodynamic.dat", layout.Options);
        model.Build(layout.Begin, layout.End, layout.DT, layout.SplittingDivisor);
        int started = -1;
        model.Start(&started);
        return started;
    }

    // Gives back the views, kills the hydrodynamics and the driver's modules.
    void Release() {
        if (locked) UnlockViews();
        if (model.Hydro) ModuleHydrodynamic::KillHydrodynamic(model.Hydro);
        model.Release();
    }

    ModuleHydrodynamic::HydrodynamicObject& H() { return *model.Hydro; }

    // The read locks of the step on the grid, maps and geometry, and the views
    // of the current direction over them.
    void LockViews() {
        ModuleHydrodynamic::ReadLockExternalModules(H());
        locked = true;
        ModuleHydrodynamic::ReapplyDirection(H());
    }
    void UnlockViews() {
        ModuleHydrodynamic::NullifyDirectionViews(H());
        ModuleHydrodynamic::ReadUnLockExternalModules(H());
        locked = false;
    }

    HydrodynamicModel model;
    BasinLayout basin;
    bool locked = false;
};

class HydrodynamicBasinTest : public TempDirTest, public HydrodynamicBasin {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        HydrodynamicModel::ResetModuleFakes();
    }
    void TearDown() override {
        Release();
        TempDirTest::TearDown();
    }

    // Builds the basin of the layout; STAT null asserts success.
    void Build(const BasinLayout& layout, int* STAT = nullptr) {
        const int started = Start(layout);
        if (STAT)
            *STAT = started;
        else
            ASSERT_EQ(started, SUCCESS_);
    }
};

}  // namespace tidra::test
