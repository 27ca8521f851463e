// The file names of an instance and the set-up of its box-flux output.
#include "SedimentPropertiesListFixture.h"

#include "foundation/EnterDataFileList.h"
#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace tidra::test::sediment {
// Runs the module against small input files written to the working directory and checks how an
// instance gets its file names, starts its box-flux output and opens its results file and time
// series. The keywords are read into the record first, and the routine under test then works from
// that record. The box module is a fake that logs its calls, while HDF and series files are really
// written and read back from disk. Refused set-ups are recognised by their stop text, and reader
// counts of zero show that borrowed grid data were given back.
inline namespace TIDRA_FILE_ID {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace BoxFake = ModuleBoxDif::fake;

class ModuleSedimentPropertiesFiles : public SedimentFixture {
protected:
    // The end time is set after the base set-up because the record must exist first. Built file
    // names carry this date, so the tests pass the same date to CreateName for the expected names.
    void SetUp() override {
        SedimentFixture::SetUp();
        Me().EndTime = Date(2003, 6, 2);
    }
};

TEST_F(ModuleSedimentPropertiesFiles, NamesFromTheListAndBuiltOnesWithTheirExtensions) {
    // The list has no SED_HDF or SED_FIN key, so the results and final names have to be built from
    // ROOT, the end date and the extensions bot and bof.
    WriteFile("nomfich.dat", "SED_DAT : sed.dat\nSED_INI : initial.hdf\nROOT : run\n");
    ReadSedimentPropertiesFilesName(Me());
    EXPECT_EQ(TrimRight(Me().DataFile), "sed.dat");
    EXPECT_EQ(TrimRight(Me().InitialFile), "initial.hdf");
    std::string results, final;
    ModuleEnterData::CreateName(results, 128, "run", "bot", Date(2003, 6, 2));
    ModuleEnterData::CreateName(final, 128, "run", "bof", Date(2003, 6, 2));
    // Compared without trimming, so the blank padding to 128 characters has to agree as well as
    // the name.
    EXPECT_EQ(Me().ResultsFile, results);
    EXPECT_EQ(Me().FinalFile, final);
    EXPECT_NE(TrimRight(Me().ResultsFile), TrimRight(Me().FinalFile));
    EXPECT_THAT(ReadFile(ModuleEnterData::MessageLogName()), Not(HasSubstr("SED_INI")));
}

TEST_F(ModuleSedimentPropertiesFiles, NoInitialFileIsOnlyLogged) {
    WriteFile("nomfich.dat", "SED_DAT : sed.dat\nSED_HDF : r.hdf\nSED_FIN : f.hdf\n");
    int stat = 0;
    ModuleEnterData::KillErrorFile(&stat);  // a log of this directory
    ReadSedimentPropertiesFilesName(Me());
    EXPECT_EQ(TrimRight(Me().ResultsFile), "r.hdf");
    EXPECT_EQ(TrimRight(Me().FinalFile), "f.hdf");
    // A missing initial file is no reason to stop: the notice goes to the message log and the
    // console stays silent about it.
    EXPECT_THAT(Output().Out(), Not(HasSubstr("SED_INI")));
    EXPECT_THAT(ReadFile(ModuleEnterData::MessageLogName()),
                HasSubstr("Keyword SED_INI not found - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. "
                          "ERR05."));
    ModuleEnterData::KillErrorFile(&stat);
}

TEST_F(ModuleSedimentPropertiesFiles, NoDataFileStopsBeforeTheOtherKeys) {
    // Without a root name the results key would stop in the list itself.
    WriteFile("nomfich.dat", "SED_INI : initial.hdf\n");
    EXPECT_FATAL_REPORT(ReadSedimentPropertiesFilesName(Me()),
                        "ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR01.");
    // SED_INI is in the list, yet its field is still blank, which proves that the data file key is
    // looked up first and stops the reading there.
    EXPECT_EQ(TrimRight(Me().InitialFile), "");
}

TEST_F(ModuleSedimentPropertiesFiles, NoFileListStopsAtTheDataFile) {
    // With no list at all the data file lookup is the first to fail, so the stop text is the same
    // as for a list without SED_DAT.
    std::filesystem::remove("nomfich.dat");
    EXPECT_FATAL_REPORT(ReadSedimentPropertiesFilesName(Me()),
                        "ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR01.");
}

// A console line with its runs of blanks made one and no blank at either end.
std::string Spaced(const std::string& line) {
    std::string out;
    // A blank is added only when the last character kept is not a blank, so "a   b " gives "a b".
    // The test for an empty string comes before back(), which is undefined on one.
    for (char ch : Trim(line))
        if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
    return out;
}

class ModuleSedimentPropertiesBoxFluxes : public SedimentListFixture {
protected:
    // Two properties, the first integrated per box, and the box keywords.
    void Read(const std::string& keywords, bool firstInBoxes = true, bool secondInBoxes = false) {
        // The blanks around oxygen are deliberate: the box names expected later are built from the
        // trimmed name. The general keywords go in front of the property blocks.
        ReadProperties(keywords + Property("  oxygen ", firstInBoxes ? "BOX_TIME_SERIE : 1\n" : "") +
                       Property("nitrate", secondInBoxes ? "BOX_TIME_SERIE : 1\n" : ""));
    }
    void ExpectNoBoxOutput() {
        EXPECT_FALSE(Me().BoxFluxesOn);
        EXPECT_EQ(Me().ObjBoxDif, nullptr);
        EXPECT_TRUE(BoxFake::Calls().empty());
        // The flux and mass arrays are to take no memory while box output is off.
        for (const auto* a : {&Me().BoxFluxX, &Me().BoxFluxY, &Me().BoxFluxZ, &Me().CellMass})
            EXPECT_FALSE(a->Allocated());
    }
};

TEST_F(ModuleSedimentPropertiesBoxFluxes, WithoutBoxFluxesNothingStartsWhateverThePropertiesAsk) {
    Read("");
    ASSERT_TRUE(Me().FirstProperty->BoxTimeSerie);
    // Without a BOXFLUXES keyword the routine has to switch the flag off itself, whatever value it
    // finds there.
    Me().BoxFluxesOn = true;  // as the property reading may leave it
    StartOutputBoxFluxes(Me());
    ExpectNoBoxOutput();
}

TEST_F(ModuleSedimentPropertiesBoxFluxes, StartsTheBoxInstanceWithTheNamesOfThePropertiesInBoxes) {
    WriteFile("boxes.dat", "boxes\n");
    Read("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\nBOX_SEDIMENTRATES : 1\n", true, true);
    StartOutputBoxFluxes(Me());
    EXPECT_TRUE(Me().BoxFluxesOn);
    ASSERT_NE(Me().ObjBoxDif, nullptr);
    ASSERT_EQ(BoxFake::Calls().size(), 1u);
    const BoxFake::BoxDifCall& call = BoxFake::Calls()[0];
    EXPECT_EQ(call.Operation, "StartBoxDif");
    EXPECT_EQ(call.Instance, Me().ObjBoxDif);
    EXPECT_EQ(call.Hmin, 0.0f);
    // An assertion, not an expectation, because the optional values are dereferenced in the next
    // checks.
    ASSERT_TRUE(call.BoxFileName && call.OutputFileName && call.PropertyNames);
    EXPECT_EQ(TrimRight(*call.BoxFileName), "boxes.dat");
    EXPECT_EQ(TrimRight(*call.OutputFileName), "boxes.hdf");
    // Names are "Sed_" plus the trimmed property name, padded to 128 characters and kept in list
    // order.
    EXPECT_THAT(*call.PropertyNames, ElementsAre(CutPad("Sed_oxygen", 128), CutPad("Sed_nitrate", 128)));
    // BOX_SEDIMENTRATES is on in the keywords, yet this call carries no rate names.
    EXPECT_FALSE(call.RateNames.has_value());
    EXPECT_FALSE(call.ExternalFluxes.has_value());
    EXPECT_EQ(call.ObjBathymetry, Me().ObjBathymetry);
    EXPECT_EQ(call.ObjGeometry, Me().ObjGeometry);
    EXPECT_EQ(call.ObjMap, Me().ObjMap);
    EXPECT_EQ(call.ObjHorizontalMap, Me().ObjHorizontalMap);
    EXPECT_EQ(call.ObjHorizontalGrid, Me().ObjHorizontalGrid);
    EXPECT_EQ(call.ObjTime, Me().ObjTime);
    for (const auto* a : {&Me().BoxFluxX, &Me().BoxFluxY, &Me().BoxFluxZ, &Me().CellMass}) {
        EXPECT_TRUE(AllEqual(*a, 0.0));
        // The bounds follow Size rather than WorkSize, so the arrays also cover the border cells.
        // One lower and one upper bound are sampled.
        EXPECT_EQ(a->GetBounds().Lower[2], Me().Size.KLB);
        EXPECT_EQ(a->GetBounds().Upper[0], Me().Size.IUB);
    }
}

TEST_F(ModuleSedimentPropertiesBoxFluxes, OnlyThePropertiesInBoxesAreNamedAndLongNamesAreCut) {
    WriteFile("boxes.dat", "boxes\n");
    Read("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n", false, true);
    StartOutputBoxFluxes(Me());
    ASSERT_EQ(BoxFake::Calls().size(), 1u);
    // Oxygen comes first in the list but does not ask for boxes. It must leave no blank entry in
    // front of nitrate.
    EXPECT_THAT(*BoxFake::Calls()[0].PropertyNames, ElementsAre(CutPad("Sed_nitrate", 128)));
}

TEST_F(ModuleSedimentPropertiesBoxFluxes, RefusedSetUpsStopWithTheirLines) {
    WriteFile("boxes.dat", "boxes\n");
    // Each case breaks one condition: the box file exists, an output file is named, at least one
    // property is in boxes. An empty Lines means that the stop prints nothing on the console
    // beforehand.
    const struct {
        const char* Name;
        std::string Keywords;
        bool InBoxes;
        std::vector<std::string> Lines;
        std::string Stop;
    } cases[] = {
        {"a missing box file", "BOXFLUXES : none.dat\nBOXFLUXESHDFFILE : b.hdf\n", true,
         {"", "Error dont have the file box.", "BoxFileName =", "none.dat"},
         "Subroutine StartOutputBoxFluxes; Module SedimentProperties. ERR16"},
        {"no output file", "BOXFLUXES : boxes.dat\n", true, {},
         "Subroutine StartOutputBoxFluxes; ModuleSedimentProperties. ERR04."},
        {"no property in boxes", "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n", false,
         {"", "It is impossible to build BoxDif PropertyList.", "Number of properties is 0"},
         "Subroutine StartOutputBoxFluxes; module ModuleSedimentProperties. ERR11."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Properties of an earlier case must not stay in the list: the last case needs a count of
        // 0, and the two before it put oxygen in boxes.
        ClearLists();
        Output().Clear();
        Read(c.Keywords, c.InBoxes);
        // Cleared again after the reading, so that the lines compared come from
        // StartOutputBoxFluxes alone.
        Output().Clear();
        EXPECT_STOP(StartOutputBoxFluxes(Me()), c.Stop);
        std::vector<std::string> lines = Output().OutLines();
        // Runs of blanks are collapsed because the file name is printed with its padding; the
        // width itself is checked after the loop.
        for (std::string& l : lines) l = Spaced(l);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_TRUE(BoxFake::Calls().empty());
    }
    // The missing file's name is written at its full width.
    ClearLists();
    // The output file keyword is missing here too, but the stop is still ERR16 and not ERR04, so
    // the box file is checked before the output name.
    Read("BOXFLUXES : none.dat\n");
    Output().Clear();
    EXPECT_STOP(StartOutputBoxFluxes(Me()), "Subroutine StartOutputBoxFluxes; Module SedimentProperties. ERR16");
    EXPECT_THAT(Output().Out(), HasSubstr(CutPad("none.dat", 128) + "\n"));
}

TEST_F(ModuleSedimentPropertiesBoxFluxes, ABoxFileAlreadyOpenStops) {
    WriteFile("boxes.dat", "boxes\n");
    Read("BOXFLUXES :   boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n");
    const int unit = 90;
    // Holding the file open on another unit makes the routine find it already in use. The file
    // exists, so the missing-file stop is passed.
    ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(StartOutputBoxFluxes(Me()), "Subroutine StartOutputBoxFluxes; Module SedimentProperties. ERR02");
    EXPECT_TRUE(Me().BoxFluxesOn);
    // Here the name is printed trimmed, without the blanks that follow the colon in the keyword
    // line, unlike the full-width name of the missing-file message.
    EXPECT_THAT(Output().Out(), HasSubstr("BoxFluxesFileName = \n boxes.dat\n Already opened.\n"));
    platform::CloseUnit(unit);
}

TEST_F(ModuleSedimentPropertiesBoxFluxes, ARefusedBoxInstanceStops) {
    WriteFile("boxes.dat", "boxes\n");
    Read("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : b.hdf\n");
    // The fake returns this non-zero status from StartBoxDif, which the routine has to turn into
    // its own stop.
    BoxFake::FailWith()["StartBoxDif"] = 5;
    EXPECT_STOP(StartOutputBoxFluxes(Me()), "Subroutine StartOutputBoxFluxes; ModuleSedimentProperties. ERR09.");
}

class ModuleSedimentPropertiesOutput : public SedimentListFixture {
protected:
    // The series and HDF instances are ended while the record that holds their handles still
    // exists, hence before the base tear-down. The null tests cover tests that never started one.
    void TearDown() override {
        int stat = 0;
        if (Me().ObjTimeSerie) ModuleTimeSerie::KillTimeSerie(Me().ObjTimeSerie, &stat);
        if (Me().ObjHDF) ModuleHDFOutput::HDFCloseFile(Me().ObjHDF, &stat);
        SedimentListFixture::TearDown();
    }
    // Number of read locks held on the bathymetry; zero means that each borrowed view was
    // returned.
    int BathymetryReaders() const { return Me().ObjBathymetry->Header.Readers; }
    SedimentPropertiesObject& Me() const { return *Record; }
};

TEST_F(ModuleSedimentPropertiesOutput, TheResultsFileHoldsTheGridWithItsThreeDimensionalPositions) {
    Me().ResultsFile = CutPad("results.hdf", 128);
    Open_HDF_OutPut_File(Me());
    ASSERT_NE(Me().ObjHDF, nullptr);
    EXPECT_EQ(BathymetryReaders(), 0);
    int stat = -1;
    // The file is closed before hdp, a separate program, reads it, so that its contents are
    // complete on disk.
    ModuleHDFOutput::HDFCloseFile(Me().ObjHDF, &stat);
    ASSERT_EQ(stat, 0);
    const std::string groups = CommandOutput("hdp dumpvg results.hdf 2>&1");
    EXPECT_THAT(groups, HasSubstr("name = Grid; class = Auxilary;"));
    const std::string sets = CommandOutput("hdp dumpsds -h results.hdf 2>&1");
    for (const char* name : {"POSP3D_XX", "POSP3D_YY", "POSP2D_XX", "Bathymetry"})
        EXPECT_THAT(sets, HasSubstr(std::string("Variable Name = ") + name + "\n")) << name;
}

TEST_F(ModuleSedimentPropertiesOutput, AResultsFileThatCannotBeCreatedStops) {
    Me().ResultsFile = CutPad("nowhere/results.hdf", 128);
    // The directory does not exist, so creation fails. The reader count checked next shows that
    // the stop leaves no read lock on the bathymetry.
    EXPECT_ANY_THROW(Open_HDF_OutPut_File(Me()));
    EXPECT_EQ(BathymetryReaders(), 0);
}

TEST_F(ModuleSedimentPropertiesOutput, SeriesColumnsAreThePropertiesWithSeriesLeftAdjusted) {
    const std::string text = "DT_OUTPUT_TIME : 3600\n<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\n"
                             "LOCALIZATION_K : 3\n<EndTimeSerie>\n" +
                             Property("oxygen", "TIME_SERIE : 1\n") + Property("ammonia", "TIME_SERIE : 1\n") +
                             Property("nitrate");
    ReadProperties(text);
    // The leading blanks are put straight into the record after the reading, so the keyword reader
    // has no chance to remove them.
    Me().FirstProperty->Next->ID.Name = CutPad("  ammonia", 128);
    Me().DataFile = CutPad("sediment.dat", 128);
    WriteFile("nomfich.dat", "ROOT : run\n");
    Construct_Time_Serie(Me());
    ASSERT_NE(Me().ObjTimeSerie, nullptr);
    EXPECT_EQ(MapReaders(), 0);
    EXPECT_EQ(Me().ObjTimeSerie->NumberOfTimeSeries, 1);
    std::string header;
    // The series file is found by its extension instead of a fixed name, and the line that
    // mentions oxygen is taken as the column header.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".srd")
            for (const std::string& line : ReadLines(entry.path()))
                if (line.find("oxygen") != std::string::npos) header = line;
    EXPECT_THAT(header, ::testing::ContainsRegex("oxygen +ammonia"));
    EXPECT_THAT(header, Not(HasSubstr("nitrate")));
}

TEST_F(ModuleSedimentPropertiesOutput, SeriesTakeThePropertiesWithSeriesInListOrder) {
    ReadProperties("DT_OUTPUT_TIME : 3600\n<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\n"
                   "LOCALIZATION_K : 3\n<EndTimeSerie>\n" +
                   Property("oxygen", "TIME_SERIE : 1\n") + Property("nitrate") + Property("ammonia", "TIME_SERIE : 1\n"));
    Me().DataFile = CutPad("sediment.dat", 128);
    WriteFile("nomfich.dat", "ROOT : run\n");
    Construct_Time_Serie(Me());
    ASSERT_NE(Me().ObjTimeSerie, nullptr);
    float value = 1.25f;
    // The increment happens before the store, so the first property gets 2.25 and not 1.25. The
    // cell is the one named by the LOCALIZATION keywords.
    for (SedimentProperty* p = Me().FirstProperty; p; p = p->Next) p->Concentration(1, 1, 3) = (value += 1.0f);
    OutPut_TimeSeries(Record);
    int stat = -1;
    // The series is ended before its file is read, since the expected text includes the closing
    // tag.
    ModuleTimeSerie::KillTimeSerie(Me().ObjTimeSerie, &stat);
    ASSERT_EQ(stat, 0);
    std::string lines;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".srd") lines = ReadFile(entry.path());
    // oxygen 2.25, nitrate 3.25 (no series), ammonia 4.25.
    EXPECT_THAT(lines, HasSubstr("0.0000   0.225000000000E+001  0.425000000000E+001\n<EndTimeSerie>"));
}

TEST_F(ModuleSedimentPropertiesOutput, WithoutSeriesNothingStartsAndTheWaterPointsAreBack) {
    ReadProperties(Property("oxygen"));
    Me().DataFile = CutPad("sediment.dat", 128);
    Construct_Time_Serie(Me());
    EXPECT_EQ(Me().ObjTimeSerie, nullptr);
    // The map's read lock has to be released on this path too, although no series was started.
    EXPECT_EQ(MapReaders(), 0);
}

}  // namespace
}  // namespace tidra::test::sediment
