// The water-level step over the test basin: a built basin with the views of
// one sweep taken, the step inputs the tests set (Chezy coefficients,
// density), and arrays the tests craft in place of a module's view.
#pragma once

#include "HydrodynamicBasin.h"

#include "fakes/ModuleDischarges/DischargesFake.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tidra::test {

// Land ringed basins: depths row by row from text rows, '#' land, '.' water of depth.
inline std::vector<float> DepthRows(const std::vector<std::string>& rows, float depth = 10.0f) {
    std::vector<float> depths;
    for (const std::string& row : rows)
        for (char c : row) depths.push_back(c == '#' ? -99.0f : depth);
    return depths;
}

class StepLevelTest : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        ModuleDischarges::fake::Reset();
    }
    void TearDown() override {
        for (auto& restore : restores) restore();
        restores.clear();
        HydrodynamicBasinTest::TearDown();
    }

    // Builds the basin of rows (see DepthRows), takes the views and sets the
    // sweep (1 X, 2 Y); Chezy 0.0025 at every face, densities 1025.
    void Prepare(const std::vector<std::string>& rows, const std::string& options = "", int direction = 1,
                 int layers = 1) {
        BasinLayout layout;
        layout.Rows = static_cast<int>(rows.size());
        layout.Columns = static_cast<int>(rows.front().size());
        layout.Depths = DepthRows(rows);
        layout.Layers = layers;
        layout.Options = options;
        Build(layout);
        LockViews();
        if (direction == 1)
            ModuleHydrodynamic::SetDirectionX(H());
        else
            ModuleHydrodynamic::SetDirectionY(H());
        H().ChezyUV.Fill(0.0025f);
        H().ReferenceDensity = 1025.0f;
        density = Array3D<float>(BoundsOf(H().Size), 1025.0f);
        H().Density = density;
        AtEnd([this] { H().Density.Clear(); });
    }

    // A fresh basin within one test (the previous one killed).
    void Restart() {
        TearDown();
        model = HydrodynamicModel{};
        SetUp();
    }

    // Puts a crafted array in place of a view until the end of the test.
    template <class View, class Array>
    void Craft(View& view, Array& array) {
        View saved = view;
        view = array;
        restores.push_back([&view, saved] { view = saved; });
    }
    // Sets an option of the record for this test only (the kill reads them).
    template <class T, class V>
    void Set(T& field, V value) {
        const T saved = field;
        field = static_cast<T>(value);
        restores.push_back([&field, saved] { field = saved; });
    }
    // Runs f at the end of the test, before the basin goes.
    void AtEnd(std::function<void()> f) { restores.push_back(std::move(f)); }

    // The rows of the level system as they stand before the assembly.
    void IdentityRows() {
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        h.WaterLevelLowerDiagonal.Fill(0.0f);
        h.WaterLevelDiagonal.Fill(1.0);
        h.WaterLevelUpperDiagonal.Fill(0.0f);
        h.WaterLevelRightSide = h.WaterLevelOld;
    }

    // The level everywhere, old and new.
    void Level(const std::function<float(int, int)>& eta) {
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
            for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) h.WaterLevel(i, j) = h.WaterLevelOld(i, j) = eta(i, j);
    }

    bool Water(int i, int j) { return H().ExternalMap.WaterPoints(i, j, H().WorkSize.KUB) == 1; }
    double Area(int i, int j) {
        return static_cast<double>(H().ExternalGrid.CellWidthX(i, j)) * H().ExternalGrid.CellWidthY(i, j);
    }

    std::vector<std::function<void()>> restores;
    Array3D<float> density;  // the density of the step, 1025 everywhere
};

}  // namespace tidra::test
