// What the particle editor refuses because of its run: the cases the model
// stops on, read from the run's own files.
#include "editors/ParticleEditor.h"

#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

// Checks what the particle editor says of an origin when it is held against its run's files. The
// fixture writes a small run to disk and builds an origin that passes; a case then alters the run,
// the origin or both. ReadRunFacts turns the files into facts, and RunRefusal and RunWarning judge
// the origin by them, so a change to a file has to come before that read. The files on disk are
// shared by the cases of one test, while the origin is built anew for each.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test;
using ModuleLagrangian::Origin;
using ModuleLagrangian::OriginProperty;
using ParticleEditor::RunFacts;
using ParticleEditor::RunFiles;

class ParticleRunChecks : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Four rows by five columns of 1000 m, the southern row land.
        std::vector<float> depths;
        // The values run row by row from the south, five to a row, so the first five of the 20 are
        // the land row and the other 15 are water 10 m deep.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 5; ++j) depths.push_back(i == 1 ? -99.0f : 10.0f);
        WriteFile("Bathymetry.dat", BathymetryFile::Regular(4, 5, depths, 1000.0f, 1000.0f).Text());
        WriteFile("Hydrodynamic_1.dat", "WIND : 0\n");
        WriteFile("WaterProperties_1.dat",
                  "REFERENCE_DENSITY : 1027\n<beginproperty>\nNAME : temperature\nUNITS : C\n<endproperty>\n");
        WriteFile("Geometry_1.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\n"
                                    "LAYERTHICKNESS : 0.25 0.25 0.5\nDOMAINDEPTH : -99\n<enddomain>\n");
    }
    // Names the files SetUp writes. Each call returns a fresh value, so a case can redirect a name
    // or switch an option off without touching the next case.
    static RunFiles Files() {
        return {.Known = true, .HydrodynamicFile = "Hydrodynamic_1.dat", .WaterPropertiesOn = true,
                .WaterPropertiesFile = "WaterProperties_1.dat", .Bathymetry = "Bathymetry.dat",
                .GeometryFile = "Geometry_1.dat"};
    }
    // A floating-free point origin in water (cell I 3, J 2) with one property.
    struct OriginFixture {
        Origin O;
        OriginProperty P;
        // The property is linked by the address of the member P. A copied fixture would still
        // point at the P of the original, which is why the cases take it by reference.
        OriginFixture(const char* property, bool ambient) {
            O.Name = "Outfall";
            O.EmissionSpatial = 1;
            O.Position.CellsGiven = true;
            // CellJ and CellI count from 0 along the grid, while the messages number cells from 1:
            // 1.5 lies in column 2 and 2.5 in row 3.
            O.Position.CellJ = 1.5f;
            O.Position.CellI = 2.5f;
            P.Name = property;
            P.HaveAmbientConcentration = ambient;
            O.FirstProperty = &P;
        }
        // P is declared after O and so is destroyed before it. Clearing the link first keeps O
        // from being destroyed while it points at a property that is already gone.
        ~OriginFixture() { O.FirstProperty = nullptr; }
    };
};

TEST_F(ParticleRunChecks, RefusesWhatTheModelStopsOnAndNothingElse) {
    // An empty Run or Change leaves that side as the fixture made it. Run acts before the facts
    // are read and Change after, so only Run can alter what the files say.
    struct Case {
        const char* Name;
        std::function<void(RunFiles&)> Run;
        std::function<void(OriginFixture&)> Change;
        const char* Refusal;  // empty: accepted
    } cases[] = {
        {"a computed property without ambient", {}, {}, ""},
        {"a property the run does not compute", {}, [](OriginFixture& f) { f.P.Name = "salinity"; },
         "The property salinity needs an Ambient Concentration: the run's water properties "
         "(WaterProperties_1.dat) do not hold it."},
        {"with its ambient concentration", {}, [](OriginFixture& f) {
             f.P.Name = "salinity";
             f.P.HaveAmbientConcentration = true;
         }, ""},
        {"no water properties", [](RunFiles& r) { r.WaterPropertiesOn = false; }, {},
         "The property temperature needs an Ambient Concentration: the run computes no water properties."},
        {"floating without wind", {}, [](OriginFixture& f) { f.O.Movement.Float = true; },
         "A floating origin needs the wind, and the run's hydrodynamic options have it off (WIND 0): uncheck Float, "
         "or switch the wind on."},
        {"floating with wind", [](RunFiles&) { WriteFile("Hydrodynamic_1.dat", "WIND : 1\n"); },
         [](OriginFixture& f) { f.O.Movement.Float = true; }, ""},
        {"on land", {}, [](OriginFixture& f) { f.O.Position.CellI = 0.5f; },
         "Invalid Location defined for Outfall\nPoint [i]: 1\nPoint [j]: 2\nIs not a WaterPoint: the cell is land in "
         "the bathymetry Bathymetry.dat."},
        {"east of the grid", {}, [](OriginFixture& f) { f.O.Position.CellJ = 5.0f; },
         "Invalid Location defined for Outfall\nPoint [i]: 3\nPoint [j]: 6\nIs not a WaterPoint: the cell is outside "
         "the grid of the bathymetry Bathymetry.dat (I 1 to 4, J 1 to 5)."},
        {"in metres, in water", {}, [](OriginFixture& f) {
             // With CellsGiven off, X and Y in metres decide the cell: 4999 / 1000 falls in column
             // 5 and 3999 / 1000 in row 4, the last cell inside the 4 by 5 grid.
             f.O.Position.CellsGiven = false;
             f.O.Position.X = 4999.0f;
             f.O.Position.Y = 3999.0f;
         }, ""},
        {"in metres, on land", {}, [](OriginFixture& f) {
             f.O.Position.CellsGiven = false;
             f.O.Position.X = 1500.0f;
             f.O.Position.Y = 500.0f;
         }, "Invalid Location defined for Outfall\nPoint [i]: 1\nPoint [j]: 2\nIs not a WaterPoint: the cell is land in "
            "the bathymetry Bathymetry.dat."},
        {"in metres, south of the grid", {}, [](OriginFixture& f) {
             f.O.Position.CellsGiven = false;
             f.O.Position.X = 1500.0f;
             // One metre south of the corner has to give row 0. Rounding -0.001 towards zero would
             // put the point in row 1 and report land instead of a place outside the grid.
             f.O.Position.Y = -1.0f;
         }, "Invalid Location defined for Outfall\nPoint [i]: 0\nPoint [j]: 2\nIs not a WaterPoint: the cell is outside "
            "the grid of the bathymetry Bathymetry.dat (I 1 to 4, J 1 to 5)."},
        {"a depth in cells in the top layer", {}, [](OriginFixture& f) {
             f.O.Position.DepthCellsGiven = true;
             // Layers are numbered like cells: 2.5 lies in layer 3, the last one of the geometry,
             // and 3.5 in the next case would be layer 4.
             f.O.Position.CellK = 2.5f;
         }, ""},
        {"a depth in cells above the top layer", {}, [](OriginFixture& f) {
             f.O.Position.DepthCellsGiven = true;
             f.O.Position.CellK = 3.5f;
         }, "Invalid Location defined for Outfall\nPoint [i]: 3\nPoint [j]: 2\nPoint [k]: 4\nIs not a WaterPoint: the "
            "layer is outside the layers of the geometry Geometry_1.dat (1 to 3)."},
        {"a depth in cells without the run's geometry", [](RunFiles& r) { r.GeometryFile = "none.dat"; },
         [](OriginFixture& f) {
             // The same depth that is refused above passes here, because without a readable
             // geometry there is no layer count to hold it against.
             f.O.Position.DepthCellsGiven = true;
             f.O.Position.CellK = 3.5f;
         }, ""},
        {"a box has no position", {}, [](OriginFixture& f) {
             f.O.EmissionSpatial = 3;
             // This row is land and would be refused for a point origin; with EmissionSpatial 3
             // the position is not looked at.
             f.O.Position.CellI = 0.5f;
         }, ""},
        {"files that are missing are not held against it", [](RunFiles& r) {
             r.HydrodynamicFile = "none.dat";
             r.Bathymetry = "none.dat";
         }, [](OriginFixture& f) {
             f.O.Movement.Float = true;
             f.O.Position.CellI = 0.5f;
         }, ""},
        {"opened without its run", [](RunFiles& r) { r = RunFiles{}; }, [](OriginFixture& f) {
             f.P.Name = "salinity";
             f.O.Movement.Float = true;
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case with wind overwrites this file, so it is put back before each case; otherwise
        // the later ones would run with the wind on.
        WriteFile("Hydrodynamic_1.dat", "WIND : 0\n");
        RunFiles files = Files();
        if (c.Run) c.Run(files);
        const RunFacts facts = ParticleEditor::ReadRunFacts(files);
        OriginFixture f("temperature", false);
        if (c.Change) c.Change(f);
        EXPECT_EQ(ParticleEditor::RunRefusal(f.O, facts), c.Refusal);
        // RunRefusal also passes on the property's refusal, so this tells the two apart.
        // PropertyRefusal must speak only where the expected text starts with "The property"; for
        // a floating origin without wind it stays empty although the origin is refused.
        EXPECT_EQ(ParticleEditor::PropertyRefusal(f.P, facts).empty(),
                  !std::string(c.Refusal).starts_with("The property"));
    }
}

// A depth in metres at or below the bottom of the origin's cell is what the
// model only warns of: said in its words; nothing else is.
TEST_F(ParticleRunChecks, WarnsOfADepthBelowTheBottomAsTheModelDoes) {
    const char* const warning = "Origin Outfall: DEPTH_METERS %s m is below the bottom at 10.00 m (cell I = 3, J = 2); "
                                "its particles start near the bottom.";
    // Fills the depth into the one open place of the text. The bottom and the cell are fixed in
    // it, so each case that expects a warning has to lie in cell I 3, J 2.
    const auto said = [&](const char* depth) {
        char text[256];
        std::snprintf(text, sizeof text, warning, depth);
        return std::string(text);
    };
    struct Case {
        const char* Name;
        std::function<void(OriginFixture&)> Change;
        std::string Warning;  // empty: none
    } cases[] = {
        {"above the bottom", [](OriginFixture& f) { f.O.Position.Z = 9.99f; }, ""},
        {"at the bottom", [](OriginFixture& f) { f.O.Position.Z = 10.0f; }, said("10.00")},
        {"far below it", [](OriginFixture& f) { f.O.Position.Z = 500.0f; }, said("500.00")},
        {"in metres from the grid's corner", [](OriginFixture& f) {
             // 1500 m and 2500 m lead to column 2 and row 3, the cell the fixture gives in cell
             // units, so the same warning is expected.
             f.O.Position.CellsGiven = false;
             f.O.Position.X = 1500.0f;
             f.O.Position.Y = 2500.0f;
             f.O.Position.Z = 500.0f;
         }, said("500.00")},
        {"floating", [](OriginFixture& f) {
             f.O.Position.Z = 500.0f;
             f.O.Movement.Float = true;
         }, ""},
        {"in cells", [](OriginFixture& f) {
             // Z stays at 500 but no longer counts once the depth is given in cells.
             f.O.Position.Z = 500.0f;
             f.O.Position.DepthCellsGiven = true;
         }, ""},
        {"on land: refused instead", [](OriginFixture& f) {
             // The land cell is already refused by RunRefusal, so the depth gets no warning on top
             // of it.
             f.O.Position.Z = 500.0f;
             f.O.Position.CellI = 0.5f;
         }, ""},
        {"a box", [](OriginFixture& f) {
             f.O.Position.Z = 500.0f;
             f.O.EmissionSpatial = 3;
         }, ""},
    };
    // Read once for the whole table, since these cases change only the origin and never the files.
    const RunFacts facts = ParticleEditor::ReadRunFacts(Files());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OriginFixture f("temperature", false);
        // A case that left Z alone would start at 2 m, well above the 10 m bottom, and so expect
        // no warning.
        f.O.Position.Z = 2.0f;
        c.Change(f);
        EXPECT_EQ(ParticleEditor::RunWarning(f.O, facts), c.Warning);
    }
    OriginFixture f("temperature", false);
    f.O.Position.Z = 500.0f;
    EXPECT_EQ(ParticleEditor::RunWarning(f.O, ParticleEditor::ReadRunFacts(RunFiles{})), "");  // without its run
}

}  // namespace
