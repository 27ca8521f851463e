// The basin of the turbulence benchmarks: 200 x 200 columns of 15.5 to 29.5 m,
// so that the bottom layer varies from column to column, under 30 Cartesian
// layers of 1 m.
#pragma once

#include "turbulence/TurbGOTMFixture.h"  // of tests/

#include <string>
#include <vector>

namespace tidra::bench {

inline constexpr int TurbulenceCells = 200, TurbulenceLayers = 30;
inline constexpr double TurbulenceCellsPerStep =
    static_cast<double>(TurbulenceCells) * TurbulenceCells * TurbulenceLayers;

inline tidra::test::BathymetryFile TurbulenceBenchBasin() {
    std::vector<float> depths;
    for (int i = 1; i <= TurbulenceCells; ++i)
        for (int j = 1; j <= TurbulenceCells; ++j) depths.push_back(15.5f + static_cast<float>((i + 3 * j) % 15));
    return tidra::test::BathymetryFile::Regular(TurbulenceCells, TurbulenceCells, depths);
}

inline std::string TurbulenceBenchLayers() {
    std::string thickness;
    for (int k = 0; k < TurbulenceLayers; ++k) thickness += " 1";
    return tidra::test::DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : " + std::to_string(TurbulenceLayers) +
                                    "\nLAYERTHICKNESS :" + thickness + "\nDOMAINDEPTH : -99\n");
}

}  // namespace tidra::bench
