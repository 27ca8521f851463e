// Inputs that fuzzing found to crash the domain reader, kept at their smallest.
#include "geometry/Geometry.h"

#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleGeometry;

inline namespace TIDRA_FILE_ID {

class ModuleGeometryFuzzRegression : public TempDirTest {};

// A domain block without its end marker: the block search fails with a
// status while holding the block lock. The reader gives the lock back before
// it frees the file (freeing it under the lock used to stop inside the
// cleanup and end the process) and answers the failure.
TEST_F(ModuleGeometryFuzzRegression, DomainBlockWithoutEndFailsWithItsMessage) {
    WriteFile("domain.dat", "<begindomain>\n");
    GeometryInstance g;
    g.DomainFile = "domain.dat";
    std::string message(PathLength, ' ');
    EXPECT_EQ(GetDomainsFromFile(g, message), DOMAIN_READ_ERR_);
    EXPECT_EQ(TrimRight(message), "GetDomainsFromFile - Geometry - ERR02");
    EXPECT_EQ(g.FirstDomain, nullptr);
}

}  // namespace
