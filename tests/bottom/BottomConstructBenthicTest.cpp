// The benthic model of a bottom instance: its file, producers, parameters,
// variable numbers, affected water properties and work fields, and the
// benthic rates checked against them.
#include "BottomConstructFixture.h"

#include "foundation/Text.h"

#include <algorithm>

// Checks what constructing a bottom instance makes of its benthic model file and of the benthic
// blocks in the bottom data file. Each test composes both files from the small text builders,
// writes them, constructs the instance and then reads the BenthicModel record and the rate list
// directly. Refused input is checked through the stop text, the lines put out before it and a
// handle that stays null. The model file has to be written before the construction, which reads
// it.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The lines before the names accepted, which a refused property name lists
// after the module's own lines.
std::vector<std::string> BeforeNamesAccepted(std::vector<std::string> lines) {
    // Without the heading, find returns end and the erased range is empty, so the lines come back
    // unchanged and the function can be applied to every case.
    lines.erase(std::find(lines.begin(), lines.end(), " The property names accepted:"), lines.end());
    return lines;
}
// A refused name's own lines are followed by the names accepted.
bool ListsNamesAccepted(const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), " The property names accepted:") != lines.end();
}

// The least data that switches the benthic model on. The file named here has to match the one the
// fixture class writes. kRugosity is a compile-time constant, so it is ready when this string is
// initialised.
const std::string kBenthicData = std::string(kRugosity) + "FLUFLAYER : 1\nBENTHIC_MODEL : benthic.dat\n";

// The body has to end with a newline, or the end tag would run on from its last keyword line.
std::string Property(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }
std::string Benthic(const std::string& name) { return Property("NAME : " + name + "\nSINKS_SOURCES : BENTHIC\n"); }
std::string Rate(const std::string& body) { return "<beginbenthicrate>\n" + body + "<endbenthicrate>\n"; }

class ModuleBottomBenthic : public BottomConstructTest {
protected:
    // For input that must be accepted: Build expects a status of 0 and dereferences the handle.
    MB::BottomObject& BuildModel(const std::string& model, const std::string& data) {
        WriteFile("benthic.dat", model);
        return Build(kBenthicData + data);
    }
    // Hands back the status without checking it, so that a construction expected to stop can be
    // wrapped in the stop and report macros.
    int ConstructModel(const std::string& model, const std::string& data) {
        WriteFile("benthic.dat", model);
        return Construct(Bottom, kBenthicData + data);
    }
};

// Macroalgae with nitrogen and phosphorus: nine variables in their order, a
// 1 x 9 matrix, the parameters at their defaults and the file closed.
TEST_F(ModuleBottomBenthic, MacroAlgaeWithBothNutrients) {
    MB::BottomObject& b = BuildModel("MACROALGAE : 1\nNITROGEN : 1\nPHOSPHOR : 1\nMATMAX : 28\n", Benthic("macroalgae"));
    const MB::BenthicModelRecord& m = b.BenthicModel;
    EXPECT_EQ(m.ProducersNumber, 1);
    // Numbers run on without gaps: one producer, four nitrogen variables, three phosphorus
    // variables, then oxygen, so 1 + 4 + 3 + 1 = 9. Oxygen is numbered even though the model file
    // leaves OXYGEN out.
    const std::vector<int> numbers = {m.MacroAlgaeIndex, m.AmmoniaIndex, m.NitrateIndex, m.DONnrIndex, m.PONIndex,
                                      m.IPIndex,         m.DOPnrIndex,   m.POPIndex,     m.OxygenIndex};
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m.MicrophytobenthosIndex, NullInt);
    EXPECT_EQ(m.VariablesLB, 1);
    EXPECT_EQ(m.VariablesUB, 9);
    // Rows are the producers and columns the numbered variables, both counted from 1.
    EXPECT_EQ(m.RateMatrix.GetBounds(), (Bounds<2>{{1, 1}, {1, 9}}));
    EXPECT_EQ(m.RateMatrix(1, 9), NullReal);
    EXPECT_EQ(m.MacroAlgaeLayer(3, 3), MB::NullBound);
    EXPECT_EQ(m.MacroAlgaeLight(3, 3), NullReal);
    EXPECT_EQ(m.MAGROWTHMAX, 0.4f);
    // The only parameter the model file sets; the others checked here take their defaults.
    EXPECT_EQ(m.MATMAX, 28.0f);
    EXPECT_EQ(m.MAABSAREA, 54.1f);
    EXPECT_EQ(m.MANSATCONS, 0.065f);
    EXPECT_EQ(m.MARATIOPC, 0.005f);
    EXPECT_EQ(m.PHOTOSOC, NullReal);  // oxygen off
    EXPECT_EQ(Trim(m.FileName), "benthic.dat");
    EXPECT_EQ(b.ObjEnterData2, nullptr);
    // The affected records: identity for the numbered ones, fields for the
    // groups switched on.
    ASSERT_TRUE(b.DONnrProp && b.OxygenProp && b.POPProp);
    EXPECT_EQ(Trim(b.DONnrProp->Name), "dissolved non-refractory organic nitrogen");
    // The identity number of the property is not its variable number: this one has identity 11 but
    // column 4 of the matrix.
    EXPECT_EQ(b.DONnrProp->IDNumber, 11);
    EXPECT_EQ(b.POPProp->IDNumber, 5);
    EXPECT_EQ(b.POPProp->Field(3, 3, b.Size.KUB), NullReal);
    EXPECT_EQ(b.OxygenProp->IDNumber, 16);
    // The oxygen record exists and carries its identity, but its field is allocated only with
    // OXYGEN on.
    EXPECT_FALSE(b.OxygenProp->Field.Allocated());
}

// Nitrogen only, with oxygen: the phosphorus group keeps its unset numbers
// and parameters, oxygen follows the nitrogen four.
TEST_F(ModuleBottomBenthic, NitrogenOnlyWithOxygen) {
    MB::BottomObject& b = BuildModel("MACROALGAE : 1\nNITROGEN : 1\nOXYGEN : 1\nBACTERIA : 1\n", Benthic("macroalgae"));
    const MB::BenthicModelRecord& m = b.BenthicModel;
    EXPECT_EQ(m.IPIndex, NullInt);
    EXPECT_EQ(m.POPIndex, NullInt);
    // With the phosphorus three left out, oxygen moves up: 1 producer + 4 nitrogen variables + 1 =
    // 6.
    EXPECT_EQ(m.OxygenIndex, 6);
    EXPECT_EQ(m.VariablesUB, 6);
    EXPECT_EQ(m.MAPSATCONS, NullReal);
    EXPECT_EQ(m.MARATIOPC, NullReal);
    EXPECT_EQ(m.MARATIONC, 0.064f);
    // The expected ratios are rounded decimals, so they are compared within a few units in the
    // last place instead of exactly. PHOSOPRAT has its value here although the phosphorus group is
    // off.
    EXPECT_FLOAT_EQ(m.PHOTOSOC, 2.6666667f);
    EXPECT_FLOAT_EQ(m.NITONRAT, 3.4285714f);
    EXPECT_FLOAT_EQ(m.PHOSOPRAT, 2.0645161f);
    EXPECT_TRUE(m.Bacteria);
    EXPECT_TRUE(b.OxygenProp->Field.Allocated());
    // The record of a group switched off can still be reached; only its field is missing.
    EXPECT_FALSE(b.IPProp->Field.Allocated());
    EXPECT_TRUE(b.NitrateProp->Field.Allocated());
}

// The producers' numbers: microphytobenthos alone is 1, after macroalgae 2;
// a benthic property of another name makes no producer, whatever MACROALGAE says.
TEST_F(ModuleBottomBenthic, Producers) {
    {
        MB::BottomObject& b = BuildModel("MICROPHYTOBENTHOS : 1\nPHOSPHOR : 1\n", Benthic("microphytobenthos"));
        EXPECT_EQ(b.BenthicModel.MicrophytobenthosIndex, 1);
        // The nutrient numbers start right after the last producer, here 1 + 1 = 2.
        EXPECT_EQ(b.BenthicModel.IPIndex, 2);
        EXPECT_EQ(b.BenthicModel.MAGROWTHMAX, NullReal);
        // The next build uses the same handle, so this instance has to go first. The last one is
        // left to TearDown.
        Kill(Bottom);
    }
    {
        // The data file lists microphytobenthos first, yet macroalgae gets number 1: the numbering
        // does not follow the order of the property blocks.
        MB::BottomObject& b = BuildModel("MACROALGAE : 1\nMICROPHYTOBENTHOS : 1\nPHOSPHOR : 1\n",
                                         Benthic("microphytobenthos") + Benthic("macroalgae"));
        EXPECT_EQ(b.BenthicModel.MacroAlgaeIndex, 1);
        EXPECT_EQ(b.BenthicModel.MicrophytobenthosIndex, 2);
        // Two producers, three phosphorus variables and oxygen give 2 + 3 + 1 = 6 columns.
        EXPECT_EQ(b.BenthicModel.RateMatrix.GetBounds(), (Bounds<2>{{1, 1}, {2, 6}}));
        Kill(Bottom);
    }
    MB::BottomObject& b = BuildModel("MACROALGAE : 1\nNITROGEN : 1\n", Benthic("salinity"));
    EXPECT_TRUE(b.BenthicModelOn);
    EXPECT_EQ(b.BenthicModel.ProducersNumber, 0);
    EXPECT_EQ(b.BenthicModel.MacroAlgaeIndex, NullInt);
    EXPECT_EQ(b.BenthicModel.MAGROWTHMAX, NullReal);
    // No producers means a matrix of no rows, while the model itself still counts as on.
    EXPECT_EQ(b.BenthicModel.RateMatrix.GetBounds().Extent(0), 0);
}

TEST_F(ModuleBottomBenthic, SetUpStops) {
    const std::string algae = Benthic("macroalgae");
    // Model goes to the benthic file and Data is added to the bottom file; Lines are those put out
    // before the stop and Text is the stop message itself.
    const struct {
        std::string Model;
        std::string Data;
        std::vector<std::string> Lines;
        std::string Text;
    } cases[] = {
        {"MACROALGAE : 1\nNITROGEN : 1\n", algae, {}, "Benthic data file is missing - ConstructBenthicModel - Bottom - ERR01"},
        {"NITROGEN : 1\n", algae, {}, "Missing Keyword MACROALGAE - BenthicOptions - ModuleBottom - ERR02"},
        {"MACROALGAE : 1\nNITROGEN : 1\n", algae + Benthic("microphytobenthos"), {},
         "Missing Keyword MICROPHYTOBENTHOS - BenthicOptions - ModuleBottom - ERR04"},
        {"MACROALGAE : 1\n", algae, {" It is not possible to run benthic model whithout nutrients"},
         "BenthicOptions - ModuleBottom - ERR07"},
        {"MACROALGAE : 1\nNITROGEN : 1\n",
         Property("NAME : macroalgae\nSINKS_SOURCES : BENTHIC\nMASS_LIMITATION : 0\n"), {"", " macroalgae"},
         "Benthic property without MASS_LIMITATION - ConstructBenthicModel - Bottom - ERR08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The output is collected across constructions, so it is emptied to leave only the lines
        // of this case.
        Output().Clear();
        WriteFile("benthic.dat", c.Model);
        // This case drops the BENTHIC_MODEL keyword but still writes the model file, so the stop
        // comes from the missing keyword and not from a file that cannot be found.
        const std::string data = c.Text.starts_with("Benthic data file is missing")
                                     ? std::string(kRugosity) + "FLUFLAYER : 1\n" + c.Data
                                     : kBenthicData + c.Data;
        EXPECT_STOP(Construct(Bottom, data), c.Text);
        EXPECT_EQ(Output().OutLines(), c.Lines);
        // A refused construction leaves the handle null, which lets the next case construct into
        // it again.
        EXPECT_EQ(Bottom, nullptr);
    }
    // A parameter that does not read is reported.
    EXPECT_FATAL_REPORT(ConstructModel("MACROALGAE : 1\nNITROGEN : 1\nMAABSAREA : wide\n", algae),
                        "ReadBenthicModelParameters - ModuleBottom - ERR12");
    // Another benthic name without a mass is never read by the step.
    WriteFile("benthic.dat", "NITROGEN : 1\n");
    // The model file also lacks MACROALGAE, which stops the construction only when a macroalgae
    // property is present.
    EXPECT_EQ(Construct(Bottom, kBenthicData + Property("NAME : salinity\nSINKS_SOURCES : BENTHIC\nMASS_LIMITATION : 0\n")), 0);
}

// ---------------------------------------------------------------------------
// Benthic rates.

const std::string kModel = "MACROALGAE : 1\nNITROGEN : 1\n";

TEST_F(ModuleBottomBenthic, RateList) {
    MB::BottomObject& b =
        BuildModel(kModel, Benthic("macroalgae") +
                               Rate("FIRSTPROP : macroalgae\nSECONDPROP : ammonia\nNAME : uptake\n") +
                               Rate("FIRSTPROP : macroalgae\nSECONDPROP : grossprod\n") +
                               // No matrix index: left to the step, which stops on it.
                               Rate("FIRSTPROP : macroalgae\nSECONDPROP : salinity\n"));
    // Asserted, because the lines below follow the list pointers and need the rates to be there.
    ASSERT_EQ(b.BenthicRatesNumber, 3);
    MB::BenthicRate& uptake = *b.FirstBenthicRate;
    MB::BenthicRate& gross = *uptake.Next;
    EXPECT_EQ(gross.Prev, &uptake);
    // Rates are numbered from 1 in the order of their blocks, and the list is linked both ways.
    EXPECT_EQ(b.LastBenthicRate->ID.IDNumber, 3);
    EXPECT_EQ(uptake.ID.IDNumber, 1);
    EXPECT_EQ(Trim(uptake.ID.Name), "uptake");
    EXPECT_EQ(Trim(gross.ID.Name), "No BenthicRateName was given");
    EXPECT_EQ(Trim(gross.ID.Description), "No description was given.");
    EXPECT_EQ(uptake.FirstProp.IDNumber, 28);
    EXPECT_EQ(gross.SecondProp.IDNumber, 50);
    EXPECT_EQ(uptake.Field(3, 3), NullReal);
    // No mineral rate block was given, so that count keeps its unset value instead of becoming 0.
    EXPECT_EQ(b.MineralRatesNumber, MB::NullBound);
}

TEST_F(ModuleBottomBenthic, RateStops) {
    // The nitrogen property is present but mineralizing, not benthic, so a rate that names it
    // first passes the lookup and stops on the benthic check.
    const std::string properties = Benthic("macroalgae") +
                                   Property("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n");
    // Most cases get one check further than the one before. Microphytobenthos is a known name
    // without a property block, hence not found as first property; as second property it passes
    // the name check but has no number inside the matrix. "Ammonia" is refused where "ammonia" is
    // accepted, so names are matched by case.
    const struct {
        std::string Rate;
        std::vector<std::string> Lines;
        std::string Text;
    } cases[] = {
        {"SECONDPROP : ammonia\n", {}, "Subroutine Construct_BenthicRateID; Module ModuleBottom. ERR02."},
        {"FIRSTPROP : algae\nSECONDPROP : ammonia\n", {"", " The first property name is not recognised by the model."},
         "Subroutine Construct_BenthicRateID; Module ModuleBottom. ERR03."},
        {"FIRSTPROP : microphytobenthos\nSECONDPROP : ammonia\n", {},
         "Error - Property not found - Construct_BenthicRateID - ModuleBottom ERR04"},
        {"FIRSTPROP : particulate organic nitrogen\nSECONDPROP : ammonia\n",
         {" first property of benthic rate must be benthic property"}, "Error - Construct_BenthicRateID - ModuleBottom ERR05"},
        {"FIRSTPROP : macroalgae\n", {}, "Subroutine Construct_BenthicRateID; Module ModuleBottom. ERR07."},
        {"FIRSTPROP : macroalgae\nSECONDPROP : Ammonia\n", {"", " The Second property name is not recognised by the model."},
         "Subroutine Construct_BenthicRateID; Module ModuleBottom. ERR08."},
        // Outside the matrix: a group switched off, a producer that is not there.
        {"FIRSTPROP : macroalgae\nSECONDPROP : inorganic phosphorus\nNAME : P\n",
         {"", " Please review properties involved in P Rate in Bottom data file"},
         "Error - Construct_BenthicRateID - ModuleBottom ERR11"},
        {"FIRSTPROP : macroalgae\nSECONDPROP : microphytobenthos\nNAME : M\n",
         {"", " Please review properties involved in M Rate in Bottom data file"},
         "Error - Construct_BenthicRateID - ModuleBottom ERR11"},
        {"FIRSTPROP : macroalgae\nSECONDPROP : ammonia\n", {" Error calling ExtractBlockFromBuffer. "},
         "Subroutine Construc_BenthicRateList; Module Bottom. ERR02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Output().Clear();
        // Picks the last case, whose block is left without its end tag. The first case also holds
        // ERR02 but ends with a full stop, so it does not match.
        const bool open = c.Text.ends_with("Bottom. ERR02");
        const std::string block = open ? "<beginbenthicrate>\n" + c.Rate : Rate(c.Rate);
        EXPECT_STOP(ConstructModel(kModel, properties + block), c.Text);
        std::vector<std::string> lines = c.Lines;
        if (open) lines.insert(lines.begin(), "");
        EXPECT_EQ(BeforeNamesAccepted(Output().OutLines()), lines);
        // Checked both ways: the accepted names must follow a refused name and must be absent
        // otherwise. The size test comes first because several cases expect no lines at all.
        EXPECT_EQ(ListsNamesAccepted(Output().OutLines()),
                  lines.size() > 1 && lines[1].ends_with("property name is not recognised by the model."));
        EXPECT_EQ(Bottom, nullptr);
    }
}

}  // namespace
