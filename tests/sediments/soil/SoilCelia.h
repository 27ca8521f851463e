// The van Genuchten infiltration problem of Celia, Bouloutas and Zarba (1990,
// Water Resources Research 26(7), Fig. 6(b)): one metre of soil in 40
// layers, a wet top and a dry bottom held, and the profile read at the cell
// centres. The same soil in 20 layers over two hours is the column, cheaper
// to step, on which the front end's stepping is held to the numerics'.
#pragma once

#include "SoilColumnFixture.h"

#include <string>
#include <vector>

namespace tidra::test::soil {

inline constexpr float kDry = 0.109937f;  // head -10 m
inline constexpr float kWet = 0.200366f;  // head -0.75 m

// The column of the problem in the number of layers given, dry but for the
// top layer.
inline std::string CeliaData(int layerCount = 40) {
    std::string layers = "INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION :";
    for (int k = 1; k <= layerCount; ++k) layers += k < layerCount ? " 0.109937" : " 0.200366";
    layers += "\n";
    return "WATERCOLUMN : 0\nMINIMUM_DT : 0.001\n" +
           SoilProperty("Theta", layers, "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.200366\n",
                        "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.109937\n") +
           SoilProperty("ThetaR", Constant(0.102f)) + SoilProperty("ThetaS", Constant(0.368f)) +
           SoilProperty("alfa", Constant(3.35f)) + SoilProperty("nfit", Constant(2.0f)) +
           SoilProperty("lfit", Constant(0.5f)) + SoilProperty("CondutivityS", "DEFAULTVALUE : 9.22e-5\n");
}

// The coarse column: 20 layers of 5 cm, two hours of infiltration. The front
// (head -5 m) and the water taken in that the numerics give there.
inline constexpr int kCoarseLayers = 20;
inline constexpr float kCoarseSpan = 7200.0f;
inline constexpr double kCoarseFront = 0.22705597;
inline constexpr double kCoarseWater = 0.0093533909;

// The depth at which the profile (cell centres, top first) crosses level,
// linear between centres; -1 when it does not.
inline double Crossing(const std::vector<double>& depth, const std::vector<double>& value, double level) {
    for (std::size_t n = 1; n < depth.size(); ++n)
        if ((value[n - 1] - level) * (value[n] - level) <= 0.0 && value[n - 1] != value[n])
            return depth[n - 1] + (level - value[n - 1]) / (value[n] - value[n - 1]) * (depth[n] - depth[n - 1]);
    return -1.0;
}

inline double At(const std::vector<double>& depth, const std::vector<double>& value, double z) {
    for (std::size_t n = 1; n < depth.size(); ++n)
        if (depth[n] >= z) return value[n - 1] + (z - depth[n - 1]) / (depth[n] - depth[n - 1]) * (value[n] - value[n - 1]);
    return value.back();
}

}  // namespace tidra::test::soil
