// The domain file reader, the ordering of the domain list, the layer numbering
// and its checks, and the removal of domains.
#include "GeometryFixtures.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <gtest/gtest.h>

#include <vector>

// Tests the domain list of a geometry without building a whole geometry. Keyword text is written
// to a file and read into a bare instance, which gives either an ordered list of records or a
// refusal with a message. ComputeLayers then works on that list, numbering the layers and stopping
// on sequences or thicknesses the reader let through. Other tests link and unlink records
// directly. All of them share one instance per test, so a loop over several files must empty the
// list between its cases.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleGeometry;

// Holds a default GeometryInstance with no bathymetry, grid or map behind it. That is enough for
// the list routines, and it is also why a domain that needs the maximum depth of the bathymetry is
// refused here.
class ModuleGeometryDomains : public TempDirTest {
protected:
    // Frees the records a test leaves in the list, also after a failed assertion. The successor is
    // fetched before the call because RemoveDomain sets the pointer it is given to null. The
    // members still exist while this body runs, so the list can be reached.
    ~ModuleGeometryDomains() override {
        DomainRecord* d = g.FirstDomain;
        while (d) {
            DomainRecord* next = d->Next;
            RemoveDomain(g, d);
            d = next;
        }
    }
    // Overwrites domain.dat and reads it into the shared instance, returning the reader's status.
    // The message is first filled with blanks to PathLength, so text from an earlier case cannot
    // pass for the current one. The list is not emptied here; the loops do that themselves.
    int Read(const std::string& text) {
        WriteFile("domain.dat", text);
        g.DomainFile = "domain.dat";
        message.assign(PathLength, ' ');
        return GetDomainsFromFile(g, message);
    }
    // Follows only the Next links from FirstDomain. Damage to Prev or LastDomain would not show in
    // this result, so the tests check those separately.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (DomainRecord* d = g.FirstDomain; d; d = d->Next) ids.push_back(d->ID);
        return ids;
    }
    GeometryInstance g;
    std::string message;
};

// A domain body without its ID line or block tags, so that each case can put its own ID in front.
// The two shares add up to exactly 1, which keeps the sum check of ComputeLayers out of the way.
const std::string Sigma2 = "TYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : -99\n";

// The file holds IDs 2, 1 and 4 in that order. The reader looks for 1, then 2, then 3; since 3 is
// missing, it ends there with success and the block with ID 4 is left out without an error.
TEST_F(ModuleGeometryDomains, ReadsDomainsInIdOrderAndStopsAtTheFirstMissingId) {
    ASSERT_EQ(Read(DomainBlock("ID : 2\nTYPE : SIGMA\nLAYERS : 3\nEQUIDISTANT : 1\nDOMAINDEPTH : -99\n") +
                   DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 4 6\nDOMAINDEPTH : 10\n") +
                   DomainBlock("ID : 4\n" + Sigma2)),
              0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    const DomainRecord& bottom = *g.FirstDomain;
    EXPECT_EQ(bottom.DomainType, CARTESIAN);
    EXPECT_EQ(bottom.LayerThickness.LBound(), 1);
    EXPECT_EQ(bottom.LayerThickness(1), 4.0f);
    EXPECT_EQ(bottom.LayerThickness(2), 6.0f);
    EXPECT_EQ(bottom.MinInitialLayerThickness, 0.05f);
    const DomainRecord& top = *g.LastDomain;
    // The reader already numbers the layers through the whole list: domain 1 has layers 1 and 2,
    // so the three layers of domain 2 get the bounds 3 to 5. Thicknesses are therefore indexed by
    // the global layer number, not from 1 in each domain.
    EXPECT_EQ(top.LayerThickness.LBound(), 3);
    EXPECT_EQ(top.LayerThickness.UBound(), 5);
    // EQUIDISTANT replaces a thickness list: three layers get a third each. The comparison allows
    // for rounding, unlike the exact ones for values given in the file.
    EXPECT_FLOAT_EQ(top.LayerThickness(4), 1.0f / 3.0f);
    EXPECT_EQ(top.ToleranceDepth, 0.05f);
    // Neither global keyword given: their defaults.
    EXPECT_EQ(g.MinimumDepth, 0.1f);
    EXPECT_EQ(g.FacesOption, 1);
}

// Each file is meant to fail one check, and an empty message marks a file that must be accepted.
// The lower-case sigma shows that type names are matched by case. A layer count of 0 gets the same
// message as a missing count, and three layers with only two thicknesses count as not defined.
TEST_F(ModuleGeometryDomains, RefusesBadDomainsWithTheirMessages) {
    const std::string fixspacing = "TYPE : FIXSPACING\nLAYERS : 1\nLAYERTHICKNESS : 1\nTOTALTHICKNESS : 2\n";
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {DomainBlock("ID : 1\n" + Sigma2) + DomainBlock("TYPE : SIGMA\n"), "Domain ID not defined"},
        {DomainBlock("ID : 1\nLAYERS : 2\n"), "Domain type not defined"},
        {DomainBlock("ID : 1\nTYPE : sigma\nLAYERS : 1\n"), "Domain Type Invalid"},
        {DomainBlock("ID : 1\nTYPE : SIGMA\n"), "Number of Layers not defined"},
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 0\nDOMAINDEPTH : -99\n"), "Number of Layers not defined"},
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.5 0.5\n"), "Layer Thickness not defined"},
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\n"), "Domain Depth not defined"},
        {DomainBlock("ID : 1\nTYPE : FIXSPACING\nLAYERS : 1\nLAYERTHICKNESS : 1\n"), "Total Thickness not defined"},
        {DomainBlock("ID : 1\nTYPE : LAGRANGIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
                     "INITIALIZATION_METHOD : ZIGZAG\n"),
         "Initialization Method invalid"},
        // Without a bathymetry (the option editor's case) an equidistant Cartesian domain has no depth.
        {DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nEQUIDISTANT : 1\nDOMAINDEPTH : -99\n"),
         "Maximum depth not obtained. GetDomainsFromFile. Geometry"},
        {"FACES_OPTION : 3\n" + DomainBlock("ID : 1\n" + Sigma2), "Faces Option invalid"},
        {"MINIMUMDEPTH : -5.0000\n" + DomainBlock("ID : 1\n" + Sigma2), "Minimum water column invalid"},
        {"MINIMUMDEPTH : 0\t! every wet cell\r\n" + DomainBlock("ID : 1\n" + Sigma2), ""},
        // A deeper domain with the higher ID: layer numbers and thickness bounds would disagree.
        {DomainBlock("ID : 1\n" + Sigma2) +
             DomainBlock("ID : 2\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 5\nDOMAINDEPTH : 10\n"),
         "Domain ID order differs from domain depth order"},
        {DomainBlock("ID : 1\n" + fixspacing) + DomainBlock("ID : 2\n" + Sigma2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int result = Read(c.file);
        // The expected status follows from the message column, so a new case needs no separate
        // flag.
        EXPECT_EQ(result, c.message.empty() ? 0 : DOMAIN_READ_ERR_);
        if (!c.message.empty()) {
            // The reader returns a blank-padded text of fixed length, so the expected text is
            // brought to PathLength before comparing.
            EXPECT_EQ(message, CutPad(c.message, PathLength));
        }
        // Clears whatever the read left in the list, for accepted and refused files alike.
        // Otherwise the next case would start with records of this one.
        DomainRecord* d = g.FirstDomain;
        while (d) {
            DomainRecord* next = d->Next;
            RemoveDomain(g, d);
            d = next;
        }
    }
    // No case writes this name, so the file cannot be opened. The status is the same as for a bad
    // domain; only the message tells the two apart.
    g.DomainFile = "missing.dat";
    EXPECT_EQ(GetDomainsFromFile(g, message), DOMAIN_READ_ERR_);
    EXPECT_EQ(TrimRight(message), "GetDomainsFromFile - Geometry - ERR01");
}

// Records are added as 1, 2, 3, 4 and must end up as 3, 2, 4, 1. The fixed spacing domain goes
// first because of its type, whatever its depth. Domains 2 and 4 share depth 10 and keep the order
// in which they were added, so a new record goes behind its equals. The sigma domain at -99 is
// last.
TEST_F(ModuleGeometryDomains, AddDomainOrdersFixedSpacingFirstThenByDescendingDepth) {
    auto make = [](int id, int type, float depth) {
        DomainRecord* d = CreateDomain();
        d->ID = id;
        d->DomainType = type;
        d->DomainDepth = depth;
        return d;
    };
    AddDomain(g, make(1, SIGMA, -99));
    AddDomain(g, make(2, CARTESIAN, 10));
    // The null depth would say nothing about the position; the type alone has to put this record
    // first.
    AddDomain(g, make(3, FIXSPACING, ModuleGeometry::NullReal));
    AddDomain(g, make(4, SIGMA, 10));
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 4, 1}));
    EXPECT_EQ(g.LastDomain->ID, 1);
    // Record 4 was linked in between 2 and 1, so this checks that an insertion in the middle also
    // repairs the backward link of its successor.
    EXPECT_EQ(g.LastDomain->Prev->ID, 4);
    EXPECT_EQ(g.FirstDomain->Prev, nullptr);
}

TEST_F(ModuleGeometryDomains, RemoveDomainUnlinksTheRecordItIsGiven) {
    for (int id : {1, 2, 3}) {
        DomainRecord* d = CreateDomain();
        d->ID = id;
        // Depths 9, 8 and 7 for IDs 1, 2 and 3 make the order by descending depth equal to the
        // order of the IDs.
        d->DomainDepth = static_cast<float>(10 - id);
        AddDomain(g, d);
    }
    // A record that is not a member is left alone, even with a member's ID.
    DomainRecord* stranger = CreateDomain();
    stranger->ID = 2;
    // Membership goes by the record itself, not by its ID. For a stranger the pointer stays set,
    // whereas for a member it becomes null.
    RemoveDomain(g, stranger);
    EXPECT_NE(stranger, nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    // The list never owned this record, so the test has to free it.
    delete stranger;

    DomainRecord* first = g.FirstDomain;
    RemoveDomain(g, first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
    EXPECT_EQ(g.FirstDomain->Prev, nullptr);
    DomainRecord* last = g.LastDomain;
    RemoveDomain(g, last);
    // Records 1 and 3 are gone, so record 2 is both first and last. Removing it must reset both
    // ends; a LastDomain left behind would point to a removed record.
    DomainRecord* only = g.FirstDomain;
    RemoveDomain(g, only);
    EXPECT_EQ(g.FirstDomain, nullptr);
    EXPECT_EQ(g.LastDomain, nullptr);
}

// Domain 1 has five layers and gets 1 to 5, domain 2 has three and gets 6 to 8. The work size
// therefore runs from 1 to 8, and the full size adds one layer on each side, 0 to 9.
TEST_F(ModuleGeometryDomains, ComputeLayersNumbersFromTheBottomAndCorrectsSmallSums) {
    ASSERT_EQ(Read(DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 5\nEQUIDISTANT : 1\nDOMAINDEPTH : 20\n") +
                   DomainBlock("ID : 2\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.3 0.3 0.395\n"
                               "DOMAINDEPTH : -99\n")),
              0);
    ComputeLayers(g);
    EXPECT_EQ(g.WorkSize.KLB, 1);
    EXPECT_EQ(g.WorkSize.KUB, 8);
    EXPECT_EQ(g.Size.KLB, 0);
    EXPECT_EQ(g.Size.KUB, 9);
    EXPECT_EQ(g.FirstDomain->LowerLayer, 1);
    EXPECT_EQ(g.FirstDomain->UpperLayer, 5);
    const DomainRecord& top = *g.LastDomain;
    EXPECT_EQ(top.LowerLayer, 6);
    EXPECT_EQ(top.UpperLayer, 8);
    // The shares add up to 0.995, and the missing 0.005 is spread evenly, about 0.00167 for each
    // layer, so 0.3 becomes about 0.30167. The sum is written in float and in this order because
    // the comparisons below are exact.
    const float d = (1.0f - (0.3f + 0.3f + 0.395f)) / 3.0f;
    EXPECT_EQ(top.LayerThickness(6), 0.3f + d);
    EXPECT_EQ(top.LayerThickness(8), 0.395f + d);
}

TEST_F(ModuleGeometryDomains, ComputeLayersStopsOnAWrongSequence) {
    const std::string fixspacing = "TYPE : FIXSPACING\nLAYERS : 1\nLAYERTHICKNESS : 1\nTOTALTHICKNESS : 2\n";
    struct Case {
        std::string file;
        std::vector<std::string> lines;
        std::string stop;
    } cases[] = {
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.3 0.3 0.3\nDOMAINDEPTH : -99\n"),
         {" Layers incorrectly defined - Domain number  1"},
         "ComputeLayers - ModuleGeometry - ERR01."},
        {DomainBlock("ID : 1\n" + fixspacing) +
             DomainBlock("ID : 2\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"),
         {" A Cartesian domain type cant overlay a Fixspacing domain", " Verify domain number : 2"},
         "ComputeLayers - ModuleGeometry - ERR03."},
        {DomainBlock("ID : 1\nTYPE : LAGRANGIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
                     "MINEVOLVELAYERTHICKNESS : 0.6\n"),
         {" The MinimalThickness of the layers should not be greater then 50% of",
          " of the initial layer thickness.", " Verify domain number : 1", " Layer                : 1"},
         "ComputeLayers - ModuleGeometry - ERR05."},
        {DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
                     "MININITIALLAYERTHICKNESS : 0.005\n"),
         {" The MinimalThickness of the layers should not be smaller then 1% of",
          " of the reference layer thickness", " Verify domain number : 1", " Layer                : 1"},
         "ComputeLayers - ModuleGeometry - ERR06."},
        // Fixed layers without a positive total thickness hold no water.
        {DomainBlock("ID : 1\nTYPE : FIXSPACING\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nTOTALTHICKNESS : 0\n"),
         {" The Total Thickness of a FixSpacing or FixSediment domain must be greater than zero",
          " Verify domain number : 1"},
         "ComputeLayers - ModuleGeometry - ERR07."},
        {DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 1\nLAYERTHICKNESS : 1\nTOTALTHICKNESS : -2\n"),
         {" The Total Thickness of a FixSpacing or FixSediment domain must be greater than zero",
          " Verify domain number : 1"},
         "ComputeLayers - ModuleGeometry - ERR07."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        ASSERT_EQ(Read(c.file), 0);
        // Drops earlier output, so the lines compared below come from ComputeLayers alone.
        Output().Clear();
        EXPECT_STOP(ComputeLayers(g), c.stop);
        EXPECT_EQ(Output().OutLines(), c.lines);
        // The stop leaves the records in the list, so they are removed before the next file is
        // read.
        DomainRecord* d = g.FirstDomain;
        while (d) {
            DomainRecord* next = d->Next;
            RemoveDomain(g, d);
            d = next;
        }
    }
}

// Relative thicknesses share a column out among the layers: a share of 0 or
// below stops naming LAYERTHICKNESS of its domain and its values, also when a
// later domain read the keyword last. Metres, and thicknesses the file does
// not give (an equidistant domain), are not fractions and pass.
TEST_F(ModuleGeometryDomains, ComputeLayersStopsOnAFractionNotAboveZero) {
    // Start of the reason given for a share of the water column; each case appends the number of
    // the first layer that is refused. In the first case layers 1 and 4 are both 0, and layer 1 is
    // the one named.
    const std::string column = "fractions of the domain's water column, bottom layer first: each above 0; layer ";
    // The same for the types whose shares divide TOTALTHICKNESS instead of the water column.
    const std::string fixed = "fractions of TOTALTHICKNESS, bottom layer first: each above 0; layer ";
    struct Case {
        std::string file;
        int id;
        std::string value, why;
    } cases[] = {
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 4\nLAYERTHICKNESS : 0 0.5 0.5 0\nDOMAINDEPTH : -99\n"), 1,
         "0 0.5 0.5 0", column + "1"},
        {DomainBlock("ID : 1\nTYPE : FIXSPACING\nLAYERS : 3\nLAYERTHICKNESS : 0.5 0.5 0\nTOTALTHICKNESS : 2\n"), 1,
         "0.5 0.5 0", fixed + "3"},
        {DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 2\nLAYERTHICKNESS : 1 0\nTOTALTHICKNESS : 2\n"), 1,
         "1 0", fixed + "2"},
        {DomainBlock("ID : 1\nTYPE : LAGRANGIAN\nLAYERS : 3\nLAYERTHICKNESS : 0.6 -0.2 0.6\nDOMAINDEPTH : -99\n"), 1,
         "0.6 -0.2 0.6", column + "2"},
        {DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.5 0 0.5\nDOMAINDEPTH : 20\n") +
             DomainBlock("ID : 2\n" + Sigma2),
         1, "0.5 0 0.5", column + "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(Read(c.file), 0);
        Output().Clear();
        EXPECT_STOP(ComputeLayers(g), "ComputeLayers - ModuleGeometry - ERR08.");
        EXPECT_EQ(Output().OutLines(),
                  (std::vector<std::string>{" The relative thickness of every layer of a domain must be greater than zero",
                                            " Verify domain number : " + std::to_string(c.id)}));
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the line begins with this text. What follows the last "in " is left open.
        EXPECT_EQ(platform::ReadContextLine().rfind("Value of LAYERTHICKNESS of domain " + std::to_string(c.id) +
                                                        " refused: " + c.value + " (the layers take " + c.why +
                                                        " would have no thickness), in ",
                                                    0),
                  0u)
            << platform::ReadContextLine();
        while (DomainRecord* d = g.FirstDomain) RemoveDomain(g, d);
    }
    // Zeros that must pass: lengths of a Cartesian and a harmonic domain, and a list that
    // EQUIDISTANT overrides. The last file holds a very small share, 0.001, which is still above
    // zero.
    const std::string passing[] = {
        DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 0 2\nDOMAINDEPTH : -99\n"),
        DomainBlock("ID : 1\nTYPE : HARMONIC\nLAYERS : 2\nLAYERTHICKNESS : 1 0\nDOMAINDEPTH : -99\n"),
        DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 2\nEQUIDISTANT : 1\nLAYERTHICKNESS : 0 0\nDOMAINDEPTH : -99\n"),
        DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.001 0.999\nDOMAINDEPTH : -99\n"),
    };
    for (const std::string& file : passing) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Read(file), 0);
        // Returning without a stop is the whole check; no result is compared.
        ComputeLayers(g);
        while (DomainRecord* d = g.FirstDomain) RemoveDomain(g, d);
    }
}

}  // namespace
