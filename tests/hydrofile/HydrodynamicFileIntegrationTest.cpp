// Space integration of the output fields and the bathymetry of the written
// grid (window or integrated cells), read back with the bathymetry reader.
#include "HydrodynamicFileFixture.h"

#include "foundation/NumericTools.h"

#include <filesystem>

// Starts the module in output mode on small models and checks the fields and the bathymetry it
// derives for the written grid. Each test builds a model, writes the options, fills the model
// fields and calls Start, which also writes new.dat. The field tests then call IntegrateInSpace or
// Record and compare cell by cell; the bathymetry tests read new.dat back after the kill. A start
// stops if new.dat exists, so a test that starts twice removes it in between.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

std::string Space(const std::string& extra) {
    // The output interval of 600 s equals the default time step of Build, so a step recorded at
    // 600 s is an output instant. The name new.dat is also the one ReadBack expects.
    return "OUT_FIELD : out.hdf\nDT_HYDROFILE : 600\nNEW_BATIM : new.dat\n" + extra;
}

// Depths of a rows x cols grid, row by row, from a function of (i, j).
template <class F>
std::vector<float> DepthsOf(int rows, int cols, F depth) {
    std::vector<float> d;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) d.push_back(depth(i, j));
    return d;
}

class ModuleHydrodynamicFileSpaceIntegration : public HydrodynamicFileModelTest {};

TEST_F(ModuleHydrodynamicFileSpaceIntegration, CellsOfTwoByTwo) {
    Build(BathymetryFile::Regular(4, 4, std::vector<float>(16, 10.0f)));
    Options(Space("SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\n"));
    ModelFields f(Size);
    f.Fill(1);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    HF::HydrodynamicFileObject& o = *h;
    EXPECT_EQ(o.IntegrationRowStart(1), 1);
    // The starts have one entry more than there are cells: cell r covers the rows from its start
    // up to the one before the next start, so entry 3 is 5, one past the last of four rows.
    EXPECT_EQ(o.IntegrationRowStart(3), 5);

    // Cell (1, 1): three water points at 1.0, 1.2 and 1.4, one land cell.
    f.Level(1, 1) = 1.0f, f.Level(2, 1) = 1.2f, f.Level(1, 2) = 1.4f, f.Level(2, 2) = 7.0f;
    Map->WaterPoints3D(2, 2, 1) = 0;
    // Set by hand to differ from the model's depth of 10, so that the expected level shows which
    // depth went into it.
    o.IntegratedBathymetry(1, 1) = 5.0f;
    // Cell (1, 2): west face on column 3, one of its two faces closed.
    f.FacesU(1, 3, 1) = 1, f.FacesU(2, 3, 1) = 0;
    // Cell (2, 1): west face on column 1 closed in both rows.
    f.FacesU(3, 1, 1) = 0, f.FacesU(4, 1, 1) = 0;
    // Cell (2, 2): no water point.
    for (int i = 3; i <= 4; ++i)
        for (int j = 3; j <= 4; ++j) Map->WaterPoints3D(i, j, 1) = 0;
    // One cell of (1, 1) is not open: its discharge is left out.
    Map->OpenPoints3D(1, 1, 1) = 0;

    const HF::BlockFields source{f.Level, f.FluxX, f.FluxY, f.Discharge, f.FacesU, f.FacesV};
    HF::IntegrateInSpace(o, &source);
    // The land cell counts in the area but brings no water, and its level of 7.0 is ignored: (6.0
    // + 6.2 + 6.4 + 0) / 4 = 4.65 of water over a depth of 5 gives -0.35.
    EXPECT_FLOAT_EQ(o.IntegratedWaterLevel(1, 1), -0.35f);
    EXPECT_EQ(o.IntegratedWaterPoints2D(1, 1), 1);
    // Only the open face in row 1 counts, with 1000 + 100 + 30 + 1 + 0.5 = 1131.5. One open face
    // is enough to open the integrated face.
    EXPECT_EQ(o.IntegratedWaterFluxX(1, 2, 1), f.FluxX(1, 3, 1));
    EXPECT_EQ(o.IntegratedComputeFacesU(1, 2, 1), 1);
    EXPECT_EQ(o.IntegratedWaterFluxX(2, 1, 1), 0.0);
    EXPECT_EQ(o.IntegratedComputeFacesU(2, 1, 1), 0);
    // The fill for step 1 opens the V faces where i + j is odd, so of the two southern faces only
    // (1, 2) adds its flux, -1121.25.
    double south = 0.0;
    int open = 0;
    for (int c = 1; c <= 2; ++c)
        if (f.FacesV(1, c, 1) == 1) south += f.FluxY(1, c, 1), ++open;
    EXPECT_EQ(o.IntegratedWaterFluxY(1, 1, 1), south);
    EXPECT_EQ(o.IntegratedComputeFacesV(1, 1, 1), open > 0 ? 1 : 0);
    // Cell (2, 2) is no longer a water point but still an open one, and its discharge is counted:
    // open points choose the discharges, water points the levels.
    EXPECT_DOUBLE_EQ(o.IntegratedDischargeFlow(1, 1, 1),
                     f.Discharge(2, 1, 1) + f.Discharge(1, 2, 1) + f.Discharge(2, 2, 1));
    EXPECT_EQ(o.IntegratedWaterLevel(2, 2), 0.0f);
    EXPECT_EQ(o.IntegratedWaterPoints2D(2, 2), 0);
    // Edges and other layers stay 0.
    EXPECT_EQ(o.IntegratedWaterFluxX(1, 3, 1), 0.0);
    EXPECT_EQ(o.IntegratedWaterFluxY(3, 1, 1), 0.0);
    EXPECT_EQ(o.IntegratedWaterFluxX(1, 1, 0), 0.0);
    // Nothing left lent.
    EXPECT_EQ(Grid->Header.Readers, 0);
    EXPECT_EQ(Map->Header.Readers, 0);
    HF::Kill_HydrodynamicFile(h);
}

TEST_F(ModuleHydrodynamicFileSpaceIntegration, OneCellPerIntegratedCellAndTheRemainderRow) {
    Build(BathymetryFile::Regular(7, 3, std::vector<float>(21, 10.0f)));
    Options(Space("SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 3\n"));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    // Seven rows in groups of three give two cells, not three. The spare row joins the last one,
    // which covers rows 4 to 7, as the starts 4 and 8 show.
    EXPECT_EQ(h->IntegratedWorkSize, (Size3D{1, 2, 1, 1, 1, 1}));
    EXPECT_EQ(h->IntegrationRowStart(2), 4);
    EXPECT_EQ(h->IntegrationRowStart(3), 8);
    EXPECT_EQ(h->IntegrationColumnStart(2), 4);
    HF::Kill_HydrodynamicFile(h);
    // The first start wrote this file, and the second would stop on finding it.
    std::filesystem::remove("new.dat");
    std::filesystem::remove("out.hdf");

    Options(Space("SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 1\n"));
    f.Fill(2);
    Start(h, HF::OutputMode, f);
    const HF::BlockFields source{f.Level, f.FluxX, f.FluxY, f.Discharge, f.FacesU, f.FacesV};
    HF::IntegrateInSpace(*h, &source);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 7; ++i) {
            // With one model cell in each integrated cell the result must be the model's own
            // field, except that a closed face gives 0 whatever flux the model holds there.
            EXPECT_EQ(h->IntegratedWaterFluxX(i, j, 1), f.FacesU(i, j, 1) == 1 ? f.FluxX(i, j, 1) : 0.0);
            EXPECT_EQ(h->IntegratedWaterFluxY(i, j, 1), f.FacesV(i, j, 1) == 1 ? f.FluxY(i, j, 1) : 0.0);
            EXPECT_FLOAT_EQ(h->IntegratedWaterLevel(i, j), f.Level(i, j));
        }
    HF::Kill_HydrodynamicFile(h);
}

TEST_F(ModuleHydrodynamicFileSpaceIntegration, AtAnOutputInstantThePeriodsMaskChoosesTheDischarges) {
    Build(BathymetryFile::Regular(2, 2, std::vector<float>(4, 10.0f)));
    Options(Space("SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 1\nTIME_INTEGRATION : 1\n"));
    ModelFields f(Size);
    f.Fill(1);
    // The map's open points stay at 1, so the mask gathered over the period and the map now
    // disagree. The discharge of (1, 1) is 0.001 + 1 + 1 = 2.001, so a 0 can only mean that it was
    // left out.
    for (auto* a : {&f.FacesU, &f.FacesV}) a->Fill(0);  // no face open in the period
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    EXPECT_EQ(Record(h, f, 600.0f), 0);
    EXPECT_EQ(h->IntegratedDischargeFlow(1, 1, 1), 0.0);
    // The mask is borrowed from the time integration and must be handed back once the discharges
    // are summed.
    EXPECT_EQ(h->ObjHydroIntegration->Header.Readers, 0);
    // The map's open points would have taken it.
    const HF::BlockFields source{f.Level, f.FluxX, f.FluxY, f.Discharge, f.FacesU, f.FacesV};
    HF::IntegrateInSpace(*h, &source);
    EXPECT_EQ(h->IntegratedDischargeFlow(1, 1, 1), f.Discharge(1, 1, 1));
    HF::Kill_HydrodynamicFile(h);
}

// ---------------------------------------------------------------------------

class ModuleHydrodynamicFileBathymetry : public HydrodynamicFileModelTest {
protected:
    // Opens the written file as a separate bathymetry beside the model's. The caller owns the
    // handle and has to release it.
    ModuleBathymetry::BathymetryHandle ReadBack(const std::string& name = "new.dat") {
        ModuleBathymetry::BathymetryHandle b = nullptr;
        int stat = -1;
        ModuleBathymetry::STARTBATIM(b, b, name, std::nullopt, std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        return b;
    }
};

TEST_F(ModuleHydrodynamicFileBathymetry, WindowKeepsTheDepthsAndMovesTheOrigin) {
    BathymetryFile file =
        BathymetryFile::Regular(22, 16, DepthsOf(22, 16, [](int i, int j) { return i * 100.0f + j; }));
    // An origin away from zero shows whether the window's offset is added to it or replaces it.
    file.OriginX = 1000.0f, file.OriginY = 2000.0f;
    Build(file);
    Options(Space("WINDOW : 10 20 5 15\n"));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    EXPECT_EQ(Bathymetry->Header.Readers, 0);
    EXPECT_FALSE(Bathymetry->Header.ReadLock);
    HF::Kill_HydrodynamicFile(h);

    ModuleBathymetry::BathymetryHandle b = ReadBack();
    // Both ends of the window belong to it: rows 10 to 20 and columns 5 to 15 make 11 by 11 cells.
    // Its cell (1, 1) is the model's (10, 5), hence the shifts of 9 and 4 in the depths.
    EXPECT_EQ(b->WorkSize.IUB, 11);
    EXPECT_EQ(b->WorkSize.JUB, 11);
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 11; ++j) EXPECT_EQ(b->Bathymetry(i, j), (i + 9) * 100.0f + (j + 4));
    // The axes start again at 0 and the origin takes up the shift. Cells are 100 wide and 50 high,
    // so the window begins 4 * 100 = 400 along X and 9 * 50 = 450 along Y.
    EXPECT_EQ(b->XX(1), 0.0f);
    EXPECT_EQ(b->YY(1), 0.0f);
    EXPECT_EQ(b->XX(12), 1100.0f);
    EXPECT_EQ(b->YY(12), 550.0f);
    EXPECT_EQ(b->OriginX, 1000.0f + 400.0f);
    EXPECT_EQ(b->OriginY, 2000.0f + 450.0f);
    EXPECT_EQ(TrimRight(b->Comment1), "New Integrated Bathymetry.");
    EXPECT_EQ(TrimRight(b->Comment2), "Gerated by Tidra2000.");
    ModuleBathymetry::DeassociateObjBathymetry(b);
}

TEST_F(ModuleHydrodynamicFileBathymetry, IntegratedDepthsByType) {
    // Columns 1 and 2: one window part of 10, 20, 30 and land; the second of land only.
    const std::vector<float> depths{10.0f, 20.0f, -99.0f, -99.0f, 30.0f, -99.0f, -99.0f, -99.0f};
    Build(BathymetryFile::Regular(2, 4, depths));
    struct Case {
        std::string Type;
        float Depth;
    };
    for (const Case& c : {Case{"MeanVal_Type", 17.5f}, Case{"MaxVal_Type", 25.0f}}) {
        SCOPED_TRACE(c.Type);
        Options(Space("SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\nBAT_INTEGRATION_TYPE : " + c.Type + "\n"));
        ModelFields f(Size);
        HF::HydrodynamicFileHandle h = nullptr;
        Start(h, HF::OutputMode, f);
        // The depth kept in memory is the smallest of the part, 10, under both types; the type
        // changes only the depth written to the file.
        EXPECT_EQ(h->IntegratedBathymetry(1, 1), 10.0f);
        // A part made of land alone has no depth: it is NullReal in memory and -99 in the file.
        EXPECT_EQ(h->IntegratedBathymetry(1, 2), NullReal);
        EXPECT_EQ(Grid->Header.Readers, 0);
        EXPECT_EQ(Bathymetry->Header.Readers, 0);
        HF::Kill_HydrodynamicFile(h);
        ModuleBathymetry::BathymetryHandle b = ReadBack();
        EXPECT_EQ(b->Bathymetry(1, 1), c.Depth);
        EXPECT_EQ(b->Bathymetry(1, 2), -99.0f);
        EXPECT_EQ(b->XX(2), 200.0f);
        ModuleBathymetry::DeassociateObjBathymetry(b);
        // The next type starts the module again and would stop on this file.
        std::filesystem::remove("new.dat");
    }
}

TEST_F(ModuleHydrodynamicFileBathymetry, AnExistingFileIsLeftAndStops) {
    Build(BathymetryFile::Regular(4, 4, std::vector<float>(16, 10.0f)));
    WriteFile("new.dat", "earlier run\n");
    Options(Space("WINDOW : 1 2 1 2\n"));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    // Taken before the start, which registers as a user of the model objects; a start that stops
    // must give all of them back.
    const std::vector<int> before = Users();
    EXPECT_STOP(HF::StartHydrodynamicFile(h, h, Bathymetry, Grid, Geometry, Map, HMap, Clock, HF::OutputMode, f.Level,
                                          f.FluxX, f.FluxY, f.Discharge, f.ViewU, f.ViewV),
                "Subroutine IntegrateBathymetry; Module ModuleHydrodynamicFile. ERR15");
    EXPECT_EQ(ReadFile("new.dat"), "earlier run\n");
    EXPECT_EQ(Bathymetry->Header.Readers, 0);
    EXPECT_EQ(Users(), before);
}

TEST_F(ModuleHydrodynamicFileBathymetry, OnATurnedGridTheOriginIsTheWindowsWorldCorner) {
    BathymetryFile file = BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f));
    file.OriginX = 1000.0f, file.OriginY = 2000.0f, file.GridAngle = 30.0f;
    Build(file);
    Options(Space("WINDOW : 2 3 3 4\n"));
    ModelFields f(Size);
    HF::HydrodynamicFileHandle h = nullptr;
    Start(h, HF::OutputMode, f);
    HF::Kill_HydrodynamicFile(h);
    // The window's corner in the grid's own axes. RotateVector turns it by the grid angle and adds
    // the origin, changing x and y in place.
    float x = 200.0f, y = 50.0f;  // XX(3) and YY(2)
    ModuleNumericTools::RotateVector(1000.0f, 2000.0f, 30.0f, x, y);
    ModuleBathymetry::BathymetryHandle b = ReadBack();
    EXPECT_NEAR(b->OriginX, x, 1e-3);
    EXPECT_NEAR(b->OriginY, y, 1e-3);
    // The same corner worked out without RotateVector, so that an error there cannot hide: 1000 +
    // 200 * cos 30 - 50 * sin 30 = 1000 + 173.2 - 25 = 1148.2.
    EXPECT_NEAR(b->OriginX, 1000.0f + 200.0f * std::cos(0.5235988f) - 50.0f * 0.5f, 1e-2);
    EXPECT_EQ(b->GridAngle, 30.0f);
    ModuleBathymetry::DeassociateObjBathymetry(b);
}

}  // namespace
