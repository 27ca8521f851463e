// The box-flux output and the bottom time series set up at the end of the
// construction: which series exist, their names and order, and the stops.
#include "BottomConstructFixture.h"

#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "time/TimeSerie.h"
#include "transport/BoxDifFixtures.h"

// Builds bottom instances from keyword text held in strings and checks what the construction
// leaves for output: the linked lists of box series, the work fields, the time-series header and
// the printed lines. A test joins kFluf, box keywords and property or rate blocks into one data
// text; Build hands back the instance for inspection, while refused texts go through Construct.
// Tests that build twice kill the first instance before the second, because both use the Bottom
// handle.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The fluff layer belongs to the base data because a property with a mass stops the construction
// without it.
const std::string kFluf = std::string(kRugosity) + "FLUFLAYER : 1\n";

std::string Block(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

// Follows Next from the first entry, so the vector keeps the list order and an empty list gives an
// empty vector. Only trimmed copies of the names leave the list.
std::vector<std::string> SerieNames(const ModuleBoxDif::SerieListEnds& ends) {
    std::vector<std::string> names;
    for (const ModuleBoxDif::TimeSerieList* s = ends.First.get(); s; s = s->Next.get()) names.push_back(Trim(s->Name));
    return names;
}

class ModuleBottomOutputSetup : public BottomConstructTest {
protected:
    void SetUp() override {
        BottomConstructTest::SetUp();
        // Corners are given J first, then I: Rectangle(4, 2, 5, 4) takes in the cell I = 2, J = 4.
        WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4)}));
    }
    static constexpr const char* kBoxes = "BOXFLUXESFILE : boxes.dat\nBOXFLUXESHDFFILE : res/boxes.hdf\n";
};

// Without a box file nothing is made and the box switches are not read.
TEST_F(ModuleBottomOutputSetup, NoBoxFileNoBoxOutput) {
    MB::BottomObject& b = Build(kFluf + "BOX_MINERALRATES : 1\n" + Block("NAME : ammonia\nBOX_TIME_SERIE : 1\n"));
    EXPECT_FALSE(b.BoxFluxesOutput);
    EXPECT_EQ(b.ObjBoxDif, nullptr);
    EXPECT_EQ(b.ObjBoxDifBenthic, nullptr);
    EXPECT_FALSE(b.BoxMass.Allocated());
    // The data does contain BOX_MINERALRATES, so its absence here means the construction never
    // asked for it.
    EXPECT_EQ(UsedKeywords().find("BOX_MINERALRATES"), std::string::npos);
}

// Two properties with box series and the bottom water fluxes: the names in
// order, the mineral-rate names, the work fields at -9.9e15.
TEST_F(ModuleBottomOutputSetup, NamesInListOrderWithWaterColumnAndRates) {
    // No BOX_MINERALRATES line is given, yet a rate series is expected below: mineral rates are on
    // by default once there is box output. The organic nitrogen has no BOX_TIME_SERIE and is
    // listed only because the rate needs it as its first property.
    MB::BottomObject& b = Build(
        kFluf + kBoxes + "BOTTOMWATERFLUXES : 1\n" + Block("NAME : cohesive sediment\nBOX_TIME_SERIE : 1\n") +
        Block("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n") +
        Block("NAME : ammonia\nBOX_TIME_SERIE : 1\n") +
        "<beginmineralrate>\nNAME : PON_mineralization\nFIRSTPROP : particulate organic nitrogen\n"
        "SECONDPROP : ammonia\nRATE : 0.1\n<endmineralrate>\n");
    ASSERT_TRUE(b.BoxFluxesOutput);
    ASSERT_NE(b.ObjBoxDif, nullptr);
    // BoxArea comes first, then the Bottom_ and BWC_ pair of each switched-on property in file
    // order, and BottomWaterColumn last: 1 + 2 * 2 + 1 = 6 names.
    EXPECT_EQ(SerieNames(b.ObjBoxDif->TimeSerieLists),
              (std::vector<std::string>{"BoxArea", "Bottom_cohesive sediment", "BWC_cohesive sediment",
                                        "Bottom_ammonia", "BWC_ammonia", "BottomWaterColumn"}));
    EXPECT_EQ(SerieNames(b.ObjBoxDif->WQRateLists), (std::vector<std::string>{"Bottom_PON_mineralization"}));
    EXPECT_EQ(b.ObjBoxDifBenthic, nullptr);
    EXPECT_EQ(b.BoxMass(b.Size.ILB, b.Size.JLB), static_cast<double>(NullReal));
    EXPECT_EQ(b.BWCBoxMass(3, 3), static_cast<double>(NullReal));
}

// Without the water fluxes: no "BWC_" or "BottomWaterColumn" names and no
// water-column work field.
TEST_F(ModuleBottomOutputSetup, NoWaterColumnNames) {
    MB::BottomObject& b = Build(kFluf + kBoxes + Block("NAME : ammonia\nBOX_TIME_SERIE : 1\n"));
    EXPECT_EQ(SerieNames(b.ObjBoxDif->TimeSerieLists), (std::vector<std::string>{"BoxArea", "Bottom_ammonia"}));
    EXPECT_TRUE(b.ObjBoxDif->WQRateLists.First == nullptr);
    EXPECT_FALSE(b.BWCBoxMass.Allocated());
    EXPECT_TRUE(b.BoxMass.Allocated());
}

TEST_F(ModuleBottomOutputSetup, Stops) {
    const std::string boxProperty = Block("NAME : ammonia\nBOX_TIME_SERIE : 1\n");
    struct Case {
        std::string Data;
        std::string Stop;
        std::vector<std::string> Lines;
    };
    // The second text names no HDF file either, yet it stops with ERR18: the box file is looked
    // for before the HDF name is missed. The third names a box file that exists and so gets as far
    // as ERR04. In the fourth, MASS_LIMITATION : 0 leaves the property without a mass, which a box
    // series needs.
    const Case cases[] = {
        {kFluf + kBoxes + Block("NAME : ammonia\n"), "Subroutine StartOutputBoxFluxes; module ModuleBottom. ERR11.",
         {" ", " It is impossible to build BoxDif PropertyList.", " Number of properties is 0"}},
        {kFluf + "BOXFLUXESFILE : missing.dat\n" + boxProperty, "Subroutine StartOutputBoxFluxes; Module Bottom. ERR18",
         {" ", " Error dont have the file box.", " BoxFileName = missing.dat"}},
        {kFluf + "BOXFLUXESFILE : boxes.dat\n" + boxProperty,
         "Subroutine StartOutputBoxFluxes; Module ModuleBottom. ERR04.", {}},
        {kFluf + kBoxes + Block("NAME : ammonia\nBOX_TIME_SERIE : 1\nMASS_LIMITATION : 0\n"),
         "Subroutine StartOutputBoxFluxes; Module ModuleBottom. ERR19.",
         {" ", " BOX_TIME_SERIE needs MASS_LIMITATION: ammonia"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Output().Clear();
        EXPECT_STOP(Construct(Bottom, c.Data), c.Stop);
        EXPECT_EQ(Bottom, nullptr);
        // An empty Lines means that the printed lines are not compared, not that nothing was
        // printed.
        if (!c.Lines.empty()) { EXPECT_EQ(Output().OutLines(), c.Lines); }
    }
}

// The benthic rates get a box instance of their own only when
// BOX_BENTHICRATES asks for it: their names, no property series.
TEST_F(ModuleBottomOutputSetup, BenthicRateBoxesOnlyWithTheirSwitch) {
    WriteFile("benthic.dat", "MACROALGAE : 1\nNITROGEN : 1\n");
    // Ammonia has no property block here and the construction still succeeds; a mineral rate whose
    // second property is not in the list stops with ERR08 instead.
    const std::string data = kFluf + kBoxes + "BENTHIC_MODEL : benthic.dat\n" +
                             Block("NAME : macroalgae\nSINKS_SOURCES : BENTHIC\nBOX_TIME_SERIE : 1\n") +
                             "<beginbenthicrate>\nFIRSTPROP : macroalgae\nSECONDPROP : ammonia\nNAME : uptake\n"
                             "<endbenthicrate>\n";
    EXPECT_EQ(Build(data).ObjBoxDifBenthic, nullptr);
    Kill(Bottom);
    MB::BottomObject& b = Build(data + "BOX_BENTHICRATES : 1\n");
    ASSERT_NE(b.ObjBoxDifBenthic, nullptr);
    EXPECT_NE(b.ObjBoxDifBenthic, b.ObjBoxDif);
    EXPECT_EQ(SerieNames(b.ObjBoxDifBenthic->WQRateLists), std::vector<std::string>{"Bottom_uptake"});
    EXPECT_TRUE(b.ObjBoxDifBenthic->TimeSerieLists.First == nullptr);
    EXPECT_EQ(SerieNames(b.ObjBoxDif->TimeSerieLists), (std::vector<std::string>{"BoxArea", "Bottom_macroalgae"}));
}

// A box file already open elsewhere in the program.
TEST_F(ModuleBottomOutputSetup, BoxFileAlreadyOpen) {
    constexpr int unit = 97;
    ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(Construct(Bottom, kFluf + kBoxes + Block("NAME : ammonia\nBOX_TIME_SERIE : 1\n")),
                "Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR02");
    platform::CloseUnit(unit);
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{" ", " BoxFluxesFileName = boxes.dat", " Already opened."}));
}

// The time-series columns: a property takes part with TIME_SERIE and its
// mass; nothing without the fluff layer.
TEST_F(ModuleBottomOutputSetup, TimeSerieColumns) {
    const std::string location =
        "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 3\nLOCALIZATION_K : 2\n<EndTimeSerie>\n";
    const std::string properties =
        Block("NAME : salinity\nTIME_SERIE : 1\nMASS_LIMITATION : 0\n") +
        Block("NAME : particulate organic nitrogen\nTIME_SERIE : 1\nSINKS_SOURCES : MINERALIZATION\n") +
        Block("NAME : ammonia\nTIME_SERIE : 1\nSINKS_SOURCES : BENTHIC\n");
    WriteFile("benthic.dat", "NITROGEN : 1\n");
    const std::string benthic = "BENTHIC_MODEL : benthic.dat\n";
    // MASS_LIMITATION : 0 is needed here: without a fluff layer a property with a mass would stop
    // the construction, and there would be no instance to look at.
    MB::BottomObject& off = Build(std::string(kRugosity) + location + Block("NAME : ammonia\nTIME_SERIE : 1\nMASS_LIMITATION : 0\n"));
    EXPECT_EQ(off.ObjTimeSerie, nullptr);
    Kill(Bottom);
    MB::BottomObject& b = Build(kFluf + benthic + location + properties);
    ASSERT_NE(b.ObjTimeSerie, nullptr);
    // Salinity has TIME_SERIE but no mass and adds nothing, so the 6 columns are the names
    // searched for below.
    EXPECT_EQ(b.ObjTimeSerie->NumberOfProperties, 6);
    std::string header;
    // The file is found by its extension alone. If there were several, the last one visited would
    // be used; the data defines a single location.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.path().extension() == ".srb") header = ReadFile(entry.path());
    // Each search starts where the previous name was found, so a column that stands too early
    // counts as missing: the loop checks the order as well as the presence. Blanks in a name
    // appear as underscores in the header.
    std::size_t at = 0;
    for (const char* column : {"ShearStress", "particulate_organic_", "Erosion", "Deposition", "Mineralized",
                               "ammonia"}) {
        const std::size_t found = header.find(column, at);
        ASSERT_NE(found, std::string::npos) << column;
        at = found;
    }
}

}  // namespace
