// The box water fluxes of the hydrodynamic output over the real box module:
// the box HDF file holds the "water" matrix of the output instant and the
// "water" box series the matrix entries of its columns.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "foundation/Text.h"
#include "hdf/HDFOutputTestReader.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "transport/BoxDifRecord.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicOutputBoxes : public HydrodynamicBasinTest {};

TEST_F(ModuleHydrodynamicOutputBoxes, TheBoxFilesHoldTheWaterMatrixOfTheSteps) {
    // Water in rows 2 and 3, columns 2 to 4: box 1 over column 2, box 2 over
    // columns 3 and 4.
    WriteFile("boxes.dat", "TYPE : 1\nDT_OUTPUT_TIME : 60\n"
                           "<beginpolygon>\n<<beginvertix>>\n1 1\n2 1\n2 4\n1 4\n<<endvertix>>\n<endpolygon>\n"
                           "<beginpolygon>\n<<beginvertix>>\n3 1\n5 1\n5 4\n3 4\n<<endvertix>>\n<endpolygon>\n");
    Build({.Options = "OUTPUT_TIME : 0 600\nBOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : box.hdf\nBOX_TIME_SERIE : 1\n",
           .Begin = Date(2003, 6, 2),
           .End = Date(2003, 6, 2, 0, 10, 0)});
    LockViews();
    HydrodynamicObject& h = H();
    ASSERT_TRUE(h.BoxFluxes);
    ASSERT_EQ(h.NumberOfOutputs, 2);
    ModuleBoxDif::BoxDifHandle box = h.BoxDifID;
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(Trim(box->TimeSerieLists.First->Name), "water");
    EXPECT_EQ(box->Boxes2D(2, 2), 1);
    EXPECT_EQ(box->Boxes2D(3, 4), 2);

    // The faces from box 1 to box 2 carry 2.5 and 1.5 m3/s, then 4 in the next step.
    h.WaterFluxX(2, 3, 1) = 2.5;
    h.WaterFluxX(3, 3, 1) = 1.5;
    std::vector<float> matrices[2];
    for (const int step : {1, 2}) {
        if (step == 2) h.WaterFluxX(2, 3, 1) = 0.0;
        h.CurrentTime = basin.Begin + 60.0 * step;
        model.Time->CurrentTime = h.CurrentTime;
        ComputeBoxesWaterFluxes(h);
        HydrodynamicOutPut(h);
        for (int b = 1; b <= 2; ++b)
            for (int a = 1; a <= 2; ++a) matrices[step - 1].push_back(box->BoxMatrix(a, b));
    }
    EXPECT_EQ(h.NextOutput, 2);  // the one instant, at the first step
    // Box 1 holds the water of its two wet cells, summed in 4 bytes.
    float volume1 = static_cast<float>(h.ExternalGeometry.CellVolume(2, 2, 1));
    volume1 = static_cast<float>(volume1 + h.ExternalGeometry.CellVolume(3, 2, 1));
    EXPECT_EQ(matrices[0], (std::vector<float>{volume1, -4.0f, 4.0f, matrices[0][3]}));
    EXPECT_GT(matrices[0][3], 0.0f);
    EXPECT_EQ(matrices[1][2], 1.5f);
    UnlockViews();
    KillHydrodynamic(model.Hydro);

    hdf4::File file("box.hdf");
    const std::optional<hdf4::Group> water = file.FindGroup("water");
    ASSERT_TRUE(water);
    const std::vector<hdf4::DataSet> sets = file.DataSetsOf(*water);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Name, "water_1");
    EXPECT_EQ(sets[0].Values, matrices[0]);

    // The series columns Flux_1_1, Flux_1_2 and Flux_2_2, one line a step,
    // read back as an input series over the two steps.
    ModuleTime::ComputeTimeHandle none = nullptr, reading = nullptr;
    int stat = -1;
    ModuleTime::StartComputeTime1(none, reading, basin.Begin + 60.0, basin.Begin + 120.0, 60.0f, 1.0f, false, &stat);
    ModuleTimeSerie::TimeSerieHandle input = nullptr;
    ModuleTimeSerie::StartTimeSerieInput(input, reading, "run_water.BXD", std::nullopt, std::nullopt, &stat);
    ASSERT_EQ(stat, 0);
    const std::vector<std::array<int, 2>> columns{{1, 1}, {1, 2}, {2, 2}};
    for (std::size_t c = 0; c < columns.size(); ++c) {
        ModuleTime::DateTime t1, t2;
        float first = 0.0f, second = 0.0f;
        bool cycle = false;
        ModuleTimeSerie::GetTimeSerieValue(input, basin.Begin + 90.0, 8 + static_cast<int>(c), t1, first, t2, second,
                                           cycle, &stat);
        const int at = (columns[c][1] - 1) * 2 + columns[c][0] - 1;
        EXPECT_EQ(first, matrices[0][at]) << c;
        EXPECT_EQ(second, matrices[1][at]) << c;
    }
    ModuleTimeSerie::KillTimeSerie(input);
    ModuleTime::KillComputeTime(reading);
}

}  // namespace
