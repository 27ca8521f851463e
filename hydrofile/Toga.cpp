/*
 * Predicts a gauge's water level as a sum of tidal constituents, each a cosine with its own
 * amplitude, phase and frequency. ConstructToga turns constituent names into positions in one
 * joined list, main constituents first and shallow-water ones after them. TogaLevel has ASTRO
 * evaluate the frequency, astronomical argument and nodal corrections of the whole list for a day
 * and latitude, keeps them in the object until either changes, and then sums the gauge's own
 * constituents. The constant tables depend on one another by position and count, so their order
 * matters. TogaLevel writes to the shared object and therefore works under its write lock.
 */
#include "hydrofile/Toga.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace ModuleToga {

using namespace tidra;

namespace {

// name, tau, s, h, p, N', p', phase offset, satellite count
constexpr std::array<MainConstituent, 45> MainTable{{
    {"Z0", 0, 0, 0, 0, 0, 0, 0.0f, 1},
    {"SA", 0, 0, 1, 0, 0, -1, 0.0f, 1},
    {"SSA", 0, 0, 2, 0, 0, 0, 0.0f, 1},
    {"MSM", 0, 1, -2, 1, 0, 0, 0.0f, 1},
    {"MM", 0, 1, 0, -1, 0, 0, 0.0f, 1},
    {"MSF", 0, 2, -2, 0, 0, 0, 0.0f, 1},
    {"MF", 0, 2, 0, 0, 0, 0, 0.0f, 1},
    {"ALP1", 1, -4, 2, 1, 0, 0, -0.25f, 2},
    {"2Q1", 1, -3, 0, 2, 0, 0, -0.25f, 5},
    {"SIG1", 1, -3, 2, 0, 0, 0, -0.25f, 4},
    {"Q1", 1, -2, 0, 1, 0, 0, -0.25f, 10},
    {"RHO1", 1, -2, 2, -1, 0, 0, -0.25f, 5},
    {"O1", 1, -1, 0, 0, 0, 0, -0.25f, 8},
    {"TAU1", 1, -1, 2, 0, 0, 0, -0.75f, 5},
    {"BET1", 1, 0, -2, 1, 0, 0, -0.75f, 1},
    {"NO1", 1, 0, 0, 1, 0, 0, -0.75f, 9},
    {"CHI1", 1, 0, 2, -1, 0, 0, -0.75f, 2},
    {"PI1", 1, 1, -3, 0, 0, 1, -0.25f, 1},
    {"P1", 1, 1, -2, 0, 0, 0, -0.25f, 6},
    {"S1", 1, 1, -1, 0, 0, 1, -0.75f, 2},
    {"K1", 1, 1, 0, 0, 0, 0, -0.75f, 10},
    {"PSI1", 1, 1, 1, 0, 0, -1, -0.75f, 1},
    {"PHI1", 1, 1, 2, 0, 0, 0, -0.75f, 5},
    {"THE1", 1, 2, -2, 1, 0, 0, -0.75f, 4},
    {"J1", 1, 2, 0, -1, 0, 0, -0.75f, 10},
    {"OO1", 1, 3, 0, 0, 0, 0, -0.75f, 8},
    {"UPS1", 1, 4, 0, -1, 0, 0, -0.75f, 5},
    {"OQ2", 2, -3, 0, 3, 0, 0, 0.0f, 2},
    {"EPS2", 2, -3, 2, 1, 0, 0, 0.0f, 3},
    {"2N2", 2, -2, 0, 2, 0, 0, 0.0f, 4},
    {"MU2", 2, -2, 2, 0, 0, 0, 0.0f, 3},
    {"N2", 2, -1, 0, 1, 0, 0, 0.0f, 4},
    {"NU2", 2, -1, 2, -1, 0, 0, 0.0f, 4},
    {"GAM2", 2, 0, -2, 2, 0, 0, -0.5f, 3},
    {"H1", 2, 0, -1, 0, 0, 1, -0.5f, 2},
    {"M2", 2, 0, 0, 0, 0, 0, 0.0f, 9},
    {"H2", 2, 0, 1, 0, 0, -1, 0.0f, 1},
    {"LDA2", 2, 1, -2, 1, 0, 0, -0.5f, 1},
    {"L2", 2, 1, 0, -1, 0, 0, -0.5f, 5},
    {"T2", 2, 2, -3, 0, 0, 1, 0.0f, 1},
    {"S2", 2, 2, -2, 0, 0, 0, 0.0f, 3},
    {"R2", 2, 2, -1, 0, 0, -1, -0.5f, 2},
    {"K2", 2, 2, 0, 0, 0, 0, 0.0f, 5},
    {"ETA2", 2, 3, 0, -1, 0, 0, 0.0f, 7},
    {"M3", 3, 0, 0, 0, 0, 0, -0.5f, 1},
}};

// p, N', p', phase, amplitude ratio, latitude code
constexpr std::array<Satellite, 170> SatelliteTable{{
    // Z0
    {0, 0, 0, 0.0f, 0.0f, 0},
    // SA
    {0, 0, 0, 0.0f, 0.0f, 0},
    // SSA
    {0, 0, 0, 0.0f, 0.0f, 0},
    // MSM
    {0, 0, 0, 0.0f, 0.0f, 0},
    // MM
    {0, 0, 0, 0.0f, 0.0f, 0},
    // MSF
    {0, 0, 0, 0.0f, 0.0f, 0},
    // MF
    {0, 0, 0, 0.0f, 0.0f, 0},
    // ALP1
    {-1, 0, 0, 0.75f, 0.036f, 1},
    {0, -1, 0, 0.0f, 0.1906f, 0},
    // 2Q1
    {-2, -2, 0, 0.5f, 0.0063f, 0},
    {-1, -1, 0, 0.75f, 0.0241f, 1},
    {-1, 0, 0, 0.75f, 0.0607f, 1},
    {0, -2, 0, 0.5f, 0.0063f, 0},
    {0, -1, 0, 0.0f, 0.1885f, 0},
    // SIG1
    {-1, 0, 0, 0.75f, 0.0095f, 1},
    {0, -2, 0, 0.5f, 0.0061f, 0},
    {0, -1, 0, 0.0f, 0.1884f, 0},
    {2, 0, 0, 0.5f, 0.0087f, 0},
    // Q1
    {-2, -3, 0, 0.5f, 0.0007f, 0},
    {-2, -2, 0, 0.5f, 0.0039f, 0},
    {-1, -2, 0, 0.75f, 0.001f, 1},
    {-1, -1, 0, 0.75f, 0.0115f, 1},
    {-1, 0, 0, 0.75f, 0.0292f, 1},
    {0, -2, 0, 0.5f, 0.0057f, 0},
    {-1, 0, 1, 0.0f, 0.0008f, 0},
    {0, -1, 0, 0.0f, 0.1884f, 0},
    {1, 0, 0, 0.75f, 0.0018f, 1},
    {2, 0, 0, 0.5f, 0.0028f, 0},
    // RHO1
    {0, -2, 0, 0.5f, 0.0058f, 0},
    {0, -1, 0, 0.0f, 0.1882f, 0},
    {1, 0, 0, 0.75f, 0.0131f, 1},
    {2, 0, 0, 0.5f, 0.0576f, 0},
    {2, 1, 0, 0.0f, 0.0175f, 0},
    // O1
    {-1, 0, 0, 0.25f, 0.0003f, 1},
    {0, -2, 0, 0.5f, 0.0058f, 0},
    {0, -1, 0, 0.0f, 0.1885f, 0},
    {1, -1, 0, 0.25f, 0.0004f, 1},
    {1, 0, 0, 0.75f, 0.0029f, 1},
    {1, 1, 0, 0.25f, 0.0004f, 1},
    {2, 0, 0, 0.5f, 0.0064f, 0},
    {2, 1, 0, 0.5f, 0.001f, 0},
    // TAU1
    {-2, 0, 0, 0.0f, 0.0446f, 0},
    {-1, 0, 0, 0.25f, 0.0426f, 1},
    {0, -1, 0, 0.5f, 0.0284f, 0},
    {0, 1, 0, 0.5f, 0.217f, 0},
    {0, 2, 0, 0.5f, 0.0142f, 0},
    // BET1
    {0, -1, 0, 0.0f, 0.2266f, 0},
    // NO1
    {-2, -2, 0, 0.5f, 0.0057f, 0},
    {-2, -1, 0, 0.0f, 0.0665f, 0},
    {-2, 0, 0, 0.0f, 0.3596f, 0},
    {-1, -1, 0, 0.75f, 0.0331f, 1},
    {-1, 0, 0, 0.25f, 0.2227f, 1},
    {-1, 1, 0, 0.75f, 0.029f, 1},
    {0, -1, 0, 0.5f, 0.029f, 0},
    {0, 1, 0, 0.0f, 0.2004f, 0},
    {0, 2, 0, 0.5f, 0.0054f, 0},
    // CHI1
    {0, -1, 0, 0.5f, 0.0282f, 0},
    {0, 1, 0, 0.0f, 0.2187f, 0},
    // PI1
    {0, -1, 0, 0.5f, 0.0078f, 0},
    // P1
    {0, -2, 0, 0.0f, 0.0008f, 0},
    {0, -1, 0, 0.5f, 0.0112f, 0},
    {0, 0, 2, 0.5f, 0.0004f, 0},
    {1, 0, 0, 0.75f, 0.0004f, 1},
    {2, 0, 0, 0.5f, 0.0015f, 0},
    {2, 1, 0, 0.5f, 0.0003f, 0},
    // S1
    {0, 0, -2, 0.0f, 0.3534f, 0},
    {0, 1, 0, 0.5f, 0.0264f, 0},
    // K1
    {-2, -1, 0, 0.0f, 0.0002f, 0},
    {-1, -1, 0, 0.75f, 0.0001f, 1},
    {-1, 0, 0, 0.25f, 0.0007f, 1},
    {-1, 1, 0, 0.75f, 0.0001f, 1},
    {0, -2, 0, 0.0f, 0.0001f, 0},
    {0, -1, 0, 0.5f, 0.0198f, 0},
    {0, 1, 0, 0.0f, 0.1356f, 0},
    {0, 2, 0, 0.5f, 0.0029f, 0},
    {1, 0, 0, 0.25f, 0.0002f, 1},
    {1, 1, 0, 0.25f, 0.0001f, 1},
    // PSI1
    {0, 1, 0, 0.0f, 0.019f, 0},
    // PHI1
    {-2, 0, 0, 0.0f, 0.0344f, 0},
    {-2, 1, 0, 0.0f, 0.0106f, 0},
    {0, 0, -2, 0.0f, 0.0132f, 0},
    {0, 1, 0, 0.5f, 0.0384f, 0},
    {0, 2, 0, 0.5f, 0.0185f, 0},
    // THE1
    {-2, -1, 0, 0.0f, 0.03f, 0},
    {-1, 0, 0, 0.25f, 0.0141f, 1},
    {0, -1, 0, 0.5f, 0.0317f, 0},
    {0, 1, 0, 0.0f, 0.1993f, 0},
    // J1
    {0, -1, 0, 0.5f, 0.0294f, 0},
    {0, 1, 0, 0.0f, 0.198f, 0},
    {0, 2, 0, 0.5f, 0.0047f, 0},
    {1, -1, 0, 0.75f, 0.0027f, 1},
    {1, 0, 0, 0.25f, 0.0816f, 1},
    {1, 1, 0, 0.25f, 0.0331f, 1},
    {1, 2, 0, 0.25f, 0.0027f, 1},
    {2, 0, 0, 0.5f, 0.0152f, 0},
    {2, 1, 0, 0.5f, 0.0098f, 0},
    {2, 2, 0, 0.5f, 0.0057f, 0},
    // OO1
    {-2, -1, 0, 0.5f, 0.0037f, 0},
    {-2, 0, 0, 0.0f, 0.1496f, 0},
    {-2, 1, 0, 0.0f, 0.0296f, 0},
    {-1, 0, 0, 0.25f, 0.024f, 1},
    {-1, 1, 0, 0.25f, 0.0099f, 1},
    {0, 1, 0, 0.0f, 0.6398f, 0},
    {0, 2, 0, 0.0f, 0.1342f, 0},
    {0, 3, 0, 0.0f, 0.0086f, 0},
    // UPS1
    {-2, 0, 0, 0.0f, 0.0611f, 0},
    {0, 1, 0, 0.0f, 0.6399f, 0},
    {0, 2, 0, 0.0f, 0.1318f, 0},
    {1, 0, 0, 0.25f, 0.0289f, 1},
    {1, 1, 0, 0.25f, 0.0257f, 1},
    // OQ2
    {-1, 0, 0, 0.25f, 0.1042f, 2},
    {0, -1, 0, 0.5f, 0.0386f, 0},
    // EPS2
    {-1, -1, 0, 0.25f, 0.0075f, 2},
    {-1, 0, 0, 0.25f, 0.0402f, 2},
    {0, -1, 0, 0.5f, 0.0373f, 0},
    // 2N2
    {-2, -2, 0, 0.5f, 0.0061f, 0},
    {-1, -1, 0, 0.25f, 0.0117f, 2},
    {-1, 0, 0, 0.25f, 0.0678f, 2},
    {0, -1, 0, 0.5f, 0.0374f, 0},
    // MU2
    {-1, -1, 0, 0.25f, 0.0018f, 2},
    {-1, 0, 0, 0.25f, 0.0104f, 2},
    {0, -1, 0, 0.5f, 0.0375f, 0},
    // N2
    {-2, -2, 0, 0.5f, 0.0039f, 0},
    {-1, 0, 1, 0.0f, 0.0008f, 0},
    {0, -2, 0, 0.0f, 0.0005f, 0},
    {0, -1, 0, 0.5f, 0.0373f, 0},
    // NU2
    {0, -1, 0, 0.5f, 0.0373f, 0},
    {1, 0, 0, 0.75f, 0.0042f, 2},
    {2, 0, 0, 0.0f, 0.0042f, 0},
    {2, 1, 0, 0.5f, 0.0036f, 0},
    // GAM2
    {-2, -2, 0, 0.0f, 0.1429f, 0},
    {-1, 0, 0, 0.25f, 0.0293f, 2},
    {0, -1, 0, 0.5f, 0.033f, 0},
    // H1
    {0, -1, 0, 0.5f, 0.0224f, 0},
    {1, 0, -1, 0.5f, 0.0447f, 0},
    // M2
    {-1, -1, 0, 0.75f, 0.0001f, 2},
    {-1, 0, 0, 0.75f, 0.0004f, 2},
    {0, -2, 0, 0.0f, 0.0005f, 0},
    {0, -1, 0, 0.5f, 0.0373f, 0},
    {1, -1, 0, 0.25f, 0.0001f, 2},
    {1, 0, 0, 0.75f, 0.0009f, 2},
    {1, 1, 0, 0.75f, 0.0002f, 2},
    {2, 0, 0, 0.0f, 0.0006f, 0},
    {2, 1, 0, 0.0f, 0.0002f, 0},
    // H2
    {0, -1, 0, 0.5f, 0.0217f, 0},
    // LDA2
    {0, -1, 0, 0.5f, 0.0448f, 0},
    // L2
    {0, -1, 0, 0.5f, 0.0366f, 0},
    {2, -1, 0, 0.0f, 0.0047f, 0},
    {2, 0, 0, 0.5f, 0.2505f, 0},
    {2, 1, 0, 0.5f, 0.1102f, 0},
    {2, 2, 0, 0.5f, 0.0156f, 0},
    // T2
    {0, 0, 0, 0.0f, 0.0f, 0},
    // S2
    {0, -1, 0, 0.0f, 0.0022f, 0},
    {1, 0, 0, 0.75f, 0.0001f, 2},
    {2, 0, 0, 0.0f, 0.0001f, 0},
    // R2
    {0, 0, 2, 0.5f, 0.2535f, 0},
    {0, 1, 2, 0.0f, 0.0141f, 0},
    // K2
    {-1, 0, 0, 0.75f, 0.0024f, 2},
    {-1, 1, 0, 0.75f, 0.0004f, 2},
    {0, -1, 0, 0.5f, 0.0128f, 0},
    {0, 1, 0, 0.0f, 0.298f, 0},
    {0, 2, 0, 0.0f, 0.0324f, 0},
    // ETA2
    {0, -1, 0, 0.5f, 0.0187f, 0},
    {0, 1, 0, 0.0f, 0.4355f, 0},
    {0, 2, 0, 0.0f, 0.0467f, 0},
    {1, 0, 0, 0.75f, 0.0747f, 2},
    {1, 1, 0, 0.75f, 0.0482f, 2},
    {1, 2, 0, 0.75f, 0.0093f, 2},
    {2, 0, 0, 0.5f, 0.0078f, 0},
    // M3
    {0, -1, 0, 0.5f, 0.0564f, 0},
}};

// name, first component, number of components
constexpr std::array<ShallowConstituent, 101> ShallowTable{{
    {"2PO1", 0, 2},
    {"SO1", 2, 2},
    {"ST36", 4, 3},
    {"2NS2", 7, 2},
    {"ST37", 9, 2},
    {"ST1", 11, 3},
    {"ST2", 14, 4},
    {"ST3", 18, 3},
    {"O2", 21, 1},
    {"ST4", 22, 3},
    {"SNK2", 25, 3},
    {"OP2", 28, 2},
    {"MKS2", 30, 3},
    {"ST5", 33, 3},
    {"ST6", 36, 4},
    {"2SK2", 40, 2},
    {"MSN2", 42, 3},
    {"ST7", 45, 4},
    {"2SM2", 49, 2},
    {"ST38", 51, 3},
    {"SKM2", 54, 3},
    {"2SN2", 57, 2},
    {"NO3", 59, 2},
    {"MO3", 61, 2},
    {"NK3", 63, 2},
    {"SO3", 65, 2},
    {"MK3", 67, 2},
    {"SP3", 69, 2},
    {"SK3", 71, 2},
    {"ST8", 73, 3},
    {"N4", 76, 1},
    {"3MS4", 77, 2},
    {"ST39", 79, 4},
    {"MN4", 83, 2},
    {"ST40", 85, 3},
    {"ST9", 88, 4},
    {"M4", 92, 1},
    {"ST10", 93, 3},
    {"SN4", 96, 2},
    {"KN4", 98, 2},
    {"MS4", 100, 2},
    {"MK4", 102, 2},
    {"SL4", 104, 2},
    {"S4", 106, 1},
    {"SK4", 107, 2},
    {"MNO5", 109, 3},
    {"2MO5", 112, 2},
    {"3MP5", 114, 2},
    {"MNK5", 116, 3},
    {"2MP5", 119, 2},
    {"2MK5", 121, 2},
    {"MSK5", 123, 3},
    {"3KM5", 126, 3},
    {"2SK5", 129, 2},
    {"ST11", 131, 3},
    {"2NM6", 134, 2},
    {"ST12", 136, 4},
    {"ST41", 140, 3},
    {"2MN6", 143, 2},
    {"ST13", 145, 4},
    {"M6", 149, 1},
    {"MSN6", 150, 3},
    {"MKN6", 153, 3},
    {"2MS6", 156, 2},
    {"2MK6", 158, 2},
    {"NSK6", 160, 3},
    {"2SM6", 163, 2},
    {"MSK6", 165, 3},
    {"ST42", 168, 3},
    {"S6", 171, 1},
    {"ST14", 172, 3},
    {"ST15", 175, 3},
    {"M7", 178, 1},
    {"ST16", 179, 3},
    {"3MK7", 182, 2},
    {"ST17", 184, 4},
    {"ST18", 188, 2},
    {"3MN8", 190, 2},
    {"ST19", 192, 4},
    {"M8", 196, 1},
    {"ST20", 197, 3},
    {"ST21", 200, 3},
    {"3MS8", 203, 2},
    {"3MK8", 205, 2},
    {"ST22", 207, 4},
    {"ST23", 211, 2},
    {"ST24", 213, 3},
    {"ST25", 216, 3},
    {"ST26", 219, 3},
    {"4MK9", 222, 2},
    {"ST27", 224, 3},
    {"ST28", 227, 2},
    {"M10", 229, 1},
    {"ST29", 230, 3},
    {"ST30", 233, 2},
    {"ST31", 235, 4},
    {"ST32", 239, 2},
    {"ST33", 241, 3},
    {"M12", 244, 1},
    {"ST34", 245, 2},
    {"ST35", 247, 4},
}};

// coefficient, main constituent
constexpr std::array<ShallowComponent, 251> ComponentTable{{
    {2.0f, "P1"}, {-1.0f, "O1"},  // 2PO1
    {1.0f, "S2"}, {-1.0f, "O1"},  // SO1
    {2.0f, "M2"}, {1.0f, "N2"}, {-2.0f, "S2"},  // ST36
    {2.0f, "N2"}, {-1.0f, "S2"},  // 2NS2
    {3.0f, "M2"}, {-2.0f, "S2"},  // ST37
    {2.0f, "N2"}, {1.0f, "K2"}, {-2.0f, "S2"},  // ST1
    {1.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"}, {-2.0f, "S2"},  // ST2
    {2.0f, "M2"}, {1.0f, "S2"}, {-2.0f, "K2"},  // ST3
    {2.0f, "O1"},  // O2
    {2.0f, "K2"}, {1.0f, "N2"}, {-2.0f, "S2"},  // ST4
    {1.0f, "S2"}, {1.0f, "N2"}, {-1.0f, "K2"},  // SNK2
    {1.0f, "O1"}, {1.0f, "P1"},  // OP2
    {1.0f, "M2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // MKS2
    {1.0f, "M2"}, {2.0f, "K2"}, {-2.0f, "S2"},  // ST5
    {2.0f, "S2"}, {1.0f, "N2"}, {-1.0f, "M2"}, {-1.0f, "K2"},  // ST6
    {2.0f, "S2"}, {-1.0f, "K2"},  // 2SK2
    {1.0f, "M2"}, {1.0f, "S2"}, {-1.0f, "N2"},  // MSN2
    {2.0f, "K2"}, {1.0f, "M2"}, {-1.0f, "S2"}, {-1.0f, "N2"},  // ST7
    {2.0f, "S2"}, {-1.0f, "M2"},  // 2SM2
    {2.0f, "M2"}, {1.0f, "S2"}, {-2.0f, "N2"},  // ST38
    {1.0f, "S2"}, {1.0f, "K2"}, {-1.0f, "M2"},  // SKM2
    {2.0f, "S2"}, {-1.0f, "N2"},  // 2SN2
    {1.0f, "N2"}, {1.0f, "O1"},  // NO3
    {1.0f, "M2"}, {1.0f, "O1"},  // MO3
    {1.0f, "N2"}, {1.0f, "K1"},  // NK3
    {1.0f, "S2"}, {1.0f, "O1"},  // SO3
    {1.0f, "M2"}, {1.0f, "K1"},  // MK3
    {1.0f, "S2"}, {1.0f, "P1"},  // SP3
    {1.0f, "S2"}, {1.0f, "K1"},  // SK3
    {2.0f, "M2"}, {1.0f, "N2"}, {-1.0f, "S2"},  // ST8
    {2.0f, "N2"},  // N4
    {3.0f, "M2"}, {-1.0f, "S2"},  // 3MS4
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "N2"}, {-1.0f, "K2"},  // ST39
    {1.0f, "M2"}, {1.0f, "N2"},  // MN4
    {2.0f, "M2"}, {1.0f, "S2"}, {-1.0f, "K2"},  // ST40
    {1.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST9
    {2.0f, "M2"},  // M4
    {2.0f, "M2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST10
    {1.0f, "S2"}, {1.0f, "N2"},  // SN4
    {1.0f, "K2"}, {1.0f, "N2"},  // KN4
    {1.0f, "M2"}, {1.0f, "S2"},  // MS4
    {1.0f, "M2"}, {1.0f, "K2"},  // MK4
    {1.0f, "S2"}, {1.0f, "L2"},  // SL4
    {2.0f, "S2"},  // S4
    {1.0f, "S2"}, {1.0f, "K2"},  // SK4
    {1.0f, "M2"}, {1.0f, "N2"}, {1.0f, "O1"},  // MNO5
    {2.0f, "M2"}, {1.0f, "O1"},  // 2MO5
    {3.0f, "M2"}, {-1.0f, "P1"},  // 3MP5
    {1.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K1"},  // MNK5
    {2.0f, "M2"}, {1.0f, "P1"},  // 2MP5
    {2.0f, "M2"}, {1.0f, "K1"},  // 2MK5
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K1"},  // MSK5
    {1.0f, "K2"}, {1.0f, "K1"}, {1.0f, "M2"},  // 3KM5
    {2.0f, "S2"}, {1.0f, "K1"},  // 2SK5
    {3.0f, "N2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST11
    {2.0f, "N2"}, {1.0f, "M2"},  // 2NM6
    {2.0f, "N2"}, {1.0f, "M2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST12
    {3.0f, "M2"}, {1.0f, "S2"}, {-1.0f, "K2"},  // ST41
    {2.0f, "M2"}, {1.0f, "N2"},  // 2MN6
    {2.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST13
    {3.0f, "M2"},  // M6
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "N2"},  // MSN6
    {1.0f, "M2"}, {1.0f, "K2"}, {1.0f, "N2"},  // MKN6
    {2.0f, "M2"}, {1.0f, "S2"},  // 2MS6
    {2.0f, "M2"}, {1.0f, "K2"},  // 2MK6
    {1.0f, "N2"}, {1.0f, "S2"}, {1.0f, "K2"},  // NSK6
    {2.0f, "S2"}, {1.0f, "M2"},  // 2SM6
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K2"},  // MSK6
    {2.0f, "M2"}, {2.0f, "S2"}, {-1.0f, "K2"},  // ST42
    {3.0f, "S2"},  // S6
    {2.0f, "M2"}, {1.0f, "N2"}, {1.0f, "O1"},  // ST14
    {2.0f, "N2"}, {1.0f, "M2"}, {1.0f, "K1"},  // ST15
    {3.5f, "M2"},  // M7
    {2.0f, "M2"}, {1.0f, "S2"}, {1.0f, "O1"},  // ST16
    {3.0f, "M2"}, {1.0f, "K1"},  // 3MK7
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K2"}, {1.0f, "O1"},  // ST17
    {2.0f, "M2"}, {2.0f, "N2"},  // ST18
    {3.0f, "M2"}, {1.0f, "N2"},  // 3MN8
    {3.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"}, {-1.0f, "S2"},  // ST19
    {4.0f, "M2"},  // M8
    {2.0f, "M2"}, {1.0f, "S2"}, {1.0f, "N2"},  // ST20
    {2.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"},  // ST21
    {3.0f, "M2"}, {1.0f, "S2"},  // 3MS8
    {3.0f, "M2"}, {1.0f, "K2"},  // 3MK8
    {1.0f, "M2"}, {1.0f, "S2"}, {1.0f, "N2"}, {1.0f, "K2"},  // ST22
    {2.0f, "M2"}, {2.0f, "S2"},  // ST23
    {2.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K2"},  // ST24
    {2.0f, "M2"}, {2.0f, "N2"}, {1.0f, "K1"},  // ST25
    {3.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K1"},  // ST26
    {4.0f, "M2"}, {1.0f, "K1"},  // 4MK9
    {3.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K1"},  // ST27
    {4.0f, "M2"}, {1.0f, "N2"},  // ST28
    {5.0f, "M2"},  // M10
    {3.0f, "M2"}, {1.0f, "N2"}, {1.0f, "S2"},  // ST29
    {4.0f, "M2"}, {1.0f, "S2"},  // ST30
    {2.0f, "M2"}, {1.0f, "N2"}, {1.0f, "S2"}, {1.0f, "K2"},  // ST31
    {3.0f, "M2"}, {2.0f, "S2"},  // ST32
    {4.0f, "M2"}, {1.0f, "S2"}, {1.0f, "K1"},  // ST33
    {6.0f, "M2"},  // M12
    {5.0f, "M2"}, {1.0f, "S2"},  // ST34
    {3.0f, "M2"}, {1.0f, "N2"}, {1.0f, "K2"}, {1.0f, "S2"},  // ST35
}};

constexpr double Pi = 3.141592653589793;
// Phases and longitudes are kept in cycles throughout; this factor turns them into radians just
// before a sine or cosine.
constexpr double TwoPi = 2.0 * Pi;
// Degrees per day to cycles per 365 days.
constexpr double DegreesPerDayToCycles = 0.9863013698630136;

// The fraction of a cycle: the integer part taken toward zero is dropped.
double Fraction(double x) { return x - std::trunc(x); }

// A longitude in degrees as its fraction of a cycle.
double Cycles(double degrees) { return Fraction(degrees / 360.0); }

// The joined order fixes the meaning of a position everywhere else: 0 to 44 are the main
// constituents and 45 onwards the shallow-water ones. ASTRO fills F, U, V and FREQ in the same
// order, so the two must change together.
std::array<std::string_view, NConstituents> BuildNames() {
    std::array<std::string_view, NConstituents> names{};
    for (int k = 0; k < NMainConstituents; ++k) names[k] = MainTable[k].Name;
    for (int k = 0; k < NShallowConstituents; ++k) names[NMainConstituents + k] = ShallowTable[k].Name;
    return names;
}

// The table position (0-based) of each shallow-water component's main
// constituent, found by name among the main constituents.
const std::array<int, NShallowComponents>& ComponentPositions() {
    // The search runs once, on first use, and the result serves every later evaluation.
    static const std::array<int, NShallowComponents> positions = [] {
        std::array<int, NShallowComponents> p{};
        for (int c = 0; c < NShallowComponents; ++c) {
            // The comparison is exact and without padding, so a component must be spelled just as
            // in MainTable. "M2" gives 35, its 0-based place there.
            const std::string_view name = ComponentTable[c].Name;
            int found = -1;
            for (int k = 0; k < NMainConstituents && found < 0; ++k)
                if (MainTable[k].Name == name) found = k;
            // Reached only if a component names a constituent that MainTable lacks, which is an
            // error in the tables and not in the caller's input.
            if (found < 0) {
                const std::string indent(9, ' ');
                WriteEmptyLine();
                WriteLine(indent + "A T T E N T I O N !!!");
                WriteEmptyLine();
                WriteLine(indent + "ROUTINE ASTRO UNABLE TO FIND CONSTITUENT " + std::string(name));
                WriteEmptyLine();
                Stop("Subroutine ASTRO; Module ModuleToga. ERR01");
            }
            p[c] = found;
        }
        return p;
    }();
    return positions;
}

// The latitude used by the latitude factors: at least 5 degrees in magnitude,
// so that a gauge on the equator gets finite factors.
double FactorLatitude(float latitude) {
    // The sign of the latitude is kept, because both latitude factors change sign with the
    // hemisphere: -3 becomes -5, while 0 and 3 become 5.
    const double phi = latitude;
    if (phi >= 5.0 || phi <= -5.0) return phi;
    return phi < 0.0 ? -5.0 : 5.0;
}

}  // namespace

const std::array<MainConstituent, NMainConstituents>& MainConstituents() { return MainTable; }
const std::array<Satellite, NSatellites>& Satellites() { return SatelliteTable; }
const std::array<ShallowConstituent, NShallowConstituents>& ShallowConstituents() { return ShallowTable; }
const std::array<ShallowComponent, NShallowComponents>& ShallowComponents() { return ComponentTable; }
const std::array<std::string_view, NConstituents>& ConstituentNames() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the program.
    static const std::array<std::string_view, NConstituents> names = BuildNames();
    return names;
}

// ---------------------------------------------------------------------------
// Locks: the common texts, two trailing blanks on Write_Unlock's ERR01 line.

const LockTexts& TogaLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleToga", .Deassociate = "DeassociateAppToga",
                                     .WriteUnlockTail = "  "});
        return t;
    }();
    return texts;
}

// The wrappers join the object's header to this module's texts, so a lock error reported through
// them names ModuleToga.
void Ready(TogaHandle ObjToga, int& ready) { ready = ReadyState(HeaderOf(ObjToga)); }
void Write_Lock(TogaHandle ObjToga) { tidra::Write_Lock(HeaderOf(ObjToga), TogaLocks()); }
void Write_Unlock(TogaHandle ObjToga) { tidra::Write_Unlock(HeaderOf(ObjToga), TogaLocks()); }
void Read_Lock(TogaHandle ObjToga) { tidra::Read_Lock(HeaderOf(ObjToga), TogaLocks()); }
void Read_Unlock(TogaHandle ObjToga) { tidra::Read_Unlock(HeaderOf(ObjToga), TogaLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void ConstructToga(TogaHandle& ObjToga, TogaHandle& TogaID, int n, std::span<const std::string> Names, int* STAT) {
    // An existing object is shared as it is: n and Names are not looked at, and its constituents
    // stay those of its first construction.
    if (ObjToga) {
        AssociateAppHolder(ObjToga, TogaID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    const std::string failed = "Subroutine ConstructToga; module ModuleToga. ERR01.";
    // A count of 0 is accepted and gives an object that predicts the reference level alone. The
    // negative case is tested before the cast, which would turn it into a huge count.
    if (n < 0 || n > NConstituents || static_cast<std::size_t>(n) > Names.size()) Stop(failed);

    TogaHandle toga = nullptr;
    AllocateOrStop(1, sizeof(TogaObject), AllocationStop::Plain(failed), [&] { toga = new TogaObject(); });
    // From here on a stop deletes the new object, which holds no other module's objects that would
    // need releasing first.
    InstanceStart start(toga, ObjToga, TogaID, [](TogaHandle& r) { delete r; });
    // The object is handed out write-locked and stays so until Finish, because its name list is
    // incomplete until then.
    start.HandOut([](TogaHandle r) { Write_Lock(r); });

    const auto& names = ConstituentNames();
    for (int i = 0; i < n; ++i) {
        // Both sides are cut or padded to NameLength, so trailing blanks in a caller's name do not
        // prevent a match.
        const std::string name = CutPad(Names[static_cast<std::size_t>(i)], NameLength);
        // Positions count from 1 so that 0 can mean "not found"; the loop ends at the first match.
        // "M2" gets 36, and "2PO1", the first shallow-water constituent, gets 46.
        int position = 0;
        for (int k = 0; k < NConstituents && position == 0; ++k)
            if (CutPad(names[static_cast<std::size_t>(k)], NameLength) == name) position = k + 1;
        // One unknown name ends the whole construction; it is not skipped, since amplitudes and
        // phases are matched to names by their order.
        if (position == 0) {
            const std::string indent(24, ' ');
            WriteEmptyLine();
            WriteLine(indent + "W A R N I N G !!!");
            WriteEmptyLine();
            WriteLine(indent + "Routine ASTRO cannot find constituent " + name);
            WriteEmptyLine();
            Stop("Subroutine ConstructToga; Module ModuleToga. ERR02");
        }
        // The 1-based position is stored, so each reader has to subtract 1 before indexing F, U, V
        // or FREQ.
        toga->Index[static_cast<std::size_t>(i)] = position;
        toga->Name[static_cast<std::size_t>(i)] = name;
        toga->GaugeFreq[static_cast<std::size_t>(i)] = 0.0f;
    }
    // Set after all names are resolved; TogaLevel uses it as an upper limit on the entries it
    // reads.
    toga->NumberOfNames = n;

    start.Finish([](TogaHandle r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Astronomy.

void MeanLongitudes(TogaObject& t) {
    // D1 is in days and must be set before the call; ASTRO does this. The longitudes are
    // polynomials in it, and the scaled D2 keeps the coefficients of the higher powers in a
    // readable range.
    const double D = t.D1;
    const double D2 = D * 1.0e-4;
    const double D22 = D2 * D2, D23 = D22 * D2;
    // At D = 0 this is 279.696678 / 360, about 0.7769 of a cycle.
    t.H = Cycles(279.696678 + 0.9856473354 * D + 0.00002267 * D22);
    t.S = Cycles(270.434164 + 13.1763965268 * D - 0.000085 * D22 + 0.000000039 * D23);
    t.P = Cycles(334.329556 + 0.1114040803 * D - 0.0007739 * D22 - 0.00000026 * D23);
    // This one starts negative, about -0.72 of a cycle at D = 0. Cycles keeps the sign, which does
    // no harm because the values end up in sines and cosines.
    t.NP = Cycles(-259.183275 + 0.0529539222 * D - 0.0001557 * D22 - 0.00000005 * D23);
    // The solar perigee, from its ephemeris like the others.
    t.PP = Cycles(281.220833 + 0.0000470684 * D + 0.0000339 * D22 + 0.00000007 * D23);

    // Each rate is the derivative of the polynomial above: 0.00002267 times 1.0e-8 times 2 gives
    // 4.534e-13. A changed longitude coefficient needs the matching change here. The division
    // turns degrees per day into cycles per 365 days, so DH comes to about 0.99934.
    t.DH = (0.9856473354 + 4.534e-13 * D) / DegreesPerDayToCycles;
    t.DPP = (0.0000470684 + 6.78e-13 * D + 2.1e-19 * D * D) / DegreesPerDayToCycles;
    t.DS = (13.1763965268 - 1.7e-12 * D + 1.17e-19 * D * D) / DegreesPerDayToCycles;
    t.DP = (0.1114040803 - 1.5478e-11 * D - 7.8e-19 * D * D) / DegreesPerDayToCycles;
    t.DNP = (0.0529539222 - 3.114e-12 * D - 1.5e-19 * D * D) / DegreesPerDayToCycles;
}

// Fills F, U, V and FREQ for the whole joined list from KH and the latitude, main constituents
// first because the shallow-water ones are made from them. KH is in hours and has to be set by the
// caller.
void ASTRO(TogaObject& t, float Latitude) {
    // FactorLatitude keeps this sine at least 0.087 in magnitude, which the division by it further
    // down relies on.
    const double sinPhi = std::sin(FactorLatitude(Latitude) * Pi / 180.0);

    ModuleTime::DateTime reference;
    ModuleTime::SetDateInteger(reference, 1899, 12, 31, 0, 0, 0);
    int referenceDay = 0;
    ModuleTime::GregorianDay(reference, referenceDay);
    // Days since noon of 31 December 1899, the zero point of the polynomials in MeanLongitudes.
    // For 00:00 on 1 January 1900 the day difference is 1 and D1 is 0.5.
    t.D1 = t.KH / 24.0 - static_cast<double>(referenceDay) - 0.5;

    // Has to follow D1 and precede TAU and the loops, which read the longitudes and rates it sets.
    MeanLongitudes(t);

    // The hours past midnight. TogaLevel passes whole days, so for its calls this is 0 and TAU
    // reduces to H - S.
    t.HH = t.KH - 24.0 * std::trunc(t.KH / 24.0);
    t.TAU = t.HH / 24.0 + t.H - t.S;
    // The rate of TAU in cycles per 365 days: one cycle a day from the clock, plus DH, minus DS,
    // about 352.640.
    const double tauSpeed = 365.0 + t.DH - t.DS;

    // Runs on across all main constituents without being reset. The satellites must therefore
    // stand in MainTable's order, and the satellite counts must add up to the table's 170 entries;
    // one wrong count would shift the satellites of all constituents after it.
    int satellite = 0;
    for (int k = 0; k < NMainConstituents; ++k) {
        const MainConstituent& c = MainTable[static_cast<std::size_t>(k)];
        // The 8760 hours in 365 days turn the sum into cycles per hour. For M2 this is 2 * 352.640
        // / 8760, about 0.08051, a period of some 12.42 hours.
        t.FREQ[k] = static_cast<float>((c.Tau * tauSpeed + c.S * t.DS + c.H * t.DH + c.P * t.DP + c.NP * t.DNP +
                                        c.PP * t.DPP) /
                                       8760.0);
        // The same multipliers applied to the longitudes instead of the rates give the
        // constituent's argument in cycles at the instant KH stands for.
        const float W = static_cast<float>(c.Tau * t.TAU + c.S * t.S + c.H * t.H + c.P * t.P + c.NP * t.NP +
                                           c.PP * t.PP + static_cast<double>(c.Phase));
        const int m = SaturatingInt(W);
        // Removes an even number of whole cycles: W = 3.4 with m = 3 leaves 1.4. Even matters
        // because M7 takes 3.5 times the argument of M2: dropping 2 cycles there removes 7 whole
        // ones, while dropping a single cycle would shift M7 by half a cycle.
        t.V[k] = W - static_cast<float>(2 * (m / 2));

        // The constituent itself is the unit vector (1, 0), and each satellite adds a small vector
        // to it. A constituent whose only satellite has ratio 0, such as Z0, keeps F = 1 and U =
        // 0.
        double C = 1.0, S = 0.0;
        for (int e = 0; e < c.Satellites; ++e, ++satellite) {
            const Satellite& s = SatelliteTable[static_cast<std::size_t>(satellite)];
            // Code 0 leaves the ratio as it is; codes 1 and 2 scale it by latitude. At 5 degrees
            // the code 1 factor is about 4.01 and at 45 degrees about -0.77, so a negative r is
            // normal and simply turns the satellite around.
            double factor = 1.0;
            if (s.Code == 1)
                factor = 0.36309 * (1.0 - 5.0 * sinPhi * sinPhi) / sinPhi;
            else if (s.Code == 2)
                factor = 2.59808 * sinPhi;
            const double r = static_cast<double>(s.Ratio) * factor;
            // The satellite's phase relative to its constituent, in cycles. Only P, NP and PP
            // enter, as the table holds multipliers for these three alone.
            const double w = Fraction(s.P * t.P + s.NP * t.NP + s.PP * t.PP + static_cast<double>(s.Phase));
            C += r * std::cos(TwoPi * w);
            S += r * std::sin(TwoPi * w);
        }
        // Length and direction of the summed vector: one satellite with r = 0.1 at a quarter cycle
        // gives C = 1 and S = 0.1, so F is about 1.005 and U about 0.016 cycles.
        t.F[k] = static_cast<float>(std::sqrt(C * C + S * S));
        t.U[k] = static_cast<float>(std::atan2(S, C) / TwoPi);
    }

    // From here only entries below NMainConstituents are read and only those from it onwards are
    // written, so no shallow-water constituent depends on another and their order among themselves
    // is free.
    const auto& positions = ComponentPositions();
    for (int s = 0; s < NShallowConstituents; ++s) {
        const ShallowConstituent& sc = ShallowTable[static_cast<std::size_t>(s)];
        const int k = NMainConstituents + s;
        // Neutral starting values: 1 for the product, 0 for the three sums. They also clear the
        // results of an earlier evaluation.
        t.F[k] = 1.0f;
        t.U[k] = 0.0f;
        t.V[k] = 0.0f;
        t.FREQ[k] = 0.0f;
        // First and ComponentCount mark a run in ComponentTable; 2SM2 with 49 and 2 takes entries
        // 49 and 50, twice S2 and minus once M2. Inserting a component means moving First for
        // every constituent after it.
        for (int c = sc.First; c < sc.First + sc.ComponentCount; ++c) {
            const float coef = ComponentTable[static_cast<std::size_t>(c)].Coefficient;
            const int l = positions[static_cast<std::size_t>(c)];
            // The magnitude of the coefficient is used, so a subtracted constituent still
            // multiplies the amplitude factor instead of dividing it. F is a square root and thus
            // not negative, which keeps the power 3.5 of M7 defined.
            t.F[k] = t.F[k] * std::pow(t.F[l], std::fabs(coef));
            t.U[k] = t.U[k] + coef * t.U[l];
            t.V[k] = t.V[k] + coef * t.V[l];
            // For 2SM2 this gives 2 * 0.08333 - 0.08051, about 0.08616 cycles per hour.
            t.FREQ[k] = t.FREQ[k] + coef * t.FREQ[l];
        }
    }
}

// ---------------------------------------------------------------------------
// Prediction.

void TogaLevel(TogaHandle ObjToga, float& Level, float Latitude, float TimeOffset, float ReferenceLevel, int n,
               std::span<const float> Amplitudes, std::span<const float> Phases, const ModuleTime::DateTime& Date,
               int* STAT) {
    // Without an object only the status is set; Level keeps whatever the caller had in it.
    if (!ObjToga) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    TogaObject& t = *ObjToga;
    // A write lock although this is a prediction: the call rewrites the kept arguments and the
    // per-constituent work lists in the object, so two predictions cannot share it at the same
    // time.
    ScopedWriteLock lock(t.Header, TogaLocks());

    // The time of day is used in tPrime further down, while the arguments are evaluated for
    // midnight. This split is what lets all instants of one day share a single evaluation.
    const float hour = ModuleTime::DecimalHour(Date);
    // The start instant is 00:00 of the date, whatever its hour fields hold.
    ModuleTime::DateTime midnight = Date;
    midnight.Hour = midnight.Minute = midnight.Second = 0.0f;
    int day = 0;
    ModuleTime::GregorianDay(midnight, day);
    // The arguments of a day and latitude already evaluated are those held.
    if (!(t.AstroKnown && t.AstroDay == day && t.AstroLatitude == Latitude)) {
        // Cleared before the work and set after it, so an evaluation that does not finish leaves
        // no day and latitude marked as known.
        t.AstroKnown = false;
        // ASTRO assigns every one of these again; resetting them first keeps values of the
        // previous day from being carried over.
        t.DS = t.DH = t.DP = t.DNP = t.DPP = NullAstro;
        t.D1 = t.HH = t.TAU = NullAstro;
        t.H = t.S = t.P = t.PP = t.NP = NullAstro;
        // Set before ASTRO, which derives both the day count and the hour of the day from it.
        t.KH = 24.0 * static_cast<double>(day);
        ASTRO(t, Latitude);
        t.AstroKnown = true;
        t.AstroDay = day;
        t.AstroLatitude = Latitude;
    }

    // A negative n becomes 0 before the conversion, which would otherwise make it a very large
    // unsigned number.
    std::size_t count = static_cast<std::size_t>(n < 0 ? 0 : n);
    // The shortest of the four limits wins: n = 8 with 6 names and 7 amplitudes sums 6
    // constituents. Entries beyond that are ignored without an error.
    count = std::min({count, static_cast<std::size_t>(t.NumberOfNames), Amplitudes.size(), Phases.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(t.Index[i] - 1);
        // Copied on every call, since a new day or latitude may have renewed FREQ since the last
        // one.
        t.GaugeFreq[i] = t.FREQ[k];
        // GaugeFreq is per hour, so dividing by 3600 gives the cycles in one second. This is twice
        // the cosine of that angle, the multiplier of the stepping formula in the last loop.
        t.Coef[i] = static_cast<float>(2.0 * std::cos(TwoPi * static_cast<double>(t.GaugeFreq[i]) / 3600.0));
    }

    // Hours since midnight, less the gauge's offset. It may be negative: hour 0.5 with an offset
    // of 1 gives -0.5, which the argument below, linear in time, handles as the evening before.
    const float tPrime = hour - TimeOffset;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(t.Index[i] - 1);
        const float a = t.F[k] * Amplitudes[i];
        // All terms are in cycles, so Phases must be given in cycles too and not in degrees. With
        // tPrime = 6, M2 contributes about 0.483 cycles before V, U and the phase are added.
        const float alpha = tPrime * t.GaugeFreq[i] + t.V[k] + t.U[k] - Phases[i];
        // Dropping whole cycles leaves the cosine unchanged; the fraction may be negative.
        const double alphaPrime = Fraction(alpha);
        // Current is the constituent at the instant asked for and Previous the same one second
        // earlier. Together they are the two starting values the stepping formula needs.
        t.Current[i] = static_cast<float>(a * std::cos(TwoPi * alphaPrime));
        t.Previous[i] =
            static_cast<float>(a * std::cos(TwoPi * (alphaPrime - static_cast<double>(t.GaugeFreq[i]) / 3600.0)));
    }

    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        // Steps one second forward without a new cosine, by cos(a + d) = 2 cos(d) cos(a) - cos(a -
        // d); the amplitude is a common factor and carries through. Level is thus the sum one
        // second after the instant. A constituent of frequency 0 has Coef = 2 and equal values, so
        // it stays constant: 2a - a = a.
        const float next = t.Coef[i] * t.Current[i] - t.Previous[i];
        // Previous has to take the old Current before that is overwritten. Afterwards both have
        // moved on by one second, ready for another step.
        t.Previous[i] = t.Current[i];
        t.Current[i] = next;
        sum += next;
    }
    // With no constituents the sum is 0 and the result is ReferenceLevel itself.
    Level = sum + ReferenceLevel;

    // Given up before the status is set, so a caller that sees success finds the object unlocked
    // by this call.
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Holders.

void KillToga(TogaHandle& ObjToga, int* STAT) {
    KillHolder(ObjToga, TogaLocks(), STAT, [](TogaHandle& toga) {
        // A lock still held stops the kill before anything is freed.
        Write_Lock(toga);
        // The user count is cleared under the write lock, just before the object goes; toga must
        // not be touched after the delete.
        toga->Header.Users = 0;
        delete toga;
    });
}

// Adds a holder to the same object, without a copy. Constituents and kept arguments are therefore
// shared, and a prediction by one holder replaces the day and latitude kept for the others.
void AssociateToga(TogaHandle ObjToga, TogaHandle& NewObjToga) { AssociateAppHolder(ObjToga, NewObjToga); }

// Gives up one holder's handle, with this module's texts for any report. Unlike KillToga it has no
// status to return.
void DeassociateAppToga(TogaHandle& ObjToga) { DeassociateHolder(ObjToga, TogaLocks()); }

}  // namespace ModuleToga
