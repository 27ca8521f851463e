// The model's side for the assimilation tests: "nomfich.dat", a 4 x 4 grid of
// two layers (cell (4, 4) is land), a clock over one day by hours, and the
// assimilation object built on them from a data file the test writes.
#pragma once

#include "foundation/Runtime.h"
#include "foundation/Time.h"
#include "model/Assimilation.h"

#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test::assimilation {

using namespace ModuleAssimilation;

// A property block of the data file.
inline std::string Prop(const std::string& lines) { return "<beginproperty>\n" + lines + "<endproperty>\n"; }

// A 2-D or 3-D property named as given, constant in time and space, coefficients constant.
inline std::string Constant(const std::string& name, int dimension, const std::string& more = "") {
    return "NAME : " + name + "\nUNITS : C\nDIMENSION : " + std::to_string(dimension) +
           "\nIN_SPACE : CONSTANT\nDEFAULTVALUE : 15\nIN_SPACE_COEF : CONSTANT\nDEFAULT_COEF : 3600\n" + more;
}

inline ModuleTime::DateTime Begin() { return Date(2003, 6, 1); }

class AssimilationFixture : public TempDirTest {
protected:
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    AssimilationHandle Assimilation = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        Nomfich("ASSIMILA_HDF : assimilation.hdf\n");
        std::vector<float> depths(16, 10.0f);
        depths[15] = -99.0f;
        WriteFile("bathymetry.dat", BathymetryFile::Regular(4, 4, depths).Text());
        WriteFile("domain.dat",
                  "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 5 5\nDOMAINDEPTH : -99\n"
                  "<enddomain>\n");
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, Begin(), Date(2003, 6, 2), 3600.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
    }
    void TearDown() override {
        int stat = 0;
        while (Assimilation) {
            Assimilation->Header.ReadLock = false;
            Assimilation->Header.WriteLock = false;
            Assimilation->Header.Readers = 0;
            if (Assimilation->Header.Users < 1) Assimilation->Header.Users = 1;
            KillAssimilation(Assimilation, &stat);
        }
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    // "nomfich.dat" with the grid files, the data file and the given lines.
    static void Nomfich(const std::string& more) {
        WriteFile(
            "nomfich.dat",
            "IN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\nASSIMILA_DAT : assimilation.dat\nROOT : run\n" + more);
    }
    void Build(const std::string& data) {
        WriteFile("assimilation.dat", data);
        int stat = -1;
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry, &stat);
        EXPECT_EQ(stat, 0);
    }
    // The last holder's kill; the grid modules went with it.
    void Kill(int* stat = nullptr) {
        KillAssimilation(Assimilation, stat);
        Bathymetry = nullptr;
        Grid = nullptr;
        HorizontalMap = nullptr;
        Map = nullptr;
        Geometry = nullptr;
    }
    // Moves the clock on.
    void Hours(float hours) { ModuleTime::ActualizeCurrentTime(Clock, hours * 3600.0f); }
    AssimilationProperty& Nth(int n) {
        AssimilationProperty* p = Assimilation->FirstProperty;
        for (int k = 1; k < n; ++k) p = p->Next;
        return *p;
    }
};

}  // namespace tidra::test::assimilation
