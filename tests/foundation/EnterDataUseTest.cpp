// What a run asked of the keyword files it read: the lines that no look-up
// asked for, with the asked keyword close to each; what is never named
// (headers, titles, rows of numbers, known keywords, lines read by number, the
// lines inside a block whose marker is named); and the warnings in the log.
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

using namespace ModuleEnterData;
using tidra::test::ReadFile;
using tidra::test::TempDirTest;
using tidra::test::WriteFile;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataUse : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        StartKeywordUse();
    }
    void TearDown() override {
        EndKeywordUse();
        TempDirTest::TearDown();
    }
    static EnterDataHandle Load(const std::string& name) {
        EnterDataHandle id = nullptr;
        int stat = -1;
        ConstructEnterData(name, id, nullptr, 1, &stat);
        EXPECT_EQ(stat, 0);
        return id;
    }
    static void Ask(EnterDataHandle id, std::string_view keyword, int searchType = FromFile, bool matchCase = true) {
        int value = 0, found = 0;
        GetData(value, id, found, {.SearchType = searchType, .Keyword = keyword, .MatchCase = matchCase});
    }
    static void Kill(EnterDataHandle& id) {
        int stat = -1;
        KillEnterData(id, &stat);
    }
    // The lines named, as "line keyword suggestion" (a block's marker with a "block" first).
    static std::vector<std::string> Named() {
        std::vector<std::string> named;
        for (const UnaskedLine& l : UnaskedLines())
            named.push_back(l.File + " " + std::to_string(l.Line) + " " + (l.Block ? "block " : "") + l.Keyword +
                            (l.Suggestion.empty() ? "" : " " + l.Suggestion));
        return named;
    }
};

TEST_F(ModuleEnterDataUse, NamesTheKeywordLinesNothingAskedFor) {
    WriteFile("a.dat",
              " Hydrodynamic data file. DO NOT EDIT\n"
              "Estuary of the example: a title with a colon\n"
              "TIDES : 1\n"
              "BAROCLINIC : 1\n"
              "tide : 0\n"
              "COLOUR : blue\n"
              "DT 60\n"
              "1.0 2.0 3.0\n"
              "12:30 row\n"
              "ROW_LINE : read by number\n"
              "KNOWN_ONE : 2\n"
              "\n"
              "NOSEPARATOR");
    EnterDataHandle id = Load("a.dat");
    for (const char* key : {"TIDE", "BAROCLINIC", "WIND", "DT"}) Ask(id, key);
    KnownKeywords(id, {"KNOWN_ONE"});
    int stat = -1;
    std::string line;
    GetFullBufferLine(id, 10, line, 128, &stat);
    Kill(id);
    EXPECT_EQ(Named(), (std::vector<std::string>{"a.dat 3 TIDES TIDE", "a.dat 5 tide TIDE", "a.dat 6 COLOUR"}));
}

TEST_F(ModuleEnterDataUse, BlocksOfUnknownMarkersAreNamedByTheirMarkerLine) {
    WriteFile("d.dat",
              "<begindischage>\nNAME : River\n<<beginproperty>>\nNAME : salinity\n<<endproperty>>\n<enddischarge>\n"
              "<begindischarge>\nNAME : Sea\nDEFAULT_FLOW_VALEU : 5\n<<beginpropety>>\nNAME : t\n<<endproperty>>\n"
              "<enddischarge>\n<endother>\n<stray>\n");
    EnterDataHandle id = Load("d.dat");
    int client = 0;
    bool found = false;
    for (;;) {
        ExtractBlockFromBuffer(id, client, "<begindischarge>", "<enddischarge>", found);
        if (!found) break;
        Ask(id, "NAME", FromBlock);
        Ask(id, "DEFAULT_FLOW_VALUE", FromBlock);
        bool property = false;
        ExtractBlockFromBlock(id, client, "<<beginproperty>>", "<<endproperty>>", property);
    }
    Block_Unlock(id, client);
    Kill(id);
    EXPECT_EQ(Named(), (std::vector<std::string>{"d.dat 1 block <begindischage> <begindischarge>",
                                                  "d.dat 9 DEFAULT_FLOW_VALEU DEFAULT_FLOW_VALUE",
                                                  "d.dat 10 block <<beginpropety>> <<beginproperty>>",
                                                  "d.dat 14 <endother>", "d.dat 15 block <stray>"}));
}

// The file-name list is loaded for every look-up: a key is asked when one of
// them asked it, and the keys the program writes for every module are known.
TEST_F(ModuleEnterDataUse, FileLoadedManyTimesAddsUpItsLookUps) {
    WriteFile("nomfich.dat", "IN_MODEL : m.dat\nIN_DAD3D : h.dat\nOUT_DESF : r.hdf\nIN_DAD3 : x\nROOTS : r\n");
    std::string name;
    int stat = -1;
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    ReadFileName("IN_DAD3D", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(Named(), (std::vector<std::string>{"nomfich.dat 4 IN_DAD3 IN_DAD3D", "nomfich.dat 5 ROOTS"}));

    // Loaded through another name of the same file: one file, asked by both.
    EnterDataHandle id = Load("./nomfich.dat");
    Ask(id, "ROOTS");
    Kill(id);
    EXPECT_EQ(Named(), (std::vector<std::string>{"nomfich.dat 4 IN_DAD3 IN_DAD3D"}));

    // Written anew, the file is judged by its new lines.
    WriteFile("nomfich.dat", "IN_MODEL : m.dat\nOUT_DESC : x\n");
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(Named(), (std::vector<std::string>{"nomfich.dat 2 OUT_DESC"}));
}

TEST_F(ModuleEnterDataUse, LookUpWithoutCaseAsksEveryCase) {
    WriteFile("a.dat", "Name : x\nNAME : y\nname2 : z\n");
    EnterDataHandle id = Load("a.dat");
    Ask(id, "name", FromFile, false);
    Kill(id);
    EXPECT_EQ(Named(), (std::vector<std::string>{"a.dat 3 name2 name"}));
}

TEST_F(ModuleEnterDataUse, NothingIsNotedWhileOff) {
    EndKeywordUse();
    WriteFile("a.dat", "TIDES : 1\n");
    EnterDataHandle id = Load("a.dat");
    KnownKeywords(id, {"X"});
    Ask(id, "TIDE");
    // Started afresh, an instance loaded before knows no record.
    StartKeywordUse();
    Ask(id, "TIDE");
    Kill(id);
    EXPECT_TRUE(UnaskedLines().empty());
}

TEST_F(ModuleEnterDataUse, ReportWritesOneWarningEachAndEnds) {
    WriteFile("a.dat", "TIDES : 1\nWINDY : 1\n");
    EnterDataHandle id = Load("a.dat");
    Ask(id, "TIDE");
    Kill(id);
    Output().Clear();
    EXPECT_EQ(ReportUnaskedLines(), 2);
    EXPECT_EQ(Output().Out(),
              "\n WARNING; KEYWORD; Line 1 of a.dat: keyword TIDES is read by no module of this run (did you mean "
              "TIDE?).\n WARNING; KEYWORD; Line 2 of a.dat: keyword WINDY is read by no module of this run.\n\n");
    const std::string log = ReadFile(MessageLogName());
    EXPECT_NE(log.find("WARNING    KEYWORD    Line 1 of a.dat: keyword TIDES is read by no module of this run "
                       "(did you mean TIDE?).\n"
                       "WARNING    KEYWORD    Line 2 of a.dat: keyword WINDY is read by no module of this run.\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(UnaskedLines().empty());
    EXPECT_EQ(ReportUnaskedLines(), 0);
    ResetErrorFiles();
}

// A line as near to several keywords asked names them all, in the order asked.
TEST_F(ModuleEnterDataUse, ATieNamesEveryNearestKeyword) {
    WriteFile("t.dat", "MM2 : 1.0 0.0\nS2 : 0.35 30\nTIDES : 1\n");
    EnterDataHandle id = Load("t.dat");
    for (const char* key : {"MM", "S2", "M2", "TIDE", "TIME"}) Ask(id, key);
    Kill(id);
    std::vector<std::string> texts;
    for (const UnaskedLine& l : UnaskedLines()) texts.push_back(UnaskedLineText(l));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Line 1 of t.dat: keyword MM2 is read by no module of this run (did you mean MM or M2?)",
                         "Line 3 of t.dat: keyword TIDES is read by no module of this run (did you mean TIDE?)"}));
}

// The nearest names of a list: every one at the least distance within the
// limit (one edit up to four letters, two beyond), in the list's order.
TEST(ModuleEnterDataUseDistance, NearestNamesGiveEveryTie) {
    const std::vector<std::string_view> names{"nitrate", "nitrite", "ammonia", "MM", "M2", "S2", "age"};
    struct Case {
        const char* Name;
        std::vector<std::string> Nearest;
        std::string Text;
    };
    const Case cases[] = {
        {"nitrte", {"nitrate", "nitrite"}, "nitrate or nitrite"},
        {"nitrate", {"nitrate"}, "nitrate"},
        {"MM2", {"MM", "M2"}, "MM or M2"},
        {"X2", {"M2", "S2"}, "M2 or S2"},
        {"amonia", {"ammonia"}, "ammonia"},
        {"agex", {"age"}, "age"},
        {"xy", {}, ""},
        {"nitrogen", {}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> nearest = NearestNames(c.Name, names);
        EXPECT_EQ(nearest, c.Nearest) << c.Name;
        EXPECT_EQ(AlternativesText(nearest), c.Text) << c.Name;
    }
    EXPECT_EQ(AlternativesText(std::vector<std::string>{"A", "B", "C"}), "A, B or C");
}

TEST(ModuleEnterDataUseDistance, LettersChangedAddedDroppedOrSwapped) {
    struct Case {
        const char* A;
        const char* B;
        int Distance;
    };
    for (const Case& c : {Case{"TIDE", "TIDE", 0}, Case{"TIDE", "tide", 0}, Case{"TIDES", "TIDE", 1},
                          Case{"TIDE", "TIME", 1}, Case{"DEFAULT_FLOW_VALEU", "DEFAULT_FLOW_VALUE", 1},
                          Case{"ID", "DT", 2}, Case{"", "ABC", 3}, Case{"ABC", "", 3}, Case{"WIND", "TIDE", 3}})
        EXPECT_EQ(KeywordDistance(c.A, c.B), c.Distance) << c.A << " " << c.B;
}

}  // namespace
