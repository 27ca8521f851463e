// A run recorded into a real hydrodynamic file by the model's own steps, then
// played back by a second model on the same basin. The recorder is the step
// benchmark's closed basin (a level tilted from west to east, so the water
// moves and the geometry changes every step) with RECORDING on and a block
// every model step; after each recorded step the fixture keeps what the
// player must reproduce. The player starts on the file with EVOLUTION
// Read_File and the same tilted level. Both models live in the test's
// directory one after the other: the recorder is killed, closing the file,
// before the player opens it.
#pragma once

#include "StepBenchBasin.h"

#include "hdf/HDF5.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tidra::test {

// What one recorded step left in the recorder: the fields the file holds and
// the geometry that followed the step's level.
struct RecordedStep {
    Array2D<float> Level;
    Array3D<double> FluxX, FluxY, FluxZ, Discharge;
    Array3D<int> FacesU, FacesV;
    Array3D<float> AreaU, AreaV, FluxVelocityW;
    Array3D<double> Volume;
    Array2D<float> WaterColumn;
};

class StepPlaybackTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleHydrodynamic::output_fake::Reset();
        HydrodynamicModel::ResetModuleFakes();
    }
    void TearDown() override {
        player.reset();
        recorder.reset();
        TempDirTest::TearDown();
    }

    // The basin of both models (Leendertse, 6 x 6 cells with a land ring, two
    // sigma layers) with the hydrodynamic file's data file named.
    static BasinLayout Layout(const std::string& options) {
        BasinLayout layout = StepBenchLayout(6, 2, 2);
        layout.Options += options;
        layout.ExtraNames = "IN_HYDRO_FILE : hydrofile.dat\n";
        // A played-back run moves by whole steps.
        if (options.find("Read_File") != std::string::npos) layout.SplittingDivisor = 1.0f;
        return layout;
    }

    // Records `steps` steps into "run.hyd" (a block each `interval` seconds)
    // and kills the recorder.
    void Record(int steps, float interval = 60.0f, const BasinLayout& layout = Layout("RECORDING : 1\n")) {
        WriteFile("hydrofile.dat", "OUT_FIELD : run.hyd\nDT_HYDROFILE : " + std::to_string(interval) + "\n");
        recorder = std::make_unique<HydrodynamicBasin>();
        ASSERT_EQ(recorder->Start(layout), SUCCESS_);
        ASSERT_NE(recorder->H().HydroFileOutID, nullptr);
        PrepareStepBench(*recorder);
        Density(*recorder);
        recorded.clear();
        for (int n = 1; n <= steps; ++n) {
            ASSERT_EQ(Step(*recorder), SUCCESS_);
            recorded.push_back(Keep(*recorder));
        }
        recorder.reset();
    }

    // Starts the player on "run.hyd" with the hydrodynamic file's input
    // options; gives the status of the start. The player's level is tilted
    // like the recorder's, so both models start from one state; untilted it
    // keeps the level the file gives for the start.
    int Play(const std::string& input = "IN_FILE_TYPE : BeginEnd_type\n",
             const BasinLayout& layout = Layout("EVOLUTION : Read_File\n"), bool tilted = true) {
        WriteFile("hydrofile.dat", "IN_FIELD : run.hyd\n" + input);
        player = std::make_unique<HydrodynamicBasin>();
        const int started = player->Start(layout);
        if (started != SUCCESS_) return started;
        if (tilted) PrepareStepBench(*player);
        Density(*player);
        return started;
    }

    // Starts a player whose construction is expected to stop, on the data
    // file given whole; the stopped model is kept, as a stopped run leaves
    // it, and never released.
    void PlayStopped(const std::string& data, const BasinLayout& layout = Layout("EVOLUTION : Read_File\n")) {
        WriteFile("hydrofile.dat", data);
        HydrodynamicBasin* stopped = new HydrodynamicBasin;
        Stopped().push_back(stopped);
        stopped->Start(layout);
    }

    // The result files of the model stopped last, which its start opened:
    // the next start opens files of the same names.
    static void CloseStoppedResults() {
        ModuleHydrodynamic::HydrodynamicObject* h = Stopped().back()->model.Hydro;
        if (h && h->HDF4ID) ModuleHDFOutput::HDFCloseFile(h->HDF4ID);
        if (h && h->HDF5ID > 0) ModuleHDF5::KillHDF5(h->HDF5ID);
    }

    // One model step the way the driver runs it: the clock moves first, so
    // the step computes the state at the end of its interval.
    int Step(HydrodynamicBasin& b) {
        ModuleTime::ActualizeCurrentTime(b.model.Time, b.basin.DT);
        int stat = -1;
        float prediction = 0.0f;
        ModuleHydrodynamic::Modify_Hydrodynamic(b.model.Hydro, density, 1025.0f, prediction, &stat);
        return stat;
    }

    // The fields and geometry of a model after its step.
    static RecordedStep Keep(HydrodynamicBasin& b) {
        ModuleHydrodynamic::HydrodynamicObject& h = b.H();
        RecordedStep r;
        r.Level = h.WaterLevel;
        r.FluxX = h.WaterFluxX;
        r.FluxY = h.WaterFluxY;
        r.FluxZ = h.WaterFluxZ;
        r.Discharge = h.DischargeFlow;
        r.FluxVelocityW = h.VelocityWFlux;
        b.LockViews();
        const ModuleHydrodynamic::GeometryViews& g = h.ExternalGeometry;
        r.FacesU = Copy(h.ExternalMap.ComputeFacesU);
        r.FacesV = Copy(h.ExternalMap.ComputeFacesV);
        r.AreaU = Copy(g.FaceAreaU);
        r.AreaV = Copy(g.FaceAreaV);
        r.Volume = Copy(g.CellVolume);
        r.WaterColumn = Copy(g.WaterColumnCell);
        b.UnlockViews();
        return r;
    }

    template <class T, int Rank>
    static BoundedArray<std::remove_const_t<T>, Rank> Copy(const BoundedView<T, Rank>& view) {
        BoundedArray<std::remove_const_t<T>, Rank> a(view.GetBounds());
        std::copy(view.begin(), view.end(), a.begin());
        return a;
    }

    // Models stopped in their construction: a stop ends the run, and what
    // the construction held is not given back.
    static std::vector<HydrodynamicBasin*>& Stopped() {
        static auto* models = new std::vector<HydrodynamicBasin*>;  // never destroyed
        return *models;
    }

    void Density(HydrodynamicBasin& b) { density.Allocate(BoundsOf(b.H().Size), 1025.0f); }

    // The played array against the recorded one over a box of indices: the
    // first element that differs, if any.
    template <class P, class R>
    static ::testing::AssertionResult Same(const P& played, const R& recorded, const Size3D& box) {
        for (int k = box.KLB; k <= box.KUB; ++k)
            for (int j = box.JLB; j <= box.JUB; ++j)
                for (int i = box.ILB; i <= box.IUB; ++i) {
                    const auto p = At(played, i, j, k);
                    const auto r = At(recorded, i, j, k);
                    if (!(p == r))
                        return ::testing::AssertionFailure()
                               << "(" << i << "," << j << "," << k << "): played " << p << ", recorded " << r;
                }
        return ::testing::AssertionSuccess();
    }
    template <class A>
    static auto At(const A& a, int i, int j, int k) {
        if constexpr (requires { a(i, j, k); })
            return a(i, j, k);
        else
            return a(i, j);
    }
    // The work size, widened by the closing column or row of the faces.
    static Size3D Faces(const Size3D& w, int extraI, int extraJ) {
        return {w.ILB, w.IUB + extraI, w.JLB, w.JUB + extraJ, w.KLB, w.KUB};
    }

    std::unique_ptr<HydrodynamicBasin> recorder, player;
    std::vector<RecordedStep> recorded;
    Array3D<float> density;
};

}  // namespace tidra::test
