// Our stand-in for the points-and-boxes library: it counts and lists the
// points of a simulation's points file and takes the bathymetry editor call.
//
// The points file is a keyword file with one "<BeginPoint>" ... "<EndPoint>"
// block per point (NAME, ID, I, J, X, Y), listed in file order. A missing or
// unreadable file holds no points.
#pragma once

#include "platform/WindowTypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Depthkit {

// Paths may come blank-padded; trailing blanks are dropped.
int GetNumberOfDefinedPoints(std::string_view PointsFile);

// Fills element k of every array for point k of the file, as far as both the
// arrays and the file reach. Names are cut or blank-padded to NameWidth.
// A keyword missing from a block leaves ID at the point's position, the
// other numbers at 0 and the name blank.
void GetDefinedPoints(std::string_view PointsFile, std::span<int> ID, std::span<int> I, std::span<int> J,
                      std::span<float> X, std::span<float> Y, std::span<std::string> Name, std::size_t NameWidth);

// One call of WorkOverBathymetry, paths without their trailing blanks.
struct BathymetryWork {
    platform::HWND Window = nullptr;
    std::string BATHYMETRY;
    std::string POINT_BOXES;
};

void WorkOverBathymetry(platform::HWND Window, std::string_view Bathymetry, std::string_view PointBoxes);

// The calls made so far, oldest first, and their reset.
const std::vector<BathymetryWork>& BathymetryWorkCalls();
void ClearBathymetryWorkCalls();

}  // namespace Depthkit
