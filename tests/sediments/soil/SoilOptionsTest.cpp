// The soil's options and output instants, the file names of the file-name
// list and the continuation file.
#include "SoilFixture.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "platform/FileUnits.h"

#include <cstring>
#include <filesystem>
#include <sstream>

// Small text files written by each test drive the soil's readers, and the tests then check the
// fields left in the soil object, the logs and the text of each stop. Keyword text goes through
// OpenData into the reader held in ObjEnterData, from which SoilOptions and Construct_OutPutTime
// take their values. ReadFilesName works from nomfich.dat in the working directory instead. The
// continuation tests write soil.fin with Write_Final_Soil_File and take it back with
// Read_Final_Soil_File, which ties the file to the clock and to the grid size. These steps share
// the one soil object, so a test that opens a second set of keywords first closes the reader of
// the one before.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

using ModuleSoilOptions = SoilFixture;

// The keywords of the used-keyword log, in their order, from its line from on.
std::vector<std::string> LoggedKeywords(std::size_t from = 0) {
    std::vector<std::string> keys;
    const std::vector<std::string> lines = ReadLines(ModuleEnterData::UsedKeywordLogName());
    for (std::size_t n = from; n < lines.size(); ++n) {
        std::istringstream words(lines[n]);
        std::string key;
        if (words >> key) keys.push_back(key);
    }
    return keys;
}
std::size_t LogLength() { return ReadLines(ModuleEnterData::UsedKeywordLogName()).size(); }

TEST_F(ModuleSoilOptions, AFileWithoutKeywordsGivesTheDefaultsInTheOrderOfTheTables) {
    OpenData("");
    // Taken after OpenData and just before SoilOptions, so that entries already in the log stay
    // out of the comparison below.
    const std::size_t mark = LogLength();
    SoilOptions(Me());
    const SoilObject& o = Me();
    EXPECT_FALSE(o.Continuous);
    EXPECT_TRUE(o.Thomas);
    EXPECT_TRUE(o.ImplicitZ);
    EXPECT_FALSE(o.ImplicitX);
    EXPECT_FALSE(o.ImplicitY);
    EXPECT_FALSE(o.Macropore);
    // The float defaults are compared exactly. Both sides must come from the same single-precision
    // value, so a default computed in another way could fail here by its last bit.
    EXPECT_EQ(o.SpecificStorage, 0.00001f);
    EXPECT_FALSE(o.TimeSerie);
    EXPECT_FALSE(o.Atmospheric);
    EXPECT_EQ(o.ThetaMinByEvaporation, 0.001f);
    EXPECT_TRUE(o.ContinuousDecreaseEvaporation);
    EXPECT_EQ(o.PowerEvaporation, 1.0f);
    EXPECT_TRUE(o.WaterColumn);
    EXPECT_EQ(o.CondutivityFace, 1);
    EXPECT_EQ(o.ConvergeType, 1);
    EXPECT_EQ(o.MinIter, 3);
    EXPECT_EQ(o.MaxIter, 7);
    EXPECT_EQ(o.LimitIter, 50);
    EXPECT_EQ(o.ThetaTolerance, 0.001f);
    EXPECT_EQ(o.ThetaToleranceSST, 0.001f);
    EXPECT_EQ(o.HeadTolerance, 0.1f);
    EXPECT_EQ(o.IncreaseDT, 1.3f);
    EXPECT_EQ(o.DecreaseDT, 0.7f);
    EXPECT_EQ(o.MaximumDT, 86400.0f);
    EXPECT_EQ(o.MinimumDT, 0.001f);
    EXPECT_EQ(o.LowerThetaCompute, 0.000001f);
    // The keywords of these two fields are missing from the list below because MACROPORE is off,
    // so they show the value of a field that was not read.
    EXPECT_EQ(o.DepthOfMacropores, -9.9e15f);
    EXPECT_EQ(o.AmpliaMacropores, -9.9e15f);
    // Comparing whole vectors fixes the order and the number of look-ups as well as their names,
    // so a keyword added to SoilOptions or moved in it needs the same change here. The cut at 25
    // characters touches one entry; THETA_MIN_BY_EVAPORATION, with 24, still fits.
    EXPECT_EQ(LoggedKeywords(mark),
              (std::vector<std::string>{"CONTINUOUS", "THOMAS", "IMPLICIT_Z", "IMPLICIT_X", "IMPLICIT_Y", "MACROPORE",
                                        "SPECIFIC_STORAGE", "TIME_SERIE", "ATMOSPHERIC", "THETA_MIN_BY_EVAPORATION",
                                        "CONTINUOUS_DECREASE_EVAPO" /* the log keeps 25 characters */, "POWER_EVAPORATION", "WATERCOLUMN",
                                        "CONDUTIVITYFACE", "CONVERGE_TYPE", "MIN_ITER", "MAX_ITER", "LIMIT_ITER",
                                        "THETA_TOLERANCE", "THETA_TOLERANCE_SST", "HEAD_TOLERANCE", "INCREASE_DT",
                                        "DECREASE_DT", "MAXIMUM_DT", "MINIMUM_DT", "LOWER_THETA_COMPUTE"}));
    // Without OUTPUT_TIME there is no output instant.
    Construct_OutPutTime(Me());
    EXPECT_FALSE(o.OutPutOn);
    EXPECT_EQ(o.NextOutPut, -999999);
}

TEST_F(ModuleSoilOptions, MacroporeSettingsAreReadOnlyWithTheMacropores) {
    OpenData("DEPTH_OF_MACROPORES : 0.5\n");
    SoilOptions(Me());
    // The data does hold a depth of 0.5, but with MACROPORE at its default of false the keyword is
    // never looked up. The log check below confirms that it was skipped, not read and then
    // dropped.
    EXPECT_EQ(Me().DepthOfMacropores, -9.9e15f);
    const std::vector<std::string> without = LoggedKeywords();
    EXPECT_EQ(std::count(without.begin(), without.end(), "DEPTH_OF_MACROPORES"), 0);

    ModuleEnterData::KillEnterData(Me().ObjEnterData);
    OpenData("MACROPORE : 1\n");
    SoilOptions(Me());
    // Once MACROPORE is 1 the two keywords are looked up, and their absence gives the defaults
    // 0.35 and 50 in place of the unread value above.
    EXPECT_EQ(Me().DepthOfMacropores, 0.35f);
    EXPECT_EQ(Me().AmpliaMacropores, 50.0f);
    const std::vector<std::string> with = LoggedKeywords();
    // The range below starts two entries before the end, which is undefined for a shorter vector,
    // so the test has to leave here if the log has fewer. Comparing just the tail makes it
    // irrelevant what the first SoilOptions call logged.
    ASSERT_GE(with.size(), 2u) << ModuleEnterData::UsedKeywordLogName();
    EXPECT_EQ(std::vector<std::string>(with.end() - 2, with.end()),
              (std::vector<std::string>{"DEPTH_OF_MACROPORES", "AMPLIA_MACROPORES"}));
}

// These options are stored without a check on their range or on each other: MIN_ITER 9 stands
// beside MAX_ITER 2, and DECREASE_DT may be negative. The next test shows the exceptions,
// CONDUTIVITYFACE and MINIMUM_DT, whose values can be refused although they read well.
TEST_F(ModuleSoilOptions, ValuesAreTakenAsRead) {
    OpenData("CONTINUOUS : 1\nTHOMAS : 0\nCONDUTIVITYFACE : 2\nMIN_ITER : 9\nMAX_ITER : 2\nDECREASE_DT : -1\n"
             "CONVERGE_TYPE : 7\n<beginproperty>\nMACROPORE : 1\nAMPLIA_MACROPORES : 20\n<endproperty>\n");
    SoilOptions(Me());
    EXPECT_TRUE(Me().Continuous);
    EXPECT_FALSE(Me().Thomas);
    EXPECT_EQ(Me().CondutivityFace, 2);
    EXPECT_EQ(Me().MinIter, 9);
    EXPECT_EQ(Me().MaxIter, 2);
    EXPECT_EQ(Me().DecreaseDT, -1.0f);
    EXPECT_EQ(Me().ConvergeType, 7);
    EXPECT_EQ(Me().AmpliaMacropores, 20.0f);  // found inside a block too
}

TEST_F(ModuleSoilOptions, AValueThatDoesNotReadStopsWithItsText) {
    // Line is the whole content of the data file for one case, and may hold two keywords parted by
    // a line break; Text is the report expected from SoilOptions.
    struct Case {
        std::string Line;
        std::string Text;
    };
    const std::string s = "Subroutine SoilOptions; Module ModuleSoil. ";
    // The reports tell which reading step stopped, as the convergence and macropore keywords have
    // their own prefixes and numbering. CONDUTIVITYFACE has two numbers: ERR09 for text that is no
    // number and ERR14 for a number that is not accepted, such as 3. The macropore cases need
    // MACROPORE : 1 in front, since without it their keywords are not looked up and nothing would
    // stop.
    const std::vector<Case> cases{
        {"SPECIFIC_STORAGE : x", s + "ERR07"},
        {"THETA_MIN_BY_EVAPORATION : x", "SoilOptions; ModuleSoil. ERR10"},
        {"POWER_EVAPORATION : x", "SoilOptions; ModuleSoil. ERR12"},
        {"CONDUTIVITYFACE : x", s + "ERR09"},
        {"CONDUTIVITYFACE : 3", s + "ERR14"},
        {"CONVERGE_TYPE : x", "ConvergeOptions; ModuleSoil. ERR00"},
        {"MIN_ITER : x", "ConvergeOptions; ModuleSoil. ERR01"},
        {"MAX_ITER : x", "ConvergeOptions; ModuleSoil. ERR02"},
        {"LIMIT_ITER : x", "ConvergeOptions; ModuleSoil. ERR03"},
        {"THETA_TOLERANCE : x", "ConvergeOptions; ModuleSoil. ERR04"},
        {"THETA_TOLERANCE_SST : x", "ConvergeOptions; ModuleSoil. ERR04b"},
        {"HEAD_TOLERANCE : x", "ConvergeOptions; ModuleSoil. ERR05"},
        {"INCREASE_DT : x", "ConvergeOptions; ModuleSoil. ERR06"},
        {"DECREASE_DT : x", "ConvergeOptions; ModuleSoil. ERR07"},
        {"MAXIMUM_DT : x", "ConvergeOptions; ModuleSoil. ERR08"},
        {"MINIMUM_DT : x", "ConvergeOptions; ModuleSoil. ERR09"},
        // The iteration halves its step down to this bound, which must be above 0.
        {"MINIMUM_DT : 0", "ConvergeOptions; ModuleSoil. ERR09"},
        {"MINIMUM_DT : -1", "ConvergeOptions; ModuleSoil. ERR09"},
        {"LOWER_THETA_COMPUTE : x", "ConvergeOptions; ModuleSoil. ERR10"},
        {"MACROPORE : 1\nDEPTH_OF_MACROPORES : x", "MacroporesOptions; ModuleSoil. ERR01"},
        {"MACROPORE : 1\nAMPLIA_MACROPORES : x", "MacroporesOptions; ModuleSoil. ERR02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // Each case gets a reader of its own. SoilOptions stops midway and leaves it open, so the
        // loop closes it before the next case opens another.
        OpenData(c.Line + "\n");
        EXPECT_FATAL_REPORT(SoilOptions(Me()), c.Text);
        ModuleEnterData::KillEnterData(Me().ObjEnterData);
    }
    // A reader that is not ready refuses the first look-up.
    OpenData("");
    // The lock is set by hand to make the reader refuse, and is taken off again before the reader
    // is closed.
    Me().ObjEnterData->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(SoilOptions(Me()), s + "ERR01");
    Me().ObjEnterData->Header.WriteLock = false;
    ModuleEnterData::KillEnterData(Me().ObjEnterData);
    // A logical other than 0 or 1 is the keyword reader's own stop.
    OpenData("THOMAS : 2\n");
    EXPECT_STOP(SoilOptions(Me()), "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.");
}

// The two numbers are the first instant and the step in seconds. A step of 21600 s is 6 h, so five
// instants span 4 x 6 = 24 h, and the fifth falls at midnight of 2 June. The output index starts
// at 1, the first instant, where it stays at -999999 without the keyword.
TEST_F(ModuleSoilOptions, OutputInstantsStartTheOutputAtTheFirst) {
    OpenData("OUTPUT_TIME : 0 21600\n");
    Construct_OutPutTime(Me());
    EXPECT_TRUE(Me().OutPutOn);
    EXPECT_EQ(Me().NextOutPut, 1);
    EXPECT_EQ(Me().OutPutNumber, 5);
    EXPECT_EQ(Me().OutTime(5), Date(2003, 6, 2));
    // A reader that is not ready stops.
    Me().ObjEnterData->Header.WriteLock = true;
    EXPECT_FATAL_REPORT(Construct_OutPutTime(Me()), "Construct_OutPutTime - Soil - ERR01");
    Me().ObjEnterData->Header.WriteLock = false;
}

// ---------------------------------------------------------------------------
// File names.

using ModuleSoilFileNames = SoilFixture;

TEST_F(ModuleSoilFileNames, TheFourKeysNameTheFiles) {
    // ROOT is given too but leaves no trace in the results: a name under its own key is taken as
    // it stands, without the root in front.
    WriteFile("nomfich.dat", "ROOT : run\nOUT_SOIL : res.hdf\nINI_SOIL : in.fin\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : iter.txt\n");
    ReadFilesName(Me());
    EXPECT_EQ(Trim(Me().OutputFileName), "res.hdf");
    EXPECT_EQ(Trim(Me().InitialFileName), "in.fin");
    EXPECT_EQ(Trim(Me().FinalFileName), "out.fin");
    EXPECT_EQ(Trim(Me().AsciiFileName), "iter.txt");
    // Names are held at a fixed length of 128, padded with blanks, so they must be trimmed before
    // they are compared.
    EXPECT_EQ(Me().FinalFileName.size(), 128u);
}

TEST_F(ModuleSoilFileNames, MissingKeysGiveNamesBuiltFromTheRootAndTheEndTime) {
    // OUT_SOIL has to be given here. With that key missing as well, results and continuation would
    // get the same built name and ReadFilesName would stop, as the test after this one shows.
    WriteFile("nomfich.dat", "ROOT : run\nOUT_SOIL : res.hdf\n");
    Output().Clear();
    ReadFilesName(Me());
    std::string built;
    // The expected name comes from ReadFileName itself, asked for a key that the list does not
    // hold, so the test need not spell out how the end time is written into the name.
    ModuleEnterData::ReadFileName("NONE", built, 128, std::nullopt, &Me().EndTime, "sot");
    EXPECT_EQ(Trim(Me().FinalFileName), Trim(built));
    // The initial file gets the same built name as the final one, since both are made from the end
    // time of this run.
    EXPECT_EQ(Trim(Me().InitialFileName), Trim(built));
    EXPECT_EQ(Trim(built).substr(0, 3), "run");
    const std::string ascii = Trim(Me().AsciiFileName);
    EXPECT_EQ(ascii.substr(ascii.size() - 4), ".soi");
    // The last four characters, the dot and a three-letter extension, are cut from both names;
    // what remains must agree, so the two differ in their extension alone.
    EXPECT_EQ(ascii.substr(0, ascii.size() - 4), Trim(built).substr(0, Trim(built).size() - 4));
    // The descriptions go to the message log with the missing keys.
    const std::string log = ReadFile(ModuleEnterData::MessageLogName());
    for (const char* d : {"Soil properties initial values in HDF format.",
                          "Soil properties final values in HDF format.",
                          "File in Ascii format where is written data about the iterative process."})
        EXPECT_NE(log.find(d), std::string::npos) << d;
}

TEST_F(ModuleSoilFileNames, ResultsAndContinuationUnderOneBuiltNameStop) {
    // Neither OUT_SOIL nor OUT_CONT_SOIL is given, so both names are built and come out equal,
    // which gives ERR03. With the list itself removed, the stop is ERR01.
    WriteFile("nomfich.dat", "ROOT : run\n");
    EXPECT_FATAL_REPORT(ReadFilesName(Me()), "Subroutine ReadFilesName; Module ModuleSoil. ERR03");
    std::filesystem::remove("nomfich.dat");
    EXPECT_FATAL_REPORT(ReadFilesName(Me()), "Subroutine ReadFilesName; Module ModuleSoil. ERR01");
}

// ---------------------------------------------------------------------------
// The continuation file.

class ModuleSoilContinuation : public SoilFixture {
protected:
    void SetUp() override {
        SoilFixture::SetUp();
        // Both names point to one file, so that a read finds what the write before it made, as
        // when one run follows another.
        Me().FinalFileName = CutPad("soil.fin", 128);
        Me().InitialFileName = CutPad("soil.fin", 128);
        // Distinct values over the whole of Size, frame and land cells included.
        Me().Theta = Field3D();
        const Size3D& s = Me().Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) Me().Theta(i, j, k) = 0.001f * (100 * i + 10 * j + k) + 1e-9f;
    }
    // Counts over Size, not WorkSize, because the water content record covers the frame cells too.
    std::size_t Cells() const { return BoundsOf(Soil->Size).Count(); }
};

TEST_F(ModuleSoilContinuation, AFollowingRunReadsTheWaterContentBitForBit) {
    StartClock(Date(2001, 1, 2), Date(2001, 1, 3));
    Write_Final_Soil_File(Me());
    // Two framed records: the six date values, then Theta over Size.
    std::istringstream words(CommandOutput("od -An -v -t d4 soil.fin"));
    std::vector<long long> w;
    for (long long v; words >> v;) w.push_back(v);
    const long long bytes = 4 * static_cast<long long>(Cells());
    // Must end the test on a mismatch, as the lines below index into the vector.
    ASSERT_EQ(w.size(), 8 + 2 + Cells());
    EXPECT_EQ(w[0], 24);
    EXPECT_EQ(w[7], 24);
    EXPECT_EQ(w[8], bytes);
    EXPECT_EQ(w.back(), bytes);
    // Skips the 4-byte length in front and reads the 24 bytes of the first record again, now as
    // six floats.
    std::istringstream dates(CommandOutput("od -An -v -t f4 -j 4 -N 24 soil.fin"));
    std::vector<float> date;
    for (float v; dates >> v;) date.push_back(v);
    EXPECT_EQ(date, (std::vector<float>{2001, 1, 2, 0, 0, 0}));

    const Array3D<float> written = Me().Theta;
    // Theta is overwritten with 0.5 before the read, so the comparison holds only if the values
    // came from the file. Comparing memory also tells apart values that == would call equal, such
    // as 0 and -0.
    Me().Theta = Field3D(0.5f);
    Read_Final_Soil_File(Me());
    EXPECT_EQ(std::memcmp(Me().Theta.Data(), written.Data(), Cells() * sizeof(float)), 0);
    EXPECT_FALSE(platform::IsFileOpen("soil.fin"));
}

TEST_F(ModuleSoilContinuation, AFileOfAnotherTimeOrGridOrNoneStops) {
    StartClock(Date(2001, 1, 2), Date(2001, 1, 3));
    Write_Final_Soil_File(Me());
    // A run that begins an hour later.
    StartClock(Date(2001, 1, 2, 1), Date(2001, 1, 3));
    Output().Clear();
    EXPECT_STOP(Read_Final_Soil_File(Me()), "Sub. Read_Final_Soil_File; ModuleSoil. ERR04.");
    EXPECT_EQ(Output().Out(), " The end time of the previous run is different from the start time of this run\n");
    EXPECT_FALSE(platform::IsFileOpen("soil.fin"));

    // A file written for a smaller grid.
    StartClock(Date(2001, 1, 2), Date(2001, 1, 3));
    const Size3D full = Me().Size;
    Me().Size.IUB -= 1;
    Me().Theta = Field3D(0.2f);
    Write_Final_Soil_File(Me());
    Me().Size = full;
    Me().Theta = Field3D(0.3f);
    // Cells() is a multiple of the extent in I, so dividing first loses nothing. With an extent of
    // 5, for example, the result is four fifths of the cells.
    const std::size_t smaller = Cells() / static_cast<std::size_t>(full.IUB - full.ILB + 1) *
                                static_cast<std::size_t>(full.IUB - full.ILB);
    Output().Clear();
    EXPECT_STOP(Read_Final_Soil_File(Me()), "Sub. Read_Final_Soil_File; ModuleSoil. ERR05.");
    // The file, the key that named it and both grids.
    EXPECT_EQ(Output().Out(), " Soil final file soil.fin, named by INI_SOIL, is of another grid: its water content "
                              "holds " +
                                  std::to_string(smaller) + " values, this run's grid " +
                                  std::to_string(full.IUB - full.ILB + 1) + " x " +
                                  std::to_string(full.JUB - full.JLB + 1) + " x " +
                                  std::to_string(full.KUB - full.KLB + 1) + " = " + std::to_string(Cells()) +
                                  " (I x J x K)\n");

    // A file cut short in its date.
    WriteFile("soil.fin", std::string("\x18\0\0\0\0\0", 6));
    EXPECT_STOP(Read_Final_Soil_File(Me()), "Sub. Read_Final_Soil_File; ModuleSoil. ERR05.");

    // Without a clock neither the begin time nor the current time is known.
    Write_Final_Soil_File(Me());
    // The file was written whole again just above, so the stop comes from the missing clock and
    // not from the cut record.
    Me().ObjTime = nullptr;
    EXPECT_STOP(Read_Final_Soil_File(Me()), "Sub. Read_Final_Soil_File; ModuleSoil. ERR03.");
    EXPECT_STOP(Write_Final_Soil_File(Me()), "Sub. Write_Final_Soil_File; ModuleSoil. ERR02.");
    EXPECT_FALSE(platform::IsFileOpen("soil.fin"));

    std::filesystem::remove("soil.fin");
    // The clock is still missing here, yet the stop is ERR01 and not ERR03: the file is opened
    // before the time is asked for.
    EXPECT_STOP(Read_Final_Soil_File(Me()), "Sub. Read_Final_Soil_File; ModuleSoil. ERR01.");
    EXPECT_FALSE(platform::IsFileOpen("soil.fin"));
}

// A final file that cannot be made, or that the disk refuses while it is
// written (here a limit on the file size), stops naming it and the reason;
// the final file there before keeps its bytes and no part of the new one is left.
TEST_F(ModuleSoilContinuation, AFileThatCannotBeWrittenStops) {
    // The directory does not exist, so the file cannot even be created and there is no earlier one
    // to keep.
    Me().FinalFileName = CutPad("missing/soil.fin", 128);
    EXPECT_STOP(Write_Final_Soil_File(Me()), "Cannot make " + (std::filesystem::current_path() / "missing/soil.fin").string() +
                                                 ": No such file or directory. No final file is left there; the result "
                                                 "files of this run are whole.");
    std::filesystem::create_directory("res");
    WriteFile("res/soil.fin", "old");
    Me().FinalFileName = CutPad("res/soil.fin", 128);
    {
        // A limit of 16 bytes is below the first record alone, which takes 4 + 24 + 4 = 32. The
        // block keeps the limit to the write, away from the checks after it.
        FileSizeLimit limit(16);
        EXPECT_STOP(Write_Final_Soil_File(Me()), "Cannot write " + (std::filesystem::current_path() / "res/soil.fin").string() +
                                                     ": File too large. The final file there before is kept as it "
                                                     "was; the result files of this run are whole.");
    }
    EXPECT_EQ(ReadFile("res/soil.fin"), "old");
    // A single entry in the directory means that the old file is there and no partly written one
    // lies beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("res"), std::filesystem::directory_iterator()), 1);
}

}  // namespace
