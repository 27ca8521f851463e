// The points-and-boxes stand-in: counting and listing the points of a points
// file, and the bathymetry editor call.
#include "editors/Depthkit.h"

#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class DepthkitPoints : public TempDirTest {};

const std::string PointsFile =
    "Points of the simulation\n"
    "<BeginPoint>\nNAME : Harbour entrance\nID : 7\nI : 12\nJ : 34\nX : 1.5\nY : -2.25\n<EndPoint>\n"
    "<BeginPoint>\nNAME : Pier\nID : 3\nI : 10000\nJ : 5\n<EndPoint>\n"
    "<BeginPoint>\nID : 9\nI : abc\nJ : 2\n<EndPoint>\n";

TEST_F(DepthkitPoints, ListsEveryPointInFileOrder) {
    WriteFile("PointsAndBoxes.dat", PointsFile);
    // Blank-padded paths, as the callers pass them.
    const std::string path = std::string("PointsAndBoxes.dat") + std::string(40, ' ');
    ASSERT_EQ(::Depthkit::GetNumberOfDefinedPoints(path), 3);

    std::array<int, 3> id{}, i{}, j{};
    std::array<float, 3> x{}, y{};
    std::array<std::string, 3> name;
    ::Depthkit::GetDefinedPoints(path, id, i, j, x, y, name, 10);
    EXPECT_EQ(id, (std::array<int, 3>{7, 3, 9}));
    EXPECT_EQ(i, (std::array<int, 3>{12, 10000, 0}));  // an unreadable I reads as 0
    EXPECT_EQ(j, (std::array<int, 3>{34, 5, 2}));
    EXPECT_FLOAT_EQ(x[0], 1.5f);
    EXPECT_FLOAT_EQ(y[0], -2.25f);
    EXPECT_FLOAT_EQ(x[1], 0.0f);
    // Names take the caller's width: cut or blank-padded.
    EXPECT_EQ(name, (std::array<std::string, 3>{"Harbour en", "Pier      ", "          "}));

    std::array<std::string, 3> wide;
    ::Depthkit::GetDefinedPoints(path, id, i, j, x, y, wide, 128);
    EXPECT_EQ(wide[0], tidra::CutPad("Harbour entrance", 128));
}

TEST_F(DepthkitPoints, MissingEmptyOrShortInputGivesWhatThereIs) {
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints("NoSuchFile.dat"), 0);
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints(""), 0);
    WriteFile("Empty.dat", "");
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints("Empty.dat"), 0);
    WriteFile("NoBlocks.dat", "NAME : x\nI : 1\n");
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints("NoBlocks.dat"), 0);
    // A begin marker without its end: the points before it.
    WriteFile("Open.dat", "<BeginPoint>\n");
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints("Open.dat"), 0);
    WriteFile("OpenLast.dat", PointsFile + "<BeginPoint>\nID : 4\n");
    EXPECT_EQ(::Depthkit::GetNumberOfDefinedPoints("OpenLast.dat"), 3);

    // Arrays shorter than the file are filled only as far as they reach.
    WriteFile("PointsAndBoxes.dat", PointsFile);
    std::array<int, 1> id{-1}, i{-1}, j{-1};
    std::array<float, 1> x{}, y{};
    std::array<std::string, 1> name;
    ::Depthkit::GetDefinedPoints("PointsAndBoxes.dat", id, i, j, x, y, name, 4);
    EXPECT_EQ(id[0], 7);
    EXPECT_EQ(name[0], "Harb");
}

TEST_F(DepthkitPoints, WorkOverBathymetryRecordsItsCall) {
    ::Depthkit::ClearBathymetryWorkCalls();
    auto* window = reinterpret_cast<platform::HWND>(0x10);
    ::Depthkit::WorkOverBathymetry(window, "Bathymetry.dat   ", "PointsAndBoxes.dat   ");
    const auto& calls = ::Depthkit::BathymetryWorkCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Window, window);
    EXPECT_EQ(calls[0].BATHYMETRY, "Bathymetry.dat");
    EXPECT_EQ(calls[0].POINT_BOXES, "PointsAndBoxes.dat");
}

}  // namespace
