// The grid writer: position data sets in "Grid" and the depths in "Bathymetry".
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <map>

// Drives the grid write through a small hand-checkable grid, closes the output file and reads it
// back to compare group classes, data set shapes, values and attributes. The fixture sets the cell
// window and fill value on the shared output object, then fills line positions and depths whose
// values reveal their own indices. A test reads the file after closing the object, so it sees what
// reached the disk. Refused calls are checked in the same way, by counting the data sets they left
// behind. Values in the file run with the column index slowest, then the row index, then the layer
// where there is one.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
namespace hdf4 = tidra::test::hdf4;

constexpr float Fill = -9.9e15f;
const char* const FileName = "TransientWaterProperties_1.hdf";

// A grid of 3 x 2 cells: column lines 0, 100, 300, row lines 0, 50, 100, 200.
class ModuleHDFOutputGrid : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputGrid() : HDFOutputFileTest(FileName) {}
    void SetUp() override {
        HDFOutputFileTest::SetUp();
        // The limits count cells, so the lines need one position more than the cells in each
        // direction: IUB 3 goes with four row lines and JUB 2 with three column lines.
        SetHDFOutputParameters(obj, {.Units = "m", .FillValue = Fill, .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2,
                                     .KLB = 1, .KUB = 4});
        const float lines[] = {0, 100, 300};
        for (int j = 1; j <= 3; ++j) xx(j) = lines[j - 1];
        const float rows[] = {0, 50, 100, 200};
        for (int i = 1; i <= 4; ++i) yy(i) = rows[i - 1];
        // Depths over a larger array, with land cells at -99.
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 4; ++i) depth(i, j) = static_cast<float>(i + 10 * j);
        // One land cell lies inside each written column, so a minimum or mean that counted land
        // would differ from the expected values at once.
        depth(2, 1) = -99.0f;
        depth(3, 2) = -99.0f;
    }

    // The key is the data set name, so two sets of the same name would fold into one entry. A size
    // check on this map therefore counts distinct names, not members of the group.
    std::map<std::string, hdf4::DataSet> GroupSets(const hdf4::File& file, const hdf4::Group& group) {
        std::map<std::string, hdf4::DataSet> sets;
        for (auto& d : file.DataSetsOf(group)) sets[d.Name] = d;
        return sets;
    }

    Array1D<float> xx{1, 3};
    Array1D<float> yy{1, 4};
    // The array reaches one cell beyond the window on each side, so the write has to pick out rows
    // 1 to 3 and columns 1 to 2 instead of copying the whole storage.
    Array2D<float> depth{0, 4, 0, 3};
};

TEST_F(ModuleHDFOutputGrid, LinesGiveCentresAndCorners) {
    int stat = -1;
    // The empty braces leave out both corner arrays and nullopt leaves out the layers, so
    // positions must come from the lines alone.
    HDFWriteGrid(obj, depth, xx, yy, {}, {}, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    // Limits unchanged; the bathymetry's parameters stay for the next write.
    EXPECT_EQ((std::array<int, 6>{obj->ILB, obj->IUB, obj->JLB, obj->JUB, obj->KLB, obj->KUB}),
              (std::array<int, 6>{1, 3, 1, 2, 1, 4}));
    // The fixture had set units "m" and its own fill value. The write replaces them for the depths
    // and does not put them back, which matters to a caller that writes again.
    EXPECT_EQ(obj->VGroupName, tidra::CutPad("Bathymetry", 64));
    EXPECT_EQ(obj->VGroupClass, tidra::CutPad("Scalar", 64));
    EXPECT_EQ(obj->DataSetName, tidra::CutPad("Bathymetry", 64));
    EXPECT_EQ(obj->Units, tidra::CutPad("meters", 64));
    EXPECT_EQ(obj->FillValue, -99.0f);
    HDFCloseFile(obj);

    hdf4::File file(FileName);
    const auto grid = file.FindGroup("Grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Class, "Auxilary");
    EXPECT_TRUE(grid->Attributes.empty());
    auto sets = GroupSets(file, *grid);
    ASSERT_EQ(sets.size(), 4u);

    // [j][i]: two rows of three cells, then three rows of four corners.
    EXPECT_EQ(sets["POSP2D_XX"].Dims, (std::vector<int>{2, 3}));
    // A centre is the midpoint of its two lines: (0 + 100) / 2 = 50 for the first column and (100
    // + 300) / 2 = 200 for the second. X is constant within a column, hence three equal values in
    // a row.
    EXPECT_EQ(sets["POSP2D_XX"].Values, (std::vector<float>{50, 50, 50, 200, 200, 200}));
    EXPECT_EQ(sets["POSP2D_YY"].Values, (std::vector<float>{25, 75, 150, 25, 75, 150}));
    EXPECT_EQ(sets["POSC2D_XX"].Dims, (std::vector<int>{3, 4}));
    EXPECT_EQ(sets["POSC2D_XX"].Values, (std::vector<float>{0, 0, 0, 0, 100, 100, 100, 100, 300, 300, 300, 300}));
    EXPECT_EQ(sets["POSC2D_YY"].Values, (std::vector<float>{0, 50, 100, 200, 0, 50, 100, 200, 0, 50, 100, 200}));
    // Position data sets carry the caller's units and fill value.
    EXPECT_EQ(sets["POSP2D_XX"].Text("Units"), "m");
    EXPECT_EQ(sets["POSC2D_YY"].Real("_FillValue"), Fill);

    const auto bathymetry = file.FindGroup("Bathymetry");
    ASSERT_TRUE(bathymetry);
    EXPECT_EQ(bathymetry->Class, "Scalar");
    auto depths = GroupSets(file, *bathymetry);
    ASSERT_EQ(depths.size(), 1u);
    const hdf4::DataSet& d = depths["Bathymetry"];
    // Column 1 gives 11, land, 13 and column 2 gives 21, 22, land. Row 0 and column 0 of the
    // larger array do not appear.
    EXPECT_EQ(d.Values, (std::vector<float>{11, -99, 13, 21, 22, -99}));
    EXPECT_EQ(d.Text("Units"), "meters");
    EXPECT_EQ(d.Real("_FillValue"), -99.0f);
    EXPECT_EQ(d.Real("Minimum"), 11.0f);
    EXPECT_EQ(d.Real("Maximum"), 22.0f);
    // The mean leaves land out of both sum and count: (11 + 13 + 21 + 22) / 4 = 16.75. That is
    // exact in a float, so plain equality holds.
    EXPECT_EQ(d.Real("Media"), 67.0f / 4.0f);
    // The group repeats the extremes of its data set and counts the writes made into it.
    EXPECT_EQ(bathymetry->Find("Minimum")->Reals, std::vector<float>{11.0f});
    EXPECT_EQ(bathymetry->Find("Maximum")->Reals, std::vector<float>{22.0f});
    EXPECT_EQ(bathymetry->Find("NumeroInstantes")->Ints, std::vector<int>{1});
}

TEST_F(ModuleHDFOutputGrid, LayerRequestAddsTheThreeDimensionalPositions) {
    HDFWriteGrid(obj, depth, xx, yy, {}, {}, 4);
    EXPECT_EQ(obj->KUB, 4);
    HDFCloseFile(obj);

    hdf4::File file(FileName);
    auto sets = GroupSets(file, *file.FindGroup("Grid"));
    // Four horizontal sets as before, plus six that exist because a layer count was passed.
    ASSERT_EQ(sets.size(), 10u);
    const hdf4::DataSet& centreZ = sets["POSP3D_ZZ"];
    ASSERT_EQ(centreZ.Dims, (std::vector<int>{2, 3, 4}));
    // The layer index runs fastest, so each cell owns four consecutive values. Cell 2, for
    // example, starts at offset 8. The heights are just the layer numbers.
    for (int cell = 0; cell < 6; ++cell)
        EXPECT_EQ(std::vector<float>(centreZ.Values.begin() + 4 * cell, centreZ.Values.begin() + 4 * cell + 4),
                  (std::vector<float>{1, 2, 3, 4}));
    const hdf4::DataSet& cornerZ = sets["POSC3D_ZZ"];
    ASSERT_EQ(cornerZ.Dims, (std::vector<int>{3, 4, 5}));
    // Four layers have five faces, so corner columns are one value longer than centre columns. The
    // last five values belong to the last corner.
    EXPECT_EQ(std::vector<float>(cornerZ.Values.end() - 5, cornerZ.Values.end()), (std::vector<float>{1, 2, 3, 4, 5}));
    // Horizontal positions repeat over the layers: cell (2, 2) is at [1][1][k].
    const hdf4::DataSet& centreX = sets["POSP3D_XX"];
    EXPECT_EQ(centreX.Values[(1 * 3 + 1) * 4 + 2], 200.0f);
    const hdf4::DataSet& cornerY = sets["POSC3D_YY"];
    EXPECT_EQ(cornerY.Values[(2 * 4 + 3) * 5 + 4], 200.0f);
}

TEST_F(ModuleHDFOutputGrid, CornerArraysWinOverTheLines) {
    Array2D<float> cornerX(1, 4, 1, 3), cornerY(1, 4, 1, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            // For cell (1, 1) X is (1001 + 2001) / 2 = 1501 and Y is (2001 + 4001) / 2 = 3001.
            // Averaging four corners would give X 1501.5, so these values pin the two-corner rule.
            cornerX(i, j) = 1000.0f * j + i;  // a rotated grid: X also varies along I
            cornerY(i, j) = 2000.0f * i + j;
        }
    // The column lines are passed as well and must lose; they would give a first centre of 50. The
    // row lines are absent, which is accepted because the Y corners replace them.
    HDFWriteGrid(obj, depth, xx, {}, cornerX, cornerY);
    HDFCloseFile(obj);

    hdf4::File file(FileName);
    auto sets = GroupSets(file, *file.FindGroup("Grid"));
    // Centre (i, j): X between corners (i, j) and (i, j+1), Y between (i, j) and (i+1, j).
    EXPECT_EQ(sets["POSP2D_XX"].Values, (std::vector<float>{1501, 1502, 1503, 2501, 2502, 2503}));
    EXPECT_EQ(sets["POSP2D_YY"].Values, (std::vector<float>{3001, 5001, 7001, 3002, 5002, 7002}));
    // Four corners per column put corner (3, 2) at index 4 + 2, and corner (4, 3) at 8 + 3 on the
    // next line.
    EXPECT_EQ(sets["POSC2D_XX"].Values[4 + 2], 2003.0f);
    EXPECT_EQ(sets["POSC2D_YY"].Values[8 + 3], 8003.0f);
}

TEST_F(ModuleHDFOutputGrid, MissingCoordinatesStopBeforeAnythingIsWritten) {
    // With neither coordinate given the Y message appears, so Y is checked before X.
    EXPECT_STOP(HDFWriteGrid(obj, depth), "Error YY not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    EXPECT_STOP(HDFWriteGrid(obj, depth, xx), "Error YY not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    EXPECT_STOP(HDFWriteGrid(obj, depth, {}, yy), "Error XX not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    // Also on a later grid write of the same object.
    HDFWriteGrid(obj, depth, xx, yy);
    EXPECT_STOP(HDFWriteGrid(obj, depth, {}, yy), "Error XX not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    int ready = 0;
    Ready(obj, ready);
    // Code 9 is the idle state. A stopped call must not leave the object locked, or later writes
    // would be refused.
    EXPECT_EQ(ready, 9);
    HDFCloseFile(obj);
    hdf4::File file(FileName);
    // Four position sets and one depth set, the result of the single accepted write. The four
    // stopped calls added none.
    EXPECT_EQ(file.DataSetCount(), 5);
}

TEST_F(ModuleHDFOutputGrid, InputsThatDoNotCoverTheWindowAreRefused) {
    Array1D<float> shortLines(1, 2);
    Array2D<float> smallCorners(1, 3, 1, 3);
    Array2D<float> smallDepth(1, 3, 1, 1);
    const char* text = "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR24.";
    EXPECT_STOP(HDFWriteGrid(obj, depth, shortLines, yy), text);
    EXPECT_STOP(HDFWriteGrid(obj, depth, xx, shortLines), text);
    EXPECT_STOP(HDFWriteGrid(obj, depth, xx, {}, {}, smallCorners), text);
    EXPECT_STOP(HDFWriteGrid(obj, smallDepth, xx, yy), text);
    // Layers asked for without layer limits.
    obj->KUB = NotSet;
    EXPECT_STOP(HDFWriteGrid(obj, depth, xx, yy, {}, {}, 1), "Error in file ModuleHDFOutput -> Error n. 23");
    HDFCloseFile(obj);
    hdf4::File file(FileName);
    // Zero data sets shows that the checks come before the first write, so a refusal cannot leave
    // half a grid in the file.
    EXPECT_EQ(file.DataSetCount(), 0);
}

TEST_F(ModuleHDFOutputGrid, SecondGridWriteAddsToTheSameGroups) {
    HDFWriteGrid(obj, depth, xx, yy);
    // The first write left the depth units and fill value on the object, so the caller's own are
    // set again for the positions. The limits were not changed and need no resetting.
    SetHDFOutputParameters(obj, {.Units = "m", .FillValue = Fill});
    HDFWriteGrid(obj, depth, xx, yy);
    HDFCloseFile(obj);

    hdf4::File file(FileName);
    // Members are counted directly here, because the name-keyed map would hide sets that share a
    // name.
    EXPECT_EQ(file.FindGroup("Grid")->Members.size(), 8u);
    const auto bathymetry = file.FindGroup("Bathymetry");
    EXPECT_EQ(bathymetry->Members.size(), 2u);
    EXPECT_EQ(bathymetry->Find("NumeroInstantes")->Ints, std::vector<int>{2});
}

TEST_F(ModuleHDFOutputGrid, BusyObjectWritesNoGrid) {
    int stat = -1;
    // A read lock is enough to refuse the write, and the refusal is reported as status 7 instead
    // of a stop. The lock is released before closing so that the object is idle again.
    Read_Lock(obj);
    HDFWriteGrid(obj, depth, xx, yy, {}, {}, std::nullopt, &stat);
    EXPECT_EQ(stat, 7);
    Read_Unlock(obj);
    HDFCloseFile(obj);
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetCount(), 0);
}

}  // namespace
