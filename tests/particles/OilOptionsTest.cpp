// The oil block: defaults, words, derived start values and every failing
// keyword with its text and report type.
#include "OilFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The fixture builds a slick from keyword text, and each test checks either the fields the new
// slick holds or the report that stops its construction. No active or internal step is run, so the
// values seen are what construction alone leaves behind. Most texts are a shared base plus a few
// lines, and a line meant to win over the base has to stand ahead of it. Options of a process that
// is switched off are expected to keep the null markers, which tells an option that was not read
// from one read as zero.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleOilOptions = OilTest;

TEST_F(ModuleOilOptions, DefaultsAndStartValuesOfANewSlick) {
    // The counts are taken before the start, because the loop below asks for exactly one more user
    // on each entry. An object taken twice or not at all would show up under its index.
    const std::vector<int> before = Users();
    OL::OilHandle h = Start(kOilBase);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Header.Users, 1);
    int ready = 0;
    OL::Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(Users()[n], before[n] + 1) << n;

    // Keywords of the oil block only: the origin's API 99 is not read.
    EXPECT_EQ(h->API, 30.0f);
    EXPECT_EQ(h->DTOilInternalProcesses, DT);
    EXPECT_FALSE(h->OilBeaching);
    EXPECT_EQ(h->OilType, OL::Crude);
    EXPECT_FALSE(h->OilEvaporation);
    // Evaporation is off, so its method stays at the null marker instead of a default. Spreading
    // is on without a keyword, which is why its method and coefficient do have values below.
    EXPECT_EQ(h->EvaporationMethod, NullInt);
    EXPECT_FALSE(h->OilDispersion);
    EXPECT_FALSE(h->OilEmulsification);
    EXPECT_EQ(h->MaxVWaterContent, NullReal);
    EXPECT_TRUE(h->OilSpreading);
    EXPECT_EQ(h->SpreadingMethod, OL::ThicknessGradient);
    EXPECT_EQ(h->UserCoefVelMancha, 10.0f);
    EXPECT_EQ(h->OWInterfacialTension, NullReal);
    EXPECT_FALSE(h->OilMecCleanup);
    EXPECT_EQ(h->VEmulsionRecoveryRate, NullReal);
    EXPECT_EQ(h->Solubility, 0.03f);
    EXPECT_TRUE(h->FirstInternalStep);
    EXPECT_TRUE(h->FirstActiveStep);
    for (float v : {h->MEvaporated, h->VEvaporated, h->FMEvaporated, h->MDispersed, h->FMDispersed, h->MSedimented,
                    h->MDissolved, h->MChemDisp, h->MOilRecovered, h->MWaterContent, h->VWaterContent,
                    h->TimeEvaporation})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(h->FayVelocityState, 0.0f);
    EXPECT_EQ(h->NbrPC, NullInt);
    // Both due times equal the start of the run, so the first active and the first internal call
    // at that time are due at once.
    EXPECT_EQ(h->NextInternalComputeTime, Begin);
    EXPECT_EQ(h->NextActiveComputeTime, Begin);
    EXPECT_EQ(h->CurrentTime, Begin);
    EXPECT_FALSE(h->TimeSerieOn);
    // The name has a fixed width of 128 characters: five asterisks followed by 123 blanks.
    EXPECT_EQ(h->TimeSerieFile, "*****" + std::string(123, ' '));
    // Size reaches one cell beyond the work cells on each side, 0 to 4 around 1 to 3, and there is
    // a single layer. The two corners read below show that the velocity arrays cover the outer
    // ring and start as null.
    EXPECT_EQ(h->Size, (Size2D{0, 4, 0, 4}));
    EXPECT_EQ(h->WorkSize, (Size3D{1, 3, 1, 3, 1, 1}));
    EXPECT_EQ(h->SpreadingVelocityX(0, 0), NullReal);
    EXPECT_EQ(h->SpreadingVelocityY(4, 4), NullReal);
    EXPECT_EQ(h->ObjEnterData, nullptr);
}

TEST_F(ModuleOilOptions, ReadsTheWholeFileWithoutASearchType) {
    // The blanks around the word must be dropped before it is compared. Letter case does count:
    // "refined" is refused with ERR05 further down.
    OL::OilHandle h = StartFromFile(kOilBase + "OILTYPE :   Refined  \nOIL_BEACHING : 1\n");
    EXPECT_EQ(h->OilType, OL::Refined);
    EXPECT_TRUE(h->OilBeaching);
}

TEST_F(ModuleOilOptions, InternalStepIsAWholeMultipleOfTheParticleStep) {
    // With a particle step of 60 s, 60 is one step and 180 is three.
    for (const char* value : {"60", "180"}) {
        OL::OilHandle h = Start(kOilBase + "DT_OIL_INTPROCESSES : " + value + "\n");
        EXPECT_EQ(h->DTOilInternalProcesses, std::stof(value));
    }
    // 90 is one and a half steps, and 30 is a whole fraction of the step but not a multiple, so
    // both are refused.
    for (const char* value : {"90", "30"}) {
        SCOPED_TRACE(value);
        EXPECT_OIL_REPORT(Start(kOilBase + "DT_OIL_INTPROCESSES : " + value + "\n"), "KEYWORD",
                          "Subroutine OilOptions; Module ModuleOil. ERR02");
    }
}

TEST_F(ModuleOilOptions, TerminalThicknessFollowsTheAPIGravity) {
    // From 17.5 to 45, both included, the thickness follows a straight line; below it is 1e-4 and
    // above it is 1e-5. At 17.5 the line gives 9.99977e-5, not 1e-4, so moving that end to the
    // constant branch would fail the comparison.
    const struct {
        float API, Thickness;
    } cases[] = {{10.0f, 1e-4f},
                 {17.5f, 1.5727e-4f - 3.2727e-6f * 17.5f},
                 {30.0f, 1.5727e-4f - 3.2727e-6f * 30.0f},
                 {45.0f, 1.5727e-4f - 3.2727e-6f * 45.0f},
                 {46.0f, 1e-5f}};
    for (const auto& c : cases) {
        // The text stands alone, without the shared base, so the API under test is the one that is
        // read.
        OL::OilHandle h = Start("API : " + std::to_string(c.API) + "\nPOURPOINT : 0\n");
        EXPECT_FLOAT_EQ(h->MinThickness, c.Thickness) << c.API;
    }
    // The figures the ends are rounded to.
    EXPECT_NEAR(1.5727e-4 - 3.2727e-6 * 17.5, 9.99977e-5, 1e-10);
    EXPECT_NEAR(1.5727e-4 - 3.2727e-6 * 30.0, 5.9089e-5, 1e-10);
    EXPECT_NEAR(1.5727e-4 - 3.2727e-6 * 45.0, 9.9985e-6, 1e-10);
}

TEST_F(ModuleOilOptions, EvaporativeExposureBoilingPointsAndTheRefinedOilLines) {
    const std::string exposure = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : EvaporativeExposure\n";
    OL::OilHandle crude = Start(kOilBase + exposure);
    // For an API of 30 the crude formula gives 532.98 - 93.885 = 439.095, and the gradient is
    // 1356.7 - 841.32 = 515.38. The refined formula below gives 514.686 for the same API.
    EXPECT_FLOAT_EQ(crude->IBP, 532.98f - 3.1295f * 30.0f);
    EXPECT_FLOAT_EQ(crude->BPGradient, 1356.7f - 247.36f * std::log(30.0f));
    EXPECT_EQ(Output().Out().find("Refined"), std::string::npos);

    // Cleared so that the exact comparison below sees the lines of the refined start alone.
    Output().Clear();
    OL::OilHandle refined = Start(kOilBase + exposure + "OILTYPE : Refined\n");
    EXPECT_FLOAT_EQ(refined->IBP, 654.45f - 4.6588f * 30.0f);
    EXPECT_EQ(Output().Out(), " Refined Oil + Evaporative Exposure Method : \n"
                              " Rough aproximation in evaporation process\n"
                              " (Refined products usually don`t demonstrate linear distilattion curves)\n");

    Output().Clear();
    OL::OilHandle components =
        Start(kOilBase + "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nOILTYPE : Refined\n");
    // IBP is worked out for the exposure method only and stays null here. The notice about refined
    // oil is still printed, with the name of this method in its heading.
    EXPECT_EQ(components->IBP, NullReal);
    EXPECT_EQ(Output().OutLines().at(0), " Refined Oil + PseudoComponents Method : ");
    EXPECT_EQ(Output().OutLines().size(), 3u);
}

TEST_F(ModuleOilOptions, MaximumWaterContentByOilType) {
    // The default depends on the oil type, 70 for crude and 0 for refined. The row with an
    // explicit 0 on crude guards against taking zero for a missing keyword and putting 70 in its
    // place.
    const struct {
        std::string Body;
        float Max;
    } cases[] = {{"", 70.0f}, {"OILTYPE : Refined\n", 0.0f}, {"MAXVWATERCONTENT : 0\n", 0.0f},
                 {"MAXVWATERCONTENT : 55\n", 55.0f}};
    for (const auto& c : cases) {
        OL::OilHandle h = Start(kOilBase + "OIL_EMULSIFICATION : 1\n" + c.Body);
        EXPECT_EQ(h->MaxVWaterContent, c.Max) << c.Body;
        EXPECT_EQ(h->EmulsificationMethod, OL::Rasmussen);
        EXPECT_EQ(h->CEmuls, 0.0f);
    }
}

TEST_F(ModuleOilOptions, RecoveryRateFromARateOrAnAmountOverTheWindow) {
    // A rate of 3600 is divided by 1000 and by 3600 s, which gives 1e-3. An amount is divided by
    // 1000 and by the length of the window: 3.6 over one hour is 1e-3 again, and over two hours,
    // 7200 s, it is 5e-4.
    const struct {
        std::string Body;
        float Rate;
    } cases[] = {
        {"RECOVERY_DATAFORM : Rate\n", 1e-3f},
        {"RECOVERY_DATAFORM : Amount\nSTART_MEC_CLEANUP : 2005 3 1 1 0 0\nEND_MEC_CLEANUP : 2005 3 1 2 0 0\n", 1e-3f},
        {"RECOVERY_DATAFORM : Amount\nSTART_MEC_CLEANUP : 2005 3 1 1 0 0\nEND_MEC_CLEANUP : 2005 3 1 3 0 0\n", 5e-4f},
    };
    for (const auto& c : cases) {
        OL::OilHandle h = Start(kOilBase + "OIL_MEC_CLEANUP : 1\nRECOVERY : 3600\n" + c.Body);
        EXPECT_FLOAT_EQ(h->VEmulsionRecoveryRate, c.Rate) << c.Body;
    }
    // The windows default to the run.
    OL::OilHandle h = Start(kOilBase + "OIL_MEC_CLEANUP : 1\nRECOVERY : 1\nRECOVERY_DATAFORM : Rate\n"
                                       "OIL_CHEM_DISPERSION : 1\nP_AREA_SPRAYED : 50\nEFFICIENCY : 20\n");
    EXPECT_EQ(h->StartMecCleanup, Begin);
    EXPECT_EQ(h->EndChemDispersion, ModuleTime::TimePlusSeconds(Begin, 86400.0f));
    EXPECT_EQ(h->PAreaSprayed, 50.0f);
}

TEST_F(ModuleOilOptions, WordsAndTheSwitchesTheyCallFor) {
    OL::OilHandle h = Start(kOilBase +
                            "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD :  Fingas \nFINGAS_EVAP_EQTYPE : SquareRoot\n"
                            "PERC_MASSDIST180 : 12\nOIL_DISPERSION : 1\nDISPERSIONMETHOD : Mackay\n"
                            "OWINTERFACIALTENSION : 25\nOIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Mackay\n"
                            "SPREADINGMETHOD : Fay\nUSERCOEFVELMANCHA : 3\n");
    EXPECT_EQ(h->EvaporationMethod, OL::Fingas);
    EXPECT_EQ(h->FingasEvapEqType, OL::SquareRoot);
    // Without the switch for empirical data the equation uses the distilled percentage, so the two
    // constants are not read and the first one is checked to be null.
    EXPECT_FALSE(h->FingasEvapEmpData);
    EXPECT_EQ(h->PercMassDist180, 12.0f);
    EXPECT_EQ(h->FingasEvapConst1, NullReal);
    EXPECT_EQ(h->DispersionMethod, OL::Mackay);
    EXPECT_EQ(h->OWInterfacialTension, 25.0f);
    EXPECT_EQ(h->EmulsificationMethod, OL::Mackay);
    // No parameter is given, so this is the default that comes with the Mackay method. The
    // asphaltene content does not belong to that method and stays null.
    EXPECT_EQ(h->EmulsParameterValue, 1.6e-6f);
    EXPECT_EQ(h->AsphalteneContent, NullReal);
    EXPECT_EQ(h->SpreadingMethod, OL::Fay);
    EXPECT_EQ(h->UserCoefVelMancha, NullReal);  // thickness gradient only

    OL::OilHandle curve = Start(kOilBase + "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\n"
                                           "NBRDISTCUTS : 3\nCPDISTEXP : 10 40 70\nTDISTEXP : 100 200 300\n"
                                           "OIL_SPREADING : 0\nSPREADINGMETHOD : Fay\n");
    // Construction keeps the curve as written, in percent and degrees Celsius. It is turned into
    // fractions and kelvin later, when the slick is stepped.
    EXPECT_EQ(curve->CPDistExp, (std::vector<float>{10, 40, 70}));
    EXPECT_EQ(curve->TDistExp, (std::vector<float>{100, 200, 300}));
    EXPECT_FALSE(curve->OilSpreading);
    // The word Fay is valid, but with spreading off the method keyword is not read.
    EXPECT_EQ(curve->SpreadingMethod, NullInt);
}

TEST_F(ModuleOilOptions, EveryFailingKeywordStopsWithItsText) {
    // On its own this prefix already fails with ERR09, because the equation type is missing. The
    // rows that expect ERR26 after it therefore also fix the order: the constants and the
    // percentage are read before the equation type is looked at.
    const std::string fingas = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : Fingas\n";
    // Three cuts are announced, so a row must supply a full curve to get as far as ERR51. That
    // stop covers percentages that do not rise strictly, as in 10 10 50 or 30 40 20, and a missing
    // percentage line.
    const std::string components = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nNBRDISTCUTS : 3\n";
    const std::vector<int> before = Users();
    // (A logical switch reads any text; its read stops are not reached by a file.)
    const struct {
        std::string Body;  // before the base keywords, so that it is found first
        // Text that cannot be read, or a word that is not known, is a KEYWORD report. A cut count
        // of -1 does read as a number and is refused afterwards as INTERNAL.
        const char* Type;
        // A code is not unique to a keyword: ERR21 and ERR26 each serve several. The traced body
        // is what tells the failing row.
        std::string Code;
    } cases[] = {
        {"DT_OIL_INTPROCESSES : x\n", "KEYWORD", "ERR01"},
        {"OILTYPE : refined\n", "KEYWORD", "ERR05"},
        {"OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : fingas\n", "KEYWORD", "ERR08"},
        {"OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nNBRDISTCUTS : x\n", "KEYWORD", "ERR26"},
        {"OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nNBRDISTCUTS : -1\n", "INTERNAL", "ERR27"},
        {components + "CPDISTEXP : 10 10 50\nTDISTEXP : 100 200 300\n", "KEYWORD", "ERR51"},
        {components + "CPDISTEXP : 30 40 20\nTDISTEXP : 100 200 300\n", "KEYWORD", "ERR51"},
        {components + "TDISTEXP : 100 200 300\n", "KEYWORD", "ERR51"},
        {fingas + "FINGAS_EVAP_EMP_DATA : 1\nFINGAS_EVAP_CONST1 : x\n", "KEYWORD", "ERR26"},
        {fingas + "FINGAS_EVAP_EMP_DATA : 1\nFINGAS_EVAP_CONST2 : x\n", "KEYWORD", "ERR26"},
        {fingas + "PERC_MASSDIST180 : x\n", "KEYWORD", "ERR26"},
        {fingas, "KEYWORD", "ERR09"},
        {fingas + "FINGAS_EVAP_EQTYPE : Linear\n", "KEYWORD", "ERR09"},
        {"OIL_DISPERSION : 1\nDISPERSIONMETHOD : mackay\n", "KEYWORD", "ERR11"},
        {"OIL_DISPERSION : 1\nDISPERSIONMETHOD : Mackay\nOWINTERFACIALTENSION : x\n", "KEYWORD", "ERR25"},
        {"POURPOINT : x\n", "KEYWORD", "ERR17"},
        {"OIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Fingas\n", "KEYWORD", "ERR14"},
        {"OIL_EMULSIFICATION : 1\nCEMULS : x\n", "KEYWORD", "ERR18"},
        {"OIL_EMULSIFICATION : 1\nMAXVWATERCONTENT : x\n", "KEYWORD", "ERR19"},
        {"OIL_EMULSIFICATION : 1\nASPHALTENECONTENT : x\n", "KEYWORD", "ERR20"},
        {"OIL_EMULSIFICATION : 1\nWAXCONTENT : x\n", "KEYWORD", "ERR21"},
        {"OIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Mackay\nEmulsParameter : x\n", "KEYWORD", "ERR21"},
        {"TEMPVISCREF : x\n", "KEYWORD", "ERR22"},
        {"VISCREF : x\n", "KEYWORD", "ERR23"},
        {"VISCCINREF : x\n", "KEYWORD", "ERR24"},
        {"SPREADINGMETHOD : fay\n", "KEYWORD", "ERR40"},
        {"USERCOEFVELMANCHA : x\n", "KEYWORD", "ERR42"},
        {"OIL_CHEM_DISPERSION : 1\nSTART_CHEM_DISPERSION : x\n", "KEYWORD", "ERR43a"},
        {"OIL_CHEM_DISPERSION : 1\nEND_CHEM_DISPERSION : x\n", "KEYWORD", "ERR43b"},
        {"OIL_CHEM_DISPERSION : 1\nP_AREA_SPRAYED : x\n", "KEYWORD", "ERR44"},
        {"OIL_CHEM_DISPERSION : 1\nEFFICIENCY : x\n", "KEYWORD", "ERR45"},
        {"OIL_MEC_CLEANUP : 1\nSTART_MEC_CLEANUP : x\n", "KEYWORD", "ERR46a"},
        {"OIL_MEC_CLEANUP : 1\nEND_MEC_CLEANUP : x\n", "KEYWORD", "ERR46b"},
        {"OIL_MEC_CLEANUP : 1\nRECOVERY : x\n", "KEYWORD", "ERR47"},
        {"OIL_MEC_CLEANUP : 1\nRECOVERY_DATAFORM : Litres\n", "KEYWORD", "ERR49"},
        {"OIL_MEC_CLEANUP : 1\n", "KEYWORD", "ERR50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_OIL_REPORT(Start(c.Body + kOilBase), c.Type, "Subroutine OilOptions; Module ModuleOil. " + c.Code);
    }
    // This case is kept out of the table because the API is read by a separate routine, whose name
    // and own numbering appear in the report.
    EXPECT_OIL_REPORT(Start("API : x\n" + kOilBase), "KEYWORD", "Subroutine OilOptionsAPI; Module ModuleOil. ERR01");
    // Nothing of a refused construction stays held.
    EXPECT_EQ(Users(), before);
}

TEST_F(ModuleOilOptions, DistillationCurvesOfTheWrongLength) {
    const std::string components = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nNBRDISTCUTS : 3\n";
    // Each curve fails in two ways, by its number of values and by a value that cannot be read,
    // with a stop for each. Two percentages for three cuts print a count of 2, while four
    // temperatures for three cuts print 3.
    const struct {
        std::string Body;
        std::string Stop;
        std::string Label;  // of the count line, when there is one
        int Read;
    } cases[] = {
        {"CPDISTEXP : 10 20\nTDISTEXP : 1 2 3\n", "ERR29.", "   CPDistExpData =", 2},
        {"CPDISTEXP : 10 x 30\nTDISTEXP : 1 2 3\n", "ERR30.", "", 0},
        {"CPDISTEXP : 10 20 30\nTDISTEXP : 1 2 3 4\n", "ERR31.", "    TDistExpData =", 3},
        {"CPDISTEXP : 10 20 30\nTDISTEXP : 1 x 3\n", "ERR32.", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        Output().Clear();
        EXPECT_STOP(Start(kOilBase + components + c.Body), "Subroutine OilOptions; Module ModuleOil. " + c.Stop);
        // Rows with an unreadable value have no label, so the check of the printed lines is left
        // out for them.
        if (c.Label.empty()) continue;
        const std::vector<std::string> lines = Output().OutLines();
        const auto at = std::find(lines.begin(), lines.end(), " Error calling GetData.  ");
        ASSERT_NE(at, lines.end());
        // The checks below index up to three lines past the heading, so the output must hold at
        // least four lines from there on.
        ASSERT_GE(lines.end() - at, 4);
        EXPECT_EQ(*(at - 1), "");
        EXPECT_EQ(*(at + 1), " Number of distillation cuts is incorrect:");
        EXPECT_EQ(at[2].rfind("     NbrDistCuts  =", 0), 0u) << at[2];
        // The prefix matched above is 19 characters long, so the number starts at column 19; stoi
        // skips the blanks before it.
        EXPECT_EQ(std::stoi(at[2].substr(19)), 3);
        EXPECT_EQ(at[3].rfind(" " + c.Label, 0), 0u) << at[3];
        // The added 1 is the leading blank of the printed line, which Label does not include.
        EXPECT_EQ(std::stoi(at[3].substr(c.Label.size() + 1)), c.Read);
    }
}

TEST_F(ModuleOilOptions, AContinuedSlickReadsNoOptions) {
    // The second argument marks the slick as continued. The base text is present, yet the API
    // stays null and even the default solubility of 0.03 is not set, so neither keywords nor
    // defaults are applied.
    OL::OilHandle h = Start("OIL_EVAPORATION : x\n" + kOilBase, true);
    EXPECT_EQ(h->API, NullReal);
    EXPECT_FALSE(h->OilEvaporation);
    // Cleared, unlike in a new slick, so that the work of a first internal step is not done again
    // on a slick that already has a past.
    EXPECT_FALSE(h->FirstInternalStep);
    EXPECT_EQ(h->Solubility, NullReal);
    EXPECT_EQ(h->NextInternalComputeTime, Begin);
}

}  // namespace
