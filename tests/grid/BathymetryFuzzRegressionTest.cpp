// Inputs that fuzzing found to leave something behind, kept at their smallest.
#include "grid/Bathymetry.h"

#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tidra::test;
using namespace ModuleBathymetry;

inline namespace TIDRA_FILE_ID {

class ModuleBathymetryFuzzRegression : public TempDirTest {};

// An empty file stops the construction in the older text reader; the unit
// that reader opened on it is given back.
TEST_F(ModuleBathymetryFuzzRegression, RejectedFileLeavesNoUnitConnected) {
    WriteFile("empty.dat", "");
    BathymetryHandle b = nullptr;
    EXPECT_STOP(STARTBATIM(b, b, "empty.dat"), "Input error: Comment1 in empty.dat");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(platform::ConnectedUnits(), std::vector<int>{});
}

}  // namespace
