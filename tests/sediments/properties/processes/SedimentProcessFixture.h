// An instance built from its files over the recording fake of the sediment
// hydrodynamics, whose lent arrays the test sets.
#pragma once

#include "../SedimentPropertiesInstanceFixture.h"

#include "fakes/ModuleSedimentHydrodynamic/SedimentHydrodynamicFake.h"

#include <functional>
#include <string>

namespace tidra::test::sediment {

namespace SHF = ModuleSedimentHydrodynamic::fake;

class SedimentProcessFixture : public SedimentInstanceFixture {
protected:
    void SetUp() override {
        SHF::Reset();
        SedimentInstanceFixture::SetUp();
    }
    // Builds the instance and lays the bed out as a sediment model would at
    // its start: the geometry over the water points at level 0, a W face and
    // an open point in every water cell; then the volumes.
    void Construct(const std::string& data) {
        SedimentInstanceFixture::Construct(data);
        if (!Instance) return;
        int stat = -1;
        ModuleMap::MapView water;
        ModuleMap::GetWaterPoints3D(Me().ObjMap, water, &stat);
        ASSERT_EQ(stat, 0);
        Array2D<float> level{Me().Size.ILB, Me().Size.IUB, Me().Size.JLB, Me().Size.JUB};
        level.Fill(0.0f);
        ModuleMap::MapView copy = water;
        ModuleMap::UngetMap3D(Me().ObjMap, water, &stat);
        ModuleGeometry::ComputeInitialGeometry(Me().ObjGeometry, copy, level, false, Date(2003, 6, 1), &stat);
        ASSERT_EQ(stat, 0);
        ModuleMap::SetVerticalComputeFaces3D(Me().ObjMap, &stat);
        ASSERT_EQ(stat, 0);
        Volumes();
    }
    // Distinct positive volumes in every cell: the pore water and the dry
    // sediment, before and after the step.
    void Volumes() {
        SHF::LentArrays& a = SHF::Arrays();
        const Size3D& s = Me().Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    a.WaterVolume(i, j, k) = 0.2 + 0.05 * i + 0.02 * j + 0.01 * k;
                    a.WaterVolumeOld(i, j, k) = 0.25 + 0.04 * i + 0.03 * j + 0.01 * k;
                    a.DryVolume(i, j, k) = 0.7 - 0.03 * i - 0.02 * j - 0.01 * k;
                    a.DryVolumeOld(i, j, k) = 0.65 - 0.02 * i - 0.02 * j - 0.01 * k;
                }
    }
    // Runs routine with the front end's operation failing once passing calls
    // of it went through; the routine must stop with text.
    void FailFront(const std::function<void()>& routine, const std::string& operation, int passing,
                   const std::string& text) {
        SHF::FailWith()[operation] = 1;
        SHF::Passing()[operation] = passing;
        EXPECT_STOP(routine(), text);
        SHF::FailWith().clear();
        SHF::Passing().clear();
        // A give-back the front end refuses leaves its lock there.
        if (operation.starts_with("Unget")) ModuleSedimentHydrodynamic::Read_Unlock(Me().ObjSedimentHydrodynamic);
    }
    // One case of a table of FailFront: the routine run, the front end's
    // operation that fails, the calls of it that go through first, the stop.
    struct FrontFailure {
        const std::function<void()>* Routine;
        std::string Operation;
        int Passing;
        std::string Stop;
    };
    void FailFront(const FrontFailure& c) { FailFront(*c.Routine, c.Operation, c.Passing, c.Stop); }
    InstanceHeader& Front() { return Me().ObjSedimentHydrodynamic->Header; }
};

}  // namespace tidra::test::sediment
