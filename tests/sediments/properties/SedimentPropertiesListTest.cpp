// The property and rate lists of the data file: the walk over the blocks, the
// identity, state and values of a property, the rates, and the look-ups in
// the property list.
#include "SedimentPropertiesListFixture.h"

#include "foundation/GlobalData.h"
#include "platform/ReadContext.h"

// Feeds small data files to Construct_PropertyList and Construct_SedimentRateList and compares the
// linked records, the stop text and the output with exact expectations. The fixture holds the
// shared state: the instance, its map, the open data file and the two lists. Properties must be
// read before rates, because a rate names two records that the property list has to hold already.
// Several stops are followed by checks that the block lock and the map's reader counts were given
// back, so that nothing stays held for a later read.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::test::ReadFile;
using ::testing::HasSubstr;

using ModuleSedimentPropertiesList = SedimentListFixture;

const std::string Unknown = "\n The property name is not recognised by the model.\n";

// What a stop wrote: exactly Lines, or, with a name refused (Refused given),
// Lines then the names accepted, and the line after the stop names the
// keyword, the name, the nearest name accepted and the file.
void ExpectWritten(const std::string& out, const std::string& lines, const std::string& refused) {
    if (refused.empty()) {
        EXPECT_EQ(out, lines);
        return;
    }
    EXPECT_EQ(out.substr(0, lines.size()), lines);
    // rfind with position 0 can match at the start of the string or nowhere, so a result of 0
    // means that the tail begins with this text. The rest of the name list is left open.
    EXPECT_EQ(out.substr(lines.size()).rfind(" The property names accepted:\n  temperature, salinity,", 0), 0u) << out;
    // Read after the stop, since the line describes the refusal just made. refused ends inside the
    // open bracket, as in "sand (", and a row that expects a nearest name carries that guess in it
    // too.
    const std::string fix = platform::ReadContextLine();
    EXPECT_EQ(fix.rfind(refused + "the names accepted are listed above), in ", 0), 0u) << fix;
}

std::string IDStop(const std::string& code) {
    return "Subroutine Construct_ID; ModuleSedimentProperties. ERR" + code + ".";
}

// An empty list has the null count -9999999 and not 0, so code that counts records has to allow
// for it. The rate walk would stop on a held block lock, so its passing shows that the property
// walk left the lock free.
TEST_F(ModuleSedimentPropertiesList, AFileWithoutBlocksGivesEmptyListsAndFreesTheLock) {
    ReadLists("SEDIMENT_DT : 60\n");
    EXPECT_EQ(Me().FirstProperty, nullptr);
    EXPECT_EQ(Me().LastProperty, nullptr);
    EXPECT_EQ(Me().PropertiesNumber, -9999999);
    EXPECT_EQ(Me().FirstSedimentRate, nullptr);
    EXPECT_EQ(Me().LastSedimentRate, nullptr);
    EXPECT_EQ(Me().SedimentRatesNumber, -9999999);
    EXPECT_FALSE(BlockLocked());
}

// With one record the first and last pointers meet and both links are null. The identifier 16
// follows from the name, and a missing DESCRIPTION gets a stock sentence.
TEST_F(ModuleSedimentPropertiesList, OneBlockMakesAListOfOne) {
    const SedimentProperty& p = Only(Property("oxygen"));
    EXPECT_EQ(Me().LastProperty, &p);
    EXPECT_EQ(p.Prev, nullptr);
    EXPECT_EQ(p.Next, nullptr);
    EXPECT_EQ(p.ID.IDNumber, 16);
    EXPECT_EQ(tidra::TrimRight(p.ID.Name), "oxygen");
    EXPECT_EQ(tidra::TrimRight(p.ID.Units), "mg/l");
    EXPECT_EQ(tidra::TrimRight(p.ID.Description), "No description was given.");
    EXPECT_FALSE(BlockLocked());
    EXPECT_EQ(MapReaders(), 0);
}

TEST_F(ModuleSedimentPropertiesList, BlocksAreKeptInFileOrderLinkedBothWays) {
    ReadProperties(Property("salinity", "DESCRIPTION : salt of the pores\n") + "a line between\n" +
                   Property("oxygen") + Property("salinity"));
    ASSERT_EQ(Me().PropertiesNumber, 3);
    const SedimentProperty* first = Me().FirstProperty;
    const SedimentProperty* second = first->Next;
    const SedimentProperty* third = second->Next;
    EXPECT_EQ(Me().LastProperty, third);
    EXPECT_EQ(third->Next, nullptr);
    EXPECT_EQ(third->Prev, second);
    EXPECT_EQ(second->Prev, first);
    EXPECT_EQ(first->Prev, nullptr);
    EXPECT_EQ(tidra::TrimRight(first->ID.Description), "salt of the pores");
    EXPECT_EQ(second->ID.IDNumber, 16);
    // Two blocks of one name: two records; a look-up finds the earlier.
    EXPECT_EQ(first->ID.IDNumber, third->ID.IDNumber);
    SedimentProperty* found = nullptr;
    int stat = -1;
    // Searched by identifier alone: 2 is salinity, which the first and third records share.
    Search_Property(Record, found, std::nullopt, 2, &stat);
    EXPECT_EQ(found, first);
    EXPECT_EQ(stat, 0);
}

// Separate codes tell the faults apart: a missing NAME is 02, an unknown one 03, missing units 05.
// Names are compared with case, so Temperature is refused with temperature as the guess. The last
// row ends inside its second block, which the walk itself reports.
TEST_F(ModuleSedimentPropertiesList, StopsOfTheWalkAndTheIdentity) {
    const struct {
        std::string Text, Stop, Lines, Refused = {};
    } cases[] = {
        // The identity comes first, whatever else the block holds.
        {Property("sand", "PARTICULATE : 1\nBOUNDARY_INITIALIZATION : x\n"), IDStop("03"), Unknown,
         "Value of NAME refused: sand ("},
        {Property("Temperature"), IDStop("03"), Unknown, "Value of NAME refused: Temperature (did you mean temperature? "},
        {Block("UNITS : ºC\n"), IDStop("02"), ""},
        {Block("NAME : oxygen\nDESCRIPTION : all else is right\n"),
         "Property without units - Subroutine Construct_ID; ModuleSedimentProperties. ERR05.", ""},
        {Property("oxygen") + "<beginsedimentproperty>\nNAME : oxygen\n",
         "Subroutine Construct_PropertyList; ModuleSedimentProperties. ERR02.",
         "\n Error calling ExtractBlockFromBuffer. \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The comparison is with the whole output, which would otherwise still hold the lines of
        // earlier rows.
        Output().Clear();
        EXPECT_STOP(ReadProperties(c.Text), c.Stop);
        ExpectWritten(Output().Out(), c.Lines, c.Refused);
        // A stop in the middle of a block must give the lock back, or a later reader of the same
        // file would stop as in the next case.
        EXPECT_FALSE(BlockLocked());
        EXPECT_EQ(MapReaders(), 0);
    }
}

// Extracting the rate block under the client number other leaves the lock held. Both walks must
// stop at it, and neither may clear it or take over its client number. The constructors are called
// directly because ReadProperties would open the data anew.
TEST_F(ModuleSedimentPropertiesList, ABlockLockOfAnotherReaderStopsTheWalkAndStaysWithIt) {
    OpenData(Property("oxygen") + Rate("FIRSTPROP : oxygen\n"));
    int other = 0;
    bool found = false;
    ModuleEnterData::ExtractBlockFromBuffer(Me().ObjEnterData, other, RateBegin, RateEnd, found);
    ASSERT_TRUE(found);
    EXPECT_STOP(Construct_PropertyList(Me(), PropertyBegin, PropertyEnd),
                "Subroutine Construct_PropertyList; ModuleSedimentProperties. ERR03.");
    EXPECT_STOP(Construct_SedimentRateList(Me(), RateBegin, RateEnd),
                "Subroutine Construct_SedimentRateList; ModuleSedimentProperties. ERR04.");
    EXPECT_TRUE(BlockLocked());
    EXPECT_EQ(Me().ObjEnterData->BlockClientNumber, other);
}

// Row one fails in the state and the values, row two in the values and the time step (100 is below
// the instance's 300), row three in the time step and the output. Together they fix the order of
// the four steps.
TEST_F(ModuleSedimentPropertiesList, ARecordIsBuiltStateValuesEvolutionOutput) {
    // Each block holds two faults; the earlier step reports its own.
    const struct {
        std::string Body, Stop;
    } cases[] = {
        {"PARTICULATE : 1\nBOUNDARY_INITIALIZATION : x\n", "Subroutine Construct_State; ModuleSedimentProperties. ERR02."},
        {"BOUNDARY_INITIALIZATION : x\nADVECTION_DIFFUSION : 1\nSED_DTINTERVAL : 100\n",
         "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR11"},
        {"ADVECTION_DIFFUSION : 1\nSED_DTINTERVAL : 100\nOUTPUT_TIME : 0 -5\n",
         "Subroutine Construct_Evolution; Module ModuleSedimentProperties. ERR08."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_STOP(ReadProperties(Property("oxygen", c.Body)), c.Stop);
    }
}

// ---------------------------------------------------------------------------
// State.

TEST_F(ModuleSedimentPropertiesList, ParticulateFollowsTheKindOfProperty) {
    // Without the keyword the kind decides. A given PARTICULATE can override it in one direction:
    // 0 makes cohesive sediment dissolved, while 1 on a dissolved kind stops, as the next case
    // shows.
    const struct {
        const char* Name;
        const char* Body;
        bool Particulate;
    } cases[] = {
        {"cohesive sediment", "", true},
        {"oxygen", "", false},
        {"cohesive sediment", "PARTICULATE : 0\n", false},
        {"particulate organic carbon", "PARTICULATE : 1\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Body);
        EXPECT_EQ(Only(Property(c.Name, c.Body)).Particulate, c.Particulate);
    }
}

TEST_F(ModuleSedimentPropertiesList, ADissolvedPropertyMarkedParticulateStopsAfterItsLine) {
    EXPECT_STOP(ReadProperties(Property("oxygen", "PARTICULATE : 1\n")),
                "Subroutine Construct_State; ModuleSedimentProperties. ERR02.");
    EXPECT_EQ(Output().Out(),
              " This property can not be used in the PARTICULATE computing: " + tidra::CutPad("oxygen", 128) + "\n");
}

// ---------------------------------------------------------------------------
// Values.

TEST_F(ModuleSedimentPropertiesList, DefaultsComeFromTheKindOfProperty) {
    // The two defaults are independent: temperature with DEFAULTVALUE 4 starts at 4 but keeps its
    // boundary default of 11.
    const struct {
        const char* Name;
        const char* Body;
        float Value, Boundary;
    } cases[] = {
        {"temperature", "", 11.0f, 11.0f},
        {"salinity", "", 35.0f, 35.0f},
        {"oxygen", "", 0.0f, 0.0f},
        {"temperature", "DEFAULTVALUE : 4\n", 4.0f, 11.0f},
        {"salinity", "DEFAULTVALUE : 4\nDEFAULTBOUNDARY : 7.5\n", 4.0f, 7.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Body);
        const SedimentProperty& p = Only(Property(c.Name, c.Body));
        EXPECT_EQ(p.DefaultValue, c.Value);
        EXPECT_EQ(p.DefaultBoundary, c.Boundary);
    }
}

// A minimum of 0 is a valid limit, so the flag MinConcentration, and not the number, tells whether
// one was given.
TEST_F(ModuleSedimentPropertiesList, MinimumValueIsKeptWhenGiven) {
    const SedimentProperty& none = Only(Property("oxygen"));
    EXPECT_EQ(none.MinValue, NullReal);
    EXPECT_FALSE(none.MinConcentration);
    // This call empties the lists and deletes the record behind none, which must not be used from
    // here on.
    const SedimentProperty& zero = Only(Property("oxygen", "MIN_VALUE : 0\n"));
    EXPECT_EQ(zero.MinValue, 0.0f);
    EXPECT_TRUE(zero.MinConcentration);
}

// Without BOUNDARY_INITIALIZATION the boundary values follow the field: a water cell in the work
// domain holds 2 in both arrays, and the 9 of DEFAULTBOUNDARY shows nowhere.
TEST_F(ModuleSedimentPropertiesList, ANewFieldAndItsBoundaryValuesInsideTheWorkDomain) {
    const SedimentProperty& p = Only(Property("oxygen", "DEFAULTVALUE : 2\nDEFAULTBOUNDARY : 9\n"));
    EXPECT_FALSE(p.Old);
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 3; ++i) {
                const float c = Water(i, j, k) ? 2.0f : NullReal;
                EXPECT_EQ(p.Concentration(i, j, k), c) << i << j << k;
                // The field depends on Water alone, the boundary values on InWork as well: a water
                // cell outside the work domain would hold 2 in the field and null here.
                EXPECT_EQ(p.BoundaryConcentration(i, j, k), InWork(i, j, k) ? c : NullReal) << i << j << k;
            }
}

// The 3 x 3 map is needed because its column (2, 2) is no boundary: there the field's 2 must
// remain, while boundary columns take the 9 of DEFAULTBOUNDARY.
TEST_F(ModuleSedimentPropertiesList, ExteriorBoundaryValuesGoToTheBoundaryColumnsOnly) {
    OpenGrid();
    const SedimentProperty& p =
        Only(Property("oxygen", "DEFAULTVALUE : 2\nDEFAULTBOUNDARY : 9\nBOUNDARY_INITIALIZATION : EXTERIOR\n"));
    const auto& boundary = Map->ObjHorizontalMap->BoundaryPoints2D;
    ASSERT_EQ(boundary(2, 2), 0);  // the middle column is no boundary
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) {
                // The work domain is 1 to 3 on each axis; the indices 0 and 4 are the rim, which
                // stays null in both arrays. The rim is decided first below, so the boundary map
                // is not asked there.
                const bool work = i >= 1 && i <= 3 && j >= 1 && j <= 3 && k >= 1 && k <= 3;
                EXPECT_EQ(p.Concentration(i, j, k), work ? 2.0f : NullReal) << i << j << k;
                const float expected = !work ? NullReal : boundary(i, j) == 1 ? 9.0f : 2.0f;
                EXPECT_EQ(p.BoundaryConcentration(i, j, k), expected) << i << j << k;
            }
    EXPECT_EQ(MapReaders(), 0);
}

// A word that is merely unknown, such as exterior in small letters, gets ERR11 and the two-line
// message. EXTERIORS, one letter longer than the accepted word, is stopped in GetData and nothing
// is written. The rows with x are values that cannot be read as numbers, each with the code of its
// keyword.
TEST_F(ModuleSedimentPropertiesList, BoundaryWordsOtherThanTheTwoStop) {
    const std::string lines =
        "\n The boundary initialization methods can only be two: \n     INTERIOR OR EXTERIOR\n";
    const struct {
        const char* Body;
        std::string Stop, Lines;
    } cases[] = {
        {"BOUNDARY_INITIALIZATION : exterior\n", "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR11",
         lines},
        {"BOUNDARY_INITIALIZATION : OUTSIDE\n", "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR11",
         lines},
        {"BOUNDARY_INITIALIZATION : EXTERIORS\n", "GetData (ReadString_New); ModuleEnter_Data. ERR04.", ""},
        {"INITIALIZATION_METHOD : CONSTANTS\n", "GetData (ReadString_New); ModuleEnter_Data. ERR04.", ""},
        {"DEFAULTVALUE : x\n", "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR03", ""},
        {"DEFAULTBOUNDARY : x\n", "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR04.", ""},
        {"MIN_VALUE : x\n", "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR08", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        Output().Clear();
        EXPECT_STOP(ReadProperties(Property("oxygen", c.Body)), c.Stop);
        EXPECT_EQ(Output().Out(), c.Lines);
        EXPECT_EQ(MapReaders(), 0);
    }
}

// Each pointer is cleared while the other is valid, so the code tells which of the two maps was
// wanting, and neither stop may leave a reader counted.
TEST_F(ModuleSedimentPropertiesList, MapsThatLendNothingStop) {
    Me().ObjHorizontalMap = nullptr;
    EXPECT_STOP(ReadProperties(Property("oxygen")),
                "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR01");
    Me().ObjHorizontalMap = Map->ObjHorizontalMap;
    Me().ObjMap = nullptr;
    EXPECT_STOP(ReadProperties(Property("oxygen")),
                "Subroutine Construct_PropertyValues - ModuleSedimentProperties - ERR02");
    Me().ObjMap = Map;
    EXPECT_EQ(MapReaders(), 0);
}

// An old field comes from the initial file, so the two method words may be nonsense without a
// stop. The boundary array is allocated but stays null throughout.
TEST_F(ModuleSedimentPropertiesList, AnOldFieldSkipsBothMethodsAndLeavesNoBoundaryValues) {
    // Filled over the full Size, rim included, because the comparison covers every element. 3
    // differs from oxygen's default of 0, so it shows that the file was read.
    tidra::Array3D<float> stored(tidra::BoundsOf(Me().Size), 3.0f);
    WriteInitialFile<tidra::Array3DView<const float>>("final.hdf", "oxygen", "Field", stored, Me().Size);
    Me().InitialFile = "final.hdf";
    const SedimentProperty& p = Only(Property(
        "oxygen", "OLD : 1\nINITIALIZATION_METHOD : nonsense\nBOUNDARY_INITIALIZATION : nonsense\n"));
    EXPECT_TRUE(p.Old);
    EXPECT_TRUE(AllEqual(p.Concentration, 3.0f));
    EXPECT_TRUE(AllEqual(p.BoundaryConcentration, NullReal));
    EXPECT_EQ(MapReaders(), 0);
}

// ---------------------------------------------------------------------------
// Rates.

std::string RateIDStop(const std::string& code) {
    return "Subroutine Construct_SedimentRateID; ModuleSedimentProperties. ERR" + code + ".";
}

// ReadLists walks the file once for properties and then again for rates, so the place of a rate
// block does not matter. A rate may join a property to itself. Its name is free text with
// identifier 0; the two partners carry the identifiers of their properties.
TEST_F(ModuleSedimentPropertiesList, RatesLinkTwoPropertiesOfTheList) {
    // A rate block before the property blocks is found all the same.
    ReadLists(Rate("FIRSTPROP : oxygen\nSECONDPROP : salinity\nNAME : respiration\n") + Property("salinity") +
              Property("oxygen") +
              Rate("FIRSTPROP : oxygen\nSECONDPROP : oxygen\nNAME : self\nDESCRIPTION : one to itself\n"));
    ASSERT_EQ(Me().SedimentRatesNumber, 2);
    const SedimentRate* first = Me().FirstSedimentRate;
    const SedimentRate* second = first->Next;
    EXPECT_EQ(Me().LastSedimentRate, second);
    EXPECT_EQ(second->Prev, first);
    EXPECT_EQ(first->Prev, nullptr);
    EXPECT_EQ(second->Next, nullptr);
    EXPECT_EQ(tidra::TrimRight(first->ID.Name), "respiration");
    EXPECT_EQ(tidra::TrimRight(first->ID.Description), "No description was given.");
    EXPECT_EQ(first->ID.IDNumber, 0);
    EXPECT_EQ(tidra::TrimRight(first->FirstProp.Name), "oxygen");
    EXPECT_EQ(first->FirstProp.IDNumber, 16);
    EXPECT_EQ(tidra::TrimRight(first->SecondProp.Name), "salinity");
    EXPECT_EQ(first->SecondProp.IDNumber, 2);
    EXPECT_EQ(second->FirstProp.IDNumber, second->SecondProp.IDNumber);
    EXPECT_EQ(tidra::TrimRight(second->ID.Description), "one to itself");
    for (const SedimentRate* r : {first, second}) {
        EXPECT_EQ(r->Field.GetBounds(), tidra::BoundsOf(Me().Size));
        EXPECT_TRUE(AllEqual(r->Field, NullReal));
    }
    EXPECT_FALSE(BlockLocked());
}

// For each partner a missing keyword, an unknown name and a known name without a record are told
// apart: 02, 03, 04 for the first and 06, 07, 08 for the second. Salinity gives 04 because the
// file has a block for oxygen alone. With both partners right, a missing NAME gives 11.
TEST_F(ModuleSedimentPropertiesList, RateStopsComeInTheOrderOfItsKeywords) {
    const std::string second = "\n The Second property name is not recognised by the model.\n";
    const struct {
        std::string Body, Stop, Lines, Refused = {};
    } cases[] = {
        {"SECONDPROP : oxygen\nNAME : r\n", RateIDStop("02"), ""},
        {"FIRSTPROP : sand\nNAME : r\n", RateIDStop("03"), "\n The first property name is not recognised by the model.\n",
         "Value of FIRSTPROP refused: sand ("},
        {"FIRSTPROP : salinity\nSECONDPROP : oxygen\nNAME : r\n",
         "Property not found - Construct_SedimentRateID; ModuleSedimentProperties. ERR04", ""},
        {"FIRSTPROP : oxygen\nNAME : r\n", RateIDStop("06"), ""},
        {"FIRSTPROP : oxygen\nSECONDPROP : sand\n", RateIDStop("07"), second, "Value of SECONDPROP refused: sand ("},
        {"FIRSTPROP : oxygen\nSECONDPROP : Oxygen\n", RateIDStop("07"), second,
         "Value of SECONDPROP refused: Oxygen (did you mean oxygen? "},
        {"FIRSTPROP : oxygen\nSECONDPROP : temperature\n",
         "Property not found - Construct_SedimentRateID; ModuleSedimentProperties. ERR08.", ""},
        {"FIRSTPROP : oxygen\nSECONDPROP : oxygen\n", RateIDStop("11"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        ClearLists();
        ReadProperties(Property("oxygen") + Rate(c.Body));
        // Cleared after the properties were read, so that the comparison sees what the rate walk
        // wrote and nothing else.
        Output().Clear();
        EXPECT_STOP(Construct_SedimentRateList(Me(), RateBegin, RateEnd), c.Stop);
        ExpectWritten(Output().Out(), c.Lines, c.Refused);
        // A rate that stops must not be linked, or the list would hold a half-built record.
        EXPECT_EQ(Me().FirstSedimentRate, nullptr);
        EXPECT_FALSE(BlockLocked());
    }
}

TEST_F(ModuleSedimentPropertiesList, ARateBeginWithoutItsEndStops) {
    EXPECT_STOP(ReadLists(Property("oxygen") + "<beginsedimentrate>\nFIRSTPROP : oxygen\n"),
                "Subroutine Construct_SedimentRateList; ModuleSedimentProperties. ERR03.");
    EXPECT_EQ(Output().Out(), "\n Error calling ExtractBlockFromBuffer. \n");
    EXPECT_FALSE(BlockLocked());
}

// ---------------------------------------------------------------------------
// Look-ups.

TEST_F(ModuleSedimentPropertiesList, SearchByNameIdentifierOrNeither) {
    ReadProperties(Property("salinity") + Property("oxygen") + Property("oxygen"));
    SedimentProperty* salinity = Me().FirstProperty;
    SedimentProperty* oxygen = salinity->Next;
    // Names are compared without outer blanks but with case. Given both keys, the record is found
    // by name and the identifier is then held against it. So temperature with 16 is just not found
    // (18), as no record has that name, while salinity with 16 finds a record whose identifier is
    // 2 and stops below. With neither key the head of the list is returned.
    const struct {
        std::optional<std::string_view> Name;
        std::optional<int> ID;
        SedimentProperty* Found;
        int Stat;
    } cases[] = {
        {"oxygen", std::nullopt, oxygen, 0},
        {"   oxygen   ", std::nullopt, oxygen, 0},
        {"Oxygen", std::nullopt, nullptr, 18},
        {std::nullopt, 16, oxygen, 0},
        {std::nullopt, 1, nullptr, 18},
        {std::nullopt, std::nullopt, salinity, 0},
        {"oxygen", 16, oxygen, 0},
        {"temperature", 16, nullptr, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name.value_or("-")) + " " + std::to_string(c.ID.value_or(-1)));
        // Starts at a record and not at null, so a search that finds nothing has to clear the
        // pointer itself.
        SedimentProperty* found = salinity;
        int stat = -1;
        Search_Property(Record, found, c.Name, c.ID, &stat);
        EXPECT_EQ(found, c.Found);
        EXPECT_EQ(stat, c.Stat);
    }
    SedimentProperty* found = nullptr;
    EXPECT_STOP(Search_Property(Record, found, "salinity", 16),
                "subroutine Search_Property;ModuleSedimentProperties. ERR01.");
    EXPECT_EQ(Output().Out(), "\n The property Name is not consistent with the ID number\n");
}

// A search with neither key returns the head of the list. Here the head is null, which has to
// count as not found and not as success.
TEST_F(ModuleSedimentPropertiesList, SearchInAnEmptyListFindsNothing) {
    SedimentProperty* found = nullptr;
    int stat = -1;
    Search_Property(Record, found, std::nullopt, std::nullopt, &stat);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(stat, 18);
}

// Needs no instance or map, hence the plain TEST. The spellings, particulated beside particulate,
// must match the names the model knows, as the identifiers are looked up by them.
TEST(ModuleSedimentPropertiesParticulate, ThirteenPropertiesMayBeParticulate) {
    for (const char* name :
         {"particulate organic nitrogen", "cohesive sediment", "particulate arsenic", "particulated ammonia",
          "particulated refractory organic nitrogen", "heterotrophic microorganism nitrogen",
          "anaerobic microorganism nitrogen", "autotrophic microorganism nitrogen", "anaerobic microorganism carbon",
          "autotrophic microorganism carbon", "heterotrophic microorganism carbon", "particulate organic carbon",
          "particulated refractory organic carbon"}) {
        int id = 0;
        ASSERT_TRUE(ModuleGlobalData::CheckPropertyName(name, &id)) << name;
        EXPECT_TRUE(Check_Particulate_Property(id)) << name;
    }
    // 16 is oxygen, a dissolved property; -9999999 is the null integer, so an identifier that was
    // not set is refused as well.
    for (int id : {0, 1, 16, 22, 32, 41, -9999999}) EXPECT_FALSE(Check_Particulate_Property(id)) << id;
}

}  // namespace
