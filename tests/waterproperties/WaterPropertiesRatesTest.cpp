// The water-quality rate blocks of the data file.
#include "WaterPropertiesFixtures.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

// Checks how the rate blocks of a data file become the instance's linked list of rates. A test
// composes the file's text, Read writes it, opens it and runs Construct_WqRatesList, and the list,
// the printed lines and the reader's block lock are then examined. The reader stays open on the
// instance after Read, so tests can look at its lock and the tear-down has to close it. Good
// files, bad property names and a block without its end are covered.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

// The markers are passed padded to 128 characters, while the file's text holds them bare.
const std::string Begin = CutPad("<beginwqrate>", 128);
const std::string End = CutPad("<endwqrate>", 128);

// The body must end in a newline, or the end marker would land on its last line.
std::string RateBlock(const std::string& body) { return "<beginwqrate>\n" + body + "<endwqrate>\n"; }

class ModuleWaterPropertiesRates : public WaterPropertiesTest {
protected:
    // The reader hangs on W and is closed before the base tear-down. It is also still open after a
    // read that stopped, so closing it here covers both outcomes.
    void TearDown() override {
        if (W->ObjEnterData) ModuleEnterData::KillEnterData(W->ObjEnterData);
        WaterPropertiesTest::TearDown();
    }

    // Opens a data file of the text given and reads its rate blocks.
    void Read(const std::string& text) {
        WriteFile("WaterProperties.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("WaterProperties.dat", W->ObjEnterData, nullptr, 1, &stat);
        // A failed assertion returns from Read alone, not from the test that called it.
        ASSERT_EQ(stat, SUCCESS_);
        Construct_WqRatesList(W, Begin, End);
    }

    // Walks the forward links only; the backward links are compared separately by the test of the
    // file order.
    std::vector<WqRate*> Rates() const {
        std::vector<WqRate*> rates;
        for (WqRate* r = W->FirstWqRate; r; r = r->Next) rates.push_back(r);
        return rates;
    }
};

// A file without rate blocks is no error and prints nothing. The count then is not zero, so an
// empty list has to be recognised by its null head.
TEST_F(ModuleWaterPropertiesRates, NoRateBlockLeavesAnEmptyList) {
    Read("<beginproperty>\nNAME : salinity\n<endproperty>\n");
    EXPECT_EQ(W->FirstWqRate, nullptr);
    EXPECT_EQ(W->LastWqRate, nullptr);
    EXPECT_EQ(W->WqRatesNumber, -9999999);
    EXPECT_FALSE(W->ObjEnterData->BlockLock);
    EXPECT_EQ(Output().Out(), "");
}

// A property block between the rates must not disturb their numbering, the keywords may come in
// either order within a block, and one property may stand on both sides of a rate. A missing name
// or description gets a default text.
TEST_F(ModuleWaterPropertiesRates, BlocksBecomeRatesInFileOrder) {
    Read(RateBlock("FIRSTPROP : phytoplankton\nSECONDPROP : nitrate\nNAME : uptake\nDESCRIPTION : nitrate uptake\n") +
         "<beginproperty>\nNAME : salinity\n<endproperty>\n" +
         RateBlock("FIRSTPROP : zooplankton\nSECONDPROP : zooplankton\n") +
         RateBlock("SECONDPROP : oxygen\nFIRSTPROP : ammonia\nNAME : nitrification\n"));
    const std::vector<WqRate*> rates = Rates();
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(W->WqRatesNumber, 3);
    EXPECT_EQ(W->LastWqRate, rates[2]);
    EXPECT_FALSE(W->ObjEnterData->BlockLock);
    struct Expected {
        const char *First, *Second, *Name, *Description;
    };
    const Expected expected[] = {
        {"phytoplankton", "nitrate", "uptake", "nitrate uptake"},
        {"zooplankton", "zooplankton", "No WqRateName was given", "No description was given"},
        {"ammonia", "oxygen", "nitrification", "No description was given"},
    };
    for (int n = 0; n < 3; ++n) {
        const WqRate& r = *rates[n];
        const Expected& e = expected[n];
        // Numbers start at 1 in the order of the file.
        EXPECT_EQ(r.ID.IDNumber, n + 1);
        EXPECT_EQ(r.Prev, n == 0 ? nullptr : rates[n - 1]);
        EXPECT_EQ(r.FirstProp.Name, CutPad(e.First, 128));
        EXPECT_EQ(r.SecondProp.Name, CutPad(e.Second, 128));
        EXPECT_EQ(r.ID.Name, CutPad(e.Name, 128));
        EXPECT_EQ(r.ID.Description, CutPad(e.Description, 128));
        int first = 0, second = 0;
        // The expected numbers are looked up by name, so the test does not depend on how the
        // global list is numbered.
        ModuleGlobalData::CheckPropertyName(e.First, &first);
        ModuleGlobalData::CheckPropertyName(e.Second, &second);
        EXPECT_EQ(r.FirstProp.IDNumber, first);
        EXPECT_EQ(r.SecondProp.IDNumber, second);
        // The field spans the instance's Size, NullReal everywhere.
        ASSERT_TRUE(r.Field.Allocated());
        EXPECT_EQ(r.Field.GetBounds(), BoundsOf(W->Size));
        // The 32 bits are compared, which leaves no room for rounding in how the constant is
        // written.
        for (float v : r.Field) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0xDA0CAFFDu);
    }
    EXPECT_EQ(W->PropertiesNumber, 0);  // the rates' properties need not be properties here
}

// A good block precedes the bad one in each case, which shows that a stop leaves earlier rates in
// place. A missing keyword stops without printing; an unknown name prints a line first. "Oxygen"
// is refused where "oxygen" is accepted, so case matters.
TEST_F(ModuleWaterPropertiesRates, BadPropertyNamesStop) {
    struct Case {
        const char* Name;
        std::string Body;
        std::string Stop;
        std::string Lines;
    };
    const std::string id = "Subroutine Construct_WqRateID; Module ModuleWaterProperties. ";
    const Case cases[] = {
        {"no FIRSTPROP", "SECONDPROP : oxygen\n", id + "ERR05.", ""},
        {"no SECONDPROP", "FIRSTPROP : oxygen\n", id + "ERR05.", ""},
        {"unknown first", "FIRSTPROP : Oxygen\nSECONDPROP : oxygen\n", id + "ERR04.",
         "\n The first property name is not recognised by the model.\n"},
        {"unknown second", "FIRSTPROP : oxygen\nSECONDPROP : kryptonite\n", id + "ERR04.",
         "\n The Second property name is not recognised by the model.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reader is closed while W still holds it, and then W is replaced. A new list is
        // needed for the count of 1 below to hold in each case.
        if (W->ObjEnterData) ModuleEnterData::KillEnterData(W->ObjEnterData);
        delete W;
        W = NewWaterProperties(Map);
        Output().Clear();
        EXPECT_STOP(Read(RateBlock("FIRSTPROP : oxygen\nSECONDPROP : oxygen\n") + RateBlock(c.Body)), c.Stop);
        // The module's own lines, then (a name refused) the names accepted.
        const std::string out = Output().Out();
        // When the heading is not found, find gives npos and substr returns the whole output, so
        // the comparison also holds for the cases that print nothing.
        EXPECT_EQ(out.substr(0, out.find(" The property names accepted:\n")), c.Lines);
        EXPECT_EQ(out.find(" The property names accepted:\n  temperature,") != std::string::npos, !c.Lines.empty()) << out;
        EXPECT_FALSE(W->ObjEnterData->BlockLock);  // given back as the stop unwinds
        EXPECT_EQ(W->WqRatesNumber, 1);            // the rate read before the stop stays in the list
    }
}

// The second block runs to the end of the file without its end marker. The whole block is refused
// although both its properties are valid, and the first rate stays.
TEST_F(ModuleWaterPropertiesRates, BeginMarkerWithoutEndMarkerStops) {
    EXPECT_STOP(Read(RateBlock("FIRSTPROP : oxygen\nSECONDPROP : oxygen\n") +
                     "<beginwqrate>\nFIRSTPROP : oxygen\nSECONDPROP : nitrate\n"),
                "Subroutine Construct_WqRatesList; Module ModuleWaterProperties. ERR02");
    EXPECT_EQ(Output().Out(), "\n Error calling ExtractBlockFromBuffer. \n");
    EXPECT_EQ(W->WqRatesNumber, 1);
}

}  // namespace
