// A hydrodynamic record over a small grid with its data file and clock, for
// the tests of the options and the set-ups.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Time.h"
#include "support/TestSupport.h"

#include <string>
#include <string_view>

namespace tidra::test {

class HydrodynamicTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Grid();
    }
    // The grid and run of every record of these tests.
    void Grid() {
        Hydro.Size = Size3D{0, 11, 0, 21, 1, 5};
        Hydro.WorkSize = Size3D{1, 10, 1, 20, 1, 5};
        Hydro.BeginTime = Date(2003, 6, 1);
        Hydro.EndTime = Date(2003, 6, 2);
    }
    void TearDown() override {
        Release();
        TempDirTest::TearDown();
    }
    void Release() {
        if (Hydro.EnterDataID) ModuleEnterData::KillEnterData(Hydro.EnterDataID);
        if (Hydro.CyclicLUDID) ModuleLUD::KillLUD(Hydro.CyclicLUDID);
        if (Hydro.TimeID) ModuleTime::KillComputeTime(Hydro.TimeID);
    }
    // A new record over the same grid.
    void Fresh() {
        Release();
        Hydro = ModuleHydrodynamic::HydrodynamicObject{};
        Grid();
    }
    // The data file of the record.
    void Load(std::string_view text, const char* name = "Hydrodynamic.dat") {
        if (Hydro.EnterDataID) ModuleEnterData::KillEnterData(Hydro.EnterDataID);
        WriteFile(name, text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData(name, Hydro.EnterDataID, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // A clock over the record's run.
    void Clock(float dt, float splittingDivisor = 1.0f) {
        int stat = -1;
        ModuleTime::StartComputeTime1(Hydro.TimeID, Hydro.TimeID, Hydro.BeginTime, Hydro.EndTime, dt,
                                      splittingDivisor, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Reads the options of a file into a fresh record.
    void Read(std::string_view text, bool dialog = false) {
        Load(text);
        if (dialog)
            ModuleHydrodynamic::Construct_Numerical_Options(Hydro, 1);
        else
            ModuleHydrodynamic::Construct_Numerical_Options(Hydro);
    }
    // Console lines of one warning.
    static std::vector<std::string> Warning(const std::string& text) {
        return {"", " WARNING; KEYWORD; " + text + ".", ""};
    }

    ModuleHydrodynamic::HydrodynamicObject Hydro;
};

}  // namespace tidra::test
