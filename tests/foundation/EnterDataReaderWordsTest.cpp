// What the keyword reader says of the lines it read while a run is being
// constructed: at a stop, the lines that are near misses of a keyword looked
// for and not found (and only those no reader would still ask for); a number
// that a comma cut short; a keyword line indented by a tab; a missing keyword
// of an option row named as missing; a property name not recognised; and a
// remark after a list or a word, read with it.
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ModuleEnterData;
using tidra::test::ReadFile;
using tidra::test::TempDirTest;
using tidra::test::WriteFile;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataReaderWords : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        platform::ResetReadContext();
        StartKeywordUse();
    }
    void TearDown() override {
        Restart();
        EndKeywordUse();
        ResetErrorFiles();
        TempDirTest::TearDown();
    }
    // The files loaded are killed and the bookkeeping starts afresh.
    void Restart() {
        for (auto& id : open_)
            if (*id) KillEnterData(*id);
        open_.clear();
        StartKeywordUse();
    }
public:
    // Loads a file that stays open until the test ends, unless killed.
    EnterDataHandle& Load(const std::string& name, const std::string& text) {
        WriteFile(name, text);
        EnterDataHandle& id = *open_.emplace_back(std::make_unique<EnterDataHandle>(nullptr));
        int stat = -1;
        ConstructEnterData(name, id, nullptr, 1, &stat);
        EXPECT_EQ(stat, 0);
        return id;
    }
    static void Ask(EnterDataHandle id, std::string_view keyword, int searchType = FromFile) {
        float value = 0;
        int found = 0;
        GetData(value, id, found, {.SearchType = searchType, .Keyword = keyword});
    }
    static void Kill(EnterDataHandle& id) {
        int stat = -1;
        KillEnterData(id, &stat);
    }
    static std::vector<std::string> AtStop() {
        std::vector<std::string> named;
        for (const UnaskedLine& l : NearMissLinesAtStop())
            named.push_back(l.File + " " + std::to_string(l.Line) + " " + l.Keyword + " " + l.Suggestion);
        return named;
    }

private:
    std::vector<std::unique_ptr<EnterDataHandle>> open_;  // handles that keep their place
};

// Which lines a stop names: near misses of keywords not found, in files no
// longer open, or in an open file when the missing keyword was the last asked.
TEST_F(ModuleEnterDataReaderWords, StopNamesNearMissesOfKeywordsNotFound) {
    struct Case {
        const char* Name;
        std::function<void(ModuleEnterDataReaderWords&)> Read;
        std::vector<std::string> Named;
    };
    const std::string text = "TIDES : 1\nrugosity : 0.0025\nCOLOUR : blue\nBAROCLINICS : 1\nBAROCLINIC : 1\n";
    const Case cases[] = {
        {"FileClosed",
         [&](ModuleEnterDataReaderWords& t) {
             EnterDataHandle& id = t.Load("a.dat", text);
             for (const char* key : {"TIDE", "RUGOSITY", "BAROCLINIC"}) Ask(id, key);
             Kill(id);
         },
         // BAROCLINICS is close to a keyword that was found: not the cause.
         {"a.dat 1 TIDES TIDE", "a.dat 2 rugosity RUGOSITY"}},
        {"FileOpenMissingKeywordLastAsked",
         [&](ModuleEnterDataReaderWords& t) {
             EnterDataHandle& id = t.Load("a.dat", text);
             for (const char* key : {"TIDE", "BAROCLINIC", "RUGOSITY"}) Ask(id, key);
         },
         {"a.dat 2 rugosity RUGOSITY"}},
        {"FileOpenReadOn",
         [&](ModuleEnterDataReaderWords& t) {
             EnterDataHandle& id = t.Load("a.dat", text);
             for (const char* key : {"TIDE", "RUGOSITY", "BAROCLINIC"}) Ask(id, key);
         },
         {}},
        {"FileOpenLastAskedOfAnother",
         [&](ModuleEnterDataReaderWords& t) {
             EnterDataHandle& id = t.Load("a.dat", text);
             Ask(id, "RUGOSITY");
             Ask(t.Load("b.dat", "OTHER : 1\n"), "Y");
         },
         {}},
        {"LoadedTwiceOneStillOpen",
         [&](ModuleEnterDataReaderWords& t) {
             EnterDataHandle& first = t.Load("a.dat", text);
             Ask(first, "TIDE");
             EnterDataHandle second = nullptr;
             int stat = -1;
             ConstructEnterData("a.dat", second, nullptr, 1, &stat);
             Kill(second);
             Ask(t.Load("b.dat", "X : 1\n"), "X");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Restart();
        c.Read(*this);
        EXPECT_EQ(AtStop(), c.Named);
    }
}

// Every kind of stop names them first, once, in the log and on the console,
// and ends the bookkeeping.
TEST_F(ModuleEnterDataReaderWords, EveryStopNamesThemFirstAndOnce) {
    const std::string warning = "Line 1 of a.dat: keyword TIDES is read by no module of this run (did you mean TIDE?)";
    const std::function<void()> stops[] = {
        [] { tidra::Stop("Subroutine X; Module M. ERR01."); },
        [] { tidra::StopAfterMessage("Tide not defined"); },
        [] { ReportError(FATAL, KEYWORD, "X - M - ERR01"); },
    };
    for (const auto& stop : stops) {
        Restart();
        EnterDataHandle& id = Load("a.dat", "TIDES : 1\n");
        Ask(id, "TIDE");
        Kill(id);
        Output().Clear();
        std::string log;
        try {
            stop();
        } catch (const tidra::StopError& e) {
            log = ReadFile("Error_and_Messages_1.log");
            // A stop while it unwinds says nothing more.
            EXPECT_THROW(tidra::Stop("again"), tidra::StopError);
        }
        const std::string out = Output().Out();
        EXPECT_EQ(out.find("\n WARNING; KEYWORD; " + warning + ".\n"), 0u) << out;
        EXPECT_EQ(out.find("WARNING", out.find("WARNING") + 1), std::string::npos) << out;
        EXPECT_EQ(log.find("WARNING    KEYWORD    " + warning + ".\n"), 0u) << log;
        EXPECT_TRUE(UnaskedLines().empty());
        ResetErrorFiles();
        std::filesystem::remove("Error_and_Messages_1.log");
        std::filesystem::remove("UsedKeyWords_1.dat");
    }
}

// A comma joined to digits in the words a numeric look-up took: warned once a
// line, with the values taken; remarks and values written with blanks are not.
TEST_F(ModuleEnterDataReaderWords, CommaThatEndsANumberIsWarnedOfOnce) {
    struct Case {
        const char* Line;
        std::function<void(EnterDataHandle)> Read;
        const char* Taken;  // empty: no warning
    };
    const auto real = [](EnterDataHandle id) { Ask(id, "K"); };
    const auto integer = [](EnterDataHandle id) {
        int value = 0, found = 0;
        GetData(value, id, found, {.Keyword = "K"});
    };
    const auto pair = [](EnterDataHandle id) {
        float values[2] = {};
        int found = 0;
        GetData(std::span<float>(values), id, found, {.Keyword = "K"});
    };
    const auto text = [](EnterDataHandle id) {
        std::string value;
        int found = 0;
        GetData(value, 128, id, found, {.Keyword = "K"});
    };
    const Case cases[] = {
        {"K : 0,0025", real, "0"},
        {"K : 60,5", integer, "60"},
        {"K : 0,85 120", pair, "0 85"},
        {"K : 1.5 2,5", pair, "1.5 2"},
        {"K : 1,2,3", pair, "1"},
        {"K : 0.0025 from tables 1,5", real, ""},
        {"K : 1.0 0.0 ! 1,5", pair, ""},
        {"K : 1.0    0.0", pair, ""},
        {"K : 1, 2", pair, ""},
        {"K : 0,5", text, ""},
        {"K : a,b", pair, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EnterDataHandle& id = Load("c.dat", std::string("X : 1\n") + c.Line + "\n");
        Output().Clear();
        c.Read(id);
        c.Read(id);
        Kill(id);
        const std::string expected =
            *c.Taken ? " WARNING; KEYWORD; Line 2 of c.dat: keyword " + std::string(c.Line) + " is read as " + c.Taken +
                           " (a comma ends a number; decimals are written with a point).\n"
                     : "";
        EXPECT_EQ(Output().Out(), expected);
        if (*c.Taken) {
            EXPECT_NE(ReadFile(MessageLogName()).find("WARNING    KEYWORD    Line 2 of c.dat: keyword " +
                                                      std::string(c.Line) + " is read as "),
                      std::string::npos);
        }
    }
    // Nothing is said while the bookkeeping is off.
    EndKeywordUse();
    EnterDataHandle& id = Load("c.dat", "K : 0,0025\n");
    Output().Clear();
    Ask(id, "K");
    EXPECT_EQ(Output().Out(), "");
}

// The reader removes leading blanks, not tabs: a tab-indented keyword line is
// named, a blank-indented one is read; rows of numbers stay unnamed.
TEST_F(ModuleEnterDataReaderWords, KeywordIndentedByATabIsNamed) {
    EnterDataHandle& id = Load("a.dat", "\tTIDE : 1\n    WIND : 1\n\t 1.0 2.0\n\t\tDT : 60\n\t :x\n");
    for (const char* key : {"TIDE", "WIND"}) Ask(id, key);
    Kill(id);
    std::vector<std::string> texts;
    for (const UnaskedLine& l : UnaskedLines()) texts.push_back(UnaskedLineText(l));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Line 1 of a.dat: keyword <TAB>TIDE is read by no module of this run (a tab before a "
                         "keyword is kept as part of it; did you mean TIDE?)",
                         "Line 4 of a.dat: keyword <TAB><TAB>DT is read by no module of this run (a tab before a "
                         "keyword is kept as part of it)"}));
}

// An option row whose keyword is missing names it as missing for its stop.
TEST_F(ModuleEnterDataReaderWords, MissingOptionIsNamedAsMissing) {
    struct Options {
        float Rugosity = 0;
    };
    const tidra::OptionRow<Options> rows[] = {
        {.Keyword = "RUGOSITY",
         .Field = tidra::Into(&Options::Rugosity),
         .Missing = tidra::OptionStop::Plain("Construct - M - ERR14")}};
    EnterDataHandle& id = Load("b.dat", "rugosity : 0.0025\nMANNING : 0\n");
    Options o;
    try {
        tidra::ReadOptions(id, o, rows, {.Client = "M"});
        ADD_FAILURE() << "no stop";
    } catch (const tidra::StopError& stop) {
        EXPECT_EQ(stop.Text(), "Construct - M - ERR14");
        EXPECT_EQ(stop.Context(),
                  "Keyword RUGOSITY missing, in " + (std::filesystem::current_path() / "b.dat").string());
    }
    EXPECT_NE(Output().Out().find("Line 1 of b.dat: keyword rugosity is read by no module of this run (did you "
                                  "mean RUGOSITY?)"),
              std::string::npos)
        << Output().Out();
}

TEST_F(ModuleEnterDataReaderWords, PropertyNameNotRecognisedListsTheNamesAndTheNearest) {
    struct Case {
        const char* Name;
        const char* Nearest;
    };
    for (const Case& c : {Case{"salinty", "salinity"}, Case{"Salinity", "salinity"}, Case{"tempreature", "temperature"},
                          Case{"nitrte", "nitrate or nitrite"}, Case{"clouds", ""}, Case{"ag", "age"}, Case{"xy", ""}})
        EXPECT_EQ(ModuleGlobalData::NearestPropertyName(c.Name), c.Nearest) << c.Name;

    EnterDataHandle& id = Load("w.dat", "NAME : salinty\n");
    std::string name;
    int found = 0;
    GetData(name, 128, id, found, {.SearchType = FromFile, .Keyword = "NAME"});
    Output().Clear();
    ModuleGlobalData::NameRefusedPropertyName("NAME", tidra::TrimRight(name));
    const std::vector<std::string> lines = tidra::test::SplitLines(Output().Out());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], " The property names accepted:");
    EXPECT_EQ(lines[1].rfind("  temperature, salinity, ", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back(), "  particulate contaminant, dissolved contaminant");
    // Every name once, each line in a hundred characters.
    std::string all;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        EXPECT_LE(lines[n].size(), 101u) << lines[n];
        all += lines[n] + (n + 1 < lines.size() ? "" : ",");
    }
    const ModuleGlobalData::PropList& list = ModuleGlobalData::PropertyList();
    for (int i = 1; i <= list.Count; ++i)
        EXPECT_NE(all.find(" " + tidra::TrimRight(list.Name(i)) + ","), std::string::npos) << list.Name(i);
    EXPECT_EQ(platform::ReadContextLine(),
              "Value of NAME refused: salinty (did you mean salinity? the names accepted are listed above), in " +
                  (std::filesystem::current_path() / "w.dat").string());
}

// A remark after a list is read as its values: a stop that follows names
// the word that is no number, or the words beyond the values; a list taken
// all the same is warned of once the construction is over, once a line.
TEST_F(ModuleEnterDataReaderWords, RemarkAfterAListIsReadWithItsValues) {
    const std::string list = "; a list's values run to the end of its line, so a remark after them is read as values too";
    struct Case {
        const char* Line;
        std::size_t Size;  // the values asked
        int Stat;
        std::string Context;  // the line a stop would show, before its file
        const char* Warned;   // the values taken, warned of; empty: no warning
    };
    const Case cases[] = {
        {"K : 0 600 ! ten minutes", 240, tidra::UNDEFINED_ERR_,
         "Value of K cannot be read: 0 600 ! ten minutes (the word \"!\" is not a number" + list + ")", ""},
        {"K : abc 1", 2, tidra::UNDEFINED_ERR_, "Value of K cannot be read: abc 1 (the word \"abc\" is not a number)",
         ""},
        {"K : 1 20 ! rows", 2, tidra::VALUE_READ_ERR_,
         "Value of K cannot be read: 1 20 ! rows (4 words for 2 values" + list + ")", "1 20"},
        {"K : 7 !x", 1, tidra::VALUE_READ_ERR_, "Value of K cannot be read: 7 !x (2 words for 1 value" + list + ")",
         "7"},
        // Right lines: nothing to say.
        {"K : 1 20", 2, tidra::SUCCESS_, "Last read: K : 1 20", ""},
        {"K :\t1\t20\t", 2, tidra::SUCCESS_, "Last read: K : 1\t20", ""},
        {"K : 1 20", 3, tidra::VALUE_READ_ERR_, "Last read: K : 1 20", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        Restart();
        platform::ResetReadContext();
        EnterDataHandle& id = Load("c.dat", std::string("! a remark on its own line\n") + c.Line + "\n");
        std::vector<float> values(c.Size);
        int found = 0, stat = -1;
        for (int twice = 0; twice < 2; ++twice)
            GetData(std::span<float>(values), id, found, {.Keyword = "K"}, &stat);
        EXPECT_EQ(stat, c.Stat);
        EXPECT_EQ(platform::ReadContextLine(),
                  c.Context + ", in " + (std::filesystem::current_path() / "c.dat").string());
        Kill(id);
        Output().Clear();
        ReportUnaskedLines();
        const std::string warning =
            *c.Warned ? "\n WARNING; KEYWORD; Line 2 of c.dat: keyword " + std::string(c.Line) + " is read as " +
                            c.Warned + " (only its first " +
                            (c.Size == 1 ? std::string("word is a value") : std::to_string(c.Size) + " words are values") +
                            "; the rest of the line is not read).\n\n"
                      : "";
        EXPECT_EQ(Output().Out(), warning);
    }
}

// A word's value is the whole rest of its line: a choice or a property name
// refused for a remark after it says that the word alone is accepted.
TEST_F(ModuleEnterDataReaderWords, RemarkAfterAWordIsPartOfTheValue) {
    const std::string alone = " alone is accepted: a word's value is the rest of its line, so a remark after it is "
                              "read as part of the value";
    const std::string in = ", in " + (std::filesystem::current_path() / "w.dat").string();
    struct Case {
        const char* Line;
        const char* Accepted;
        std::string Why;
    };
    const Case cases[] = {
        {"TYPE : SIGMA ! layers", "FIXSPACING, SIGMA or CARTESIAN",
         "accepted: FIXSPACING, SIGMA or CARTESIAN; SIGMA" + alone},
        {"TYPE : CARTESIAN\t!", "FIXSPACING, SIGMA or CARTESIAN",
         "accepted: FIXSPACING, SIGMA or CARTESIAN; CARTESIAN" + alone},
        {"TYPE : SIGMAX ! layers", "FIXSPACING, SIGMA or CARTESIAN", "accepted: FIXSPACING, SIGMA or CARTESIAN"},
        {"TYPE : sigma ! layers", "FIXSPACING, SIGMA or CARTESIAN", "accepted: FIXSPACING, SIGMA or CARTESIAN"},
        {"TYPE : SIGMA", "FIXSPACING or CARTESIAN", "accepted: FIXSPACING or CARTESIAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EnterDataHandle& id = Load("w.dat", std::string(c.Line) + "\n");
        std::string value;
        int found = 0;
        GetData(value, 128, id, found, {.Keyword = "TYPE"});
        NameRefusedChoice("TYPE", c.Accepted);
        const std::string line = c.Line;
        EXPECT_EQ(platform::ReadContextLine(),
                  "Value of TYPE refused: " + line.substr(line.find(':') + 2) + " (" + c.Why + ")" + in);
        Kill(id);
    }
    EnterDataHandle& id = Load("w.dat", "NAME : generic property ! tracer\n");
    std::string name;
    int found = 0;
    GetData(name, 128, id, found, {.Keyword = "NAME"});
    Output().Clear();
    ModuleGlobalData::NameRefusedPropertyName("NAME", tidra::TrimRight(name));
    EXPECT_EQ(platform::ReadContextLine(), "Value of NAME refused: generic property ! tracer (generic property" +
                                               alone + "; the names accepted are listed above)" + in);
}

}  // namespace
