// Small bathymetry files for the grid tests, written in the keyword layout.
#pragma once

#include "grid/Bathymetry.h"
#include "support/TestSupport.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {

struct BathymetryFile {
    int ILB = 1, IUB = 1, JLB = 1, JUB = 1;
    int CoordType = 5;
    std::optional<int> Zone;
    float OriginX = 0.0f, OriginY = 0.0f, GridAngle = 0.0f;
    float Latitude = 38.5f, Longitude = -9.25f;
    std::vector<float> Depths;  // row by row, (IUB-ILB+1) x (JUB-JLB+1)
    std::vector<float> XX, YY;

    std::string Text() const {
        std::ostringstream s;
        s.precision(9);
        s << "Test bathymetry\n\n";
        s << "ILB_IUB    : " << ILB << " " << IUB << "\n";
        s << "JLB_JUB    : " << JLB << " " << JUB << "\n";
        s << "COORD_TIP  : " << CoordType << "\n";
        if (Zone) s << "ZONE       : " << *Zone << "\n";
        s << "ORIGIN     : " << OriginX << " " << OriginY << "\n";
        s << "GRID_ANGLE : " << GridAngle << "\n";
        s << "LATITUDE   : " << Latitude << "\n";
        s << "LONGITUDE  : " << Longitude << "\n\n";
        s << "<BeginBathymetry>\n";
        for (float d : Depths) s << d << "\n";
        s << "<EndBathymetry>\n<BeginXX>\n";
        for (float x : XX) s << x << "\n";
        s << "<EndXX>\n<BeginYY>\n";
        for (float y : YY) s << y << "\n";
        s << "<EndYY>\n";
        return s.str();
    }

    // An evenly spaced grid of the given depths (rows x cols), grid lines 0, Dx, 2 Dx...
    static BathymetryFile Regular(int rows, int cols, std::vector<float> depths, float dx = 100.0f, float dy = 50.0f) {
        BathymetryFile f;
        f.IUB = rows;
        f.JUB = cols;
        f.Depths = std::move(depths);
        for (int j = 0; j <= cols; ++j) f.XX.push_back(dx * static_cast<float>(j));
        for (int i = 0; i <= rows; ++i) f.YY.push_back(dy * static_cast<float>(i));
        return f;
    }
};

// Writes the file and builds a bathymetry object from it.
inline ModuleBathymetry::BathymetryHandle LoadBathymetry(const BathymetryFile& file,
                                                         const std::string& name = "bathymetry.dat") {
    WriteFile(name, file.Text());
    ModuleBathymetry::BathymetryHandle b = nullptr;
    int stat = -1;
    ModuleBathymetry::STARTBATIM(b, b, name, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    return b;
}

}  // namespace tidra::test
