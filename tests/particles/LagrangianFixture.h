// A particle instance over a small grid held in memory: 4 rows, 5 columns and
// 3 layers of 10 m, grid lines every 100 m along X and 50 m along Y, the
// cell (4, 5) land; the real clock with a 60 s step; the water-property fake
// holding the properties a test names. The particle data file is written by
// each test and read by the model run or the option editor.
#pragma once

#include "particles/ParticleOrigins.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "foundation/EnterDataReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test {

namespace LG = ModuleLagrangian;

class LagrangianOriginsTest : public TempDirTest {
protected:
    static constexpr float DT = 60.0f;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        Begin = Date(2026, 1, 1);
        End = ModuleTime::TimePlusSeconds(Begin, 86400.0f);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, Begin, End, DT, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
        Prepare();
    }
    // The instance before a reading: the clock, the grid and the lent fields.
    void Prepare() {
        Me.ObjTime = Clock;
        Me.Now = Me.BeginTime = Begin;
        Me.EndTime = End;
        Me.WorkSize = {1, 4, 1, 5, 1, 3};
        Me.Size = {0, 5, 0, 6, 0, 4};
        Me.GridType = 1;
        Me.ParticleGrid.XX.Allocate(Bounds<1>{{0}, {6}}, NullReal);
        Me.ParticleGrid.YY.Allocate(Bounds<1>{{0}, {5}}, NullReal);
        for (int j = 1; j <= 6; ++j) Me.ParticleGrid.XX(j) = 100.0f * static_cast<float>(j - 1);
        for (int i = 1; i <= 5; ++i) Me.ParticleGrid.YY(i) = 50.0f * static_cast<float>(i - 1);
        if (SZZ.Allocated()) {
            BindViews();
            return;
        }
        const Bounds<3> b3{{0, 0, 0}, {5, 6, 4}};
        SZZ.Allocate(b3, 0.0f);
        DWZ.Allocate(b3, 0.0f);
        WaterPoints.Allocate(b3, 0);
        KFloor.Allocate(Bounds<2>{{0, 0}, {5, 6}}, 1);
        for (int k = 0; k <= 3; ++k)
            for (int j = 0; j <= 6; ++j)
                for (int i = 0; i <= 5; ++i) {
                    SZZ(i, j, k) = 10.0f * static_cast<float>(3 - k);
                    if (k >= 1) DWZ(i, j, k) = 10.0f;
                    if (k >= 1 && i >= 1 && i <= 4 && j >= 1 && j <= 5) WaterPoints(i, j, k) = 1;
                }
        for (int k = 1; k <= 3; ++k) WaterPoints(4, 5, k) = 0;
        BindViews();
    }
    void BindViews() {
        Me.ExternalVar.SZZ = SZZ;
        Me.ExternalVar.DWZ = DWZ;
        Me.ExternalVar.KFloor = KFloor;
        Me.ExternalVar.WaterPoints3D = WaterPoints;
        Water.Header.Users = 1;
        Me.ObjWaterProperties = &Water;
    }
    // What a reading left: the origins, the open file, the box instances.
    void Clear() {
        while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        if (Me.ObjEnterData) ModuleEnterData::KillEnterData(Me.ObjEnterData);
        for (ModuleBoxDif::BoxDifHandle h : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(h);
        ModuleBoxDif::fake::Reset();
    }
    // A fresh instance for the next reading.
    void Reset() {
        Clear();
        Me = LG::LagrangianObject{};
        Prepare();
    }
    void TearDown() override {
        Clear();
        if (Clock) ModuleTime::KillComputeTime(Clock);
        TempDirTest::TearDown();
    }

    // Reads the text as the particle data file.
    void Read(const std::string& text, bool editor = false) {
        WriteFile("particles.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("particles.dat", Me.ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
        LG::ConstructOrigins(Me, editor, editor ? nullptr : &LG::ModelOriginSteps());
        ModuleEnterData::KillEnterData(Me.ObjEnterData);
    }
    // One origin block of the given lines (and property blocks).
    static std::string OriginBlock(const std::string& lines) { return "<BeginOrigin>\n" + lines + "<EndOrigin>\n"; }
    static std::string Property(const std::string& name, const std::string& more = "AMBIENT_CONC : 0\n") {
        return "<<BeginProperty>>\nNAME : " + name + "\nUNITS : mg/l\nCONCENTRATION : 1\n" + more +
               "<<EndProperty>>\n";
    }
    // An instantaneous point origin at cell (2, 3), 5 m deep, not moving at random.
    static std::string PointOrigin(const std::string& extra = "") {
        return "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 100\n"
               "MOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n" +
               extra;
    }
    std::vector<LG::Origin*> Origins() const {
        std::vector<LG::Origin*> all;
        for (LG::Origin* o = Me.FirstOrigin; o; o = o->Next) all.push_back(o);
        return all;
    }

    ModuleTime::DateTime Begin, End;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    Array3D<float> SZZ, DWZ;
    Array3D<int> WaterPoints;
    Array2D<int> KFloor;
    ModuleWaterProperties::WaterPropertiesInstance Water;
    LG::LagrangianObject Me;
};

}  // namespace tidra::test
