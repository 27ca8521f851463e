// Options read from a table of keyword rows: the same look-ups, log lines and
// console lines as hand-written GetData calls, the order of the stops, rows
// read only under a condition, older keyword forms and an editor's copy.
#include "foundation/OptionsReader.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include <map>
#include <filesystem>
#include <string>
#include <vector>

using namespace ModuleEnterData;
using namespace tidra;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class ModuleEnterDataOptionsReader : public TempDirTest {
protected:
    void Load(std::string_view text) {
        if (File) KillEnterData(File);
        WriteFile("options.dat", text);
        int stat = -1;
        ConstructEnterData("options.dat", File, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    void TearDown() override {
        if (File) KillEnterData(File);
        TempDirTest::TearDown();
    }
    // Lines a log file gained since the last look at it.
    std::vector<std::string> NewLines(const std::string& name) {
        const std::vector<std::string> lines = ReadLines(name);
        std::size_t& seen = seen_[name];
        std::vector<std::string> added;
        if (lines.size() > seen) added.assign(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end());
        seen = lines.size();
        return added;
    }
    std::vector<std::string> NewKeywordLines() { return NewLines(UsedKeywordLogName()); }
    std::vector<std::string> NewMessageLines() { return NewLines(MessageLogName()); }
    // The keywords of the lines that a used-keyword log gained (a fatal report
    // closes the logs: give the name it had).
    std::vector<std::string> NewKeywords(const std::string& log = UsedKeywordLogName()) {
        std::vector<std::string> keywords;
        for (const std::string& line : NewLines(log)) keywords.push_back(Trim(line.substr(0, 26)));
        return keywords;
    }

    EnterDataHandle File = nullptr;

private:
    std::map<std::string, std::size_t> seen_;
};

struct Kinds {
    int Count = -1;
    int Level = -1;
    int Copy = -1;
    float Rate = -1;
    float Missing = -1;
    double Angle = -1;
    bool On = false;
    ModuleTime::DateTime Start;
    std::string Name;
    std::vector<float> Pair = std::vector<float>(2, -1.0f);
    std::vector<int> Triple = std::vector<int>(3, -1);
};

// Every kind of member, defaults of every form, a block search, another
// client, a description and a case-blind keyword: the table writes the
// used-keyword log and the message log exactly as the same calls by hand.
TEST_F(ModuleEnterDataOptionsReader, SameLookUpsAsHandWrittenCalls) {
    Load("COUNT : 7\nRATE : 2.5\nSTART : 2002 3 4 5 6 7\nname : lower\nPAIR : 1 2\n"
         "<begin>\nANGLE : 90\n<end>\n");
    const OptionRow<Kinds> rows[] = {
        {.Keyword = "COUNT", .Field = Into(&Kinds::Count, 1)},
        {.Keyword = "LEVEL", .Field = Into(&Kinds::Level, 0)},
        {.Keyword = "COPY", .Field = Into(&Kinds::Copy, &Kinds::Count)},
        {.Keyword = "RATE", .Field = Into(&Kinds::Rate)},
        {.Keyword = "MISSING", .Field = Into(&Kinds::Missing), .Description = "The missing rate"},
        {.Keyword = "ANGLE", .Field = Into(&Kinds::Angle, 0.0), .SearchType = FromBlock},
        {.Keyword = "ON", .Field = Into(&Kinds::On, true), .Client = "ModuleOther"},
        {.Keyword = "START", .Field = Into(&Kinds::Start)},
        {.Keyword = "NAME", .Field = IntoText(&Kinds::Name, 128, "none"), .MatchCase = false},
        {.Keyword = "PAIR", .Field = IntoVector(&Kinds::Pair)},
        {.Keyword = "TRIPLE", .Field = IntoVector(&Kinds::Triple, 4)},
    };
    int client = 0;
    bool block = false;
    ExtractBlockFromBuffer(File, client, "<begin>", "<end>", block);
    ASSERT_TRUE(block);

    Kinds table;
    ReadOptions(File, table, rows, {.Client = "ModuleTest"});
    const std::vector<std::string> tableLog = NewKeywordLines();
    const std::vector<std::string> tableMessages = NewMessageLines();

    Kinds hand;
    int found = 0, stat = 0;
    const std::string_view c = "ModuleTest";
    GetData(hand.Count, File, found, {.Keyword = "COUNT", .Default = 1, .Client = c}, &stat);
    GetData(hand.Level, File, found, {.Keyword = "LEVEL", .Default = 0, .Client = c}, &stat);
    GetData(hand.Copy, File, found, {.Keyword = "COPY", .Default = hand.Count, .Client = c}, &stat);
    GetData(hand.Rate, File, found, {.Keyword = "RATE", .Client = c}, &stat);
    GetData(hand.Missing, File, found, {.Description = "The missing rate", .Keyword = "MISSING", .Client = c}, &stat);
    GetData(hand.Angle, File, found, {.SearchType = FromBlock, .Keyword = "ANGLE", .Default = 0.0, .Client = c},
            &stat);
    GetData(hand.On, File, found, {.Keyword = "ON", .Default = true, .Client = "ModuleOther"}, &stat);
    GetData(hand.Start, File, found, {.Keyword = "START", .Client = c}, &stat);
    GetData(hand.Name, 128, File, found, {.Keyword = "NAME", .Default = "none", .Client = c, .MatchCase = false},
            &stat);
    GetData(std::span(hand.Pair), File, found, {.Keyword = "PAIR", .Client = c}, &stat);
    GetData(std::span(hand.Triple), File, found, {.Keyword = "TRIPLE", .Default = 4, .Client = c}, &stat);

    EXPECT_EQ(tableLog.size(), 11u);
    EXPECT_EQ(tableLog, NewKeywordLines());
    EXPECT_FALSE(tableMessages.empty());
    EXPECT_EQ(tableMessages, NewMessageLines());

    EXPECT_EQ(table.Count, 7);
    EXPECT_EQ(table.Level, 0);
    EXPECT_EQ(table.Copy, 7);
    EXPECT_EQ(table.Rate, 2.5f);
    EXPECT_EQ(table.Missing, NullReal4);
    EXPECT_EQ(table.Angle, 90.0);
    EXPECT_TRUE(table.On);
    EXPECT_TRUE(ModuleTime::TimeEqual(table.Start, hand.Start));
    EXPECT_EQ(table.Start.Day, 4.0f);
    EXPECT_EQ(table.Name, CutPad("lower", 128));
    EXPECT_EQ(table.Pair, (std::vector<float>{1, 2}));
    EXPECT_EQ(table.Triple, (std::vector<int>{4, 4, 4}));
    Block_Unlock(File, client);
}

struct Pair {
    int N = 0;
    int M = 0;
};

// Rows are read in order and each row's stops come status, missing, invalid,
// After; so with two faulty keywords the first row's stop wins.
TEST_F(ModuleEnterDataOptionsReader, FirstFaultyRowStops) {
    const OptionRow<Pair> rows[] = {
        {.Keyword = "N",
         .Field = Into(&Pair::N),
         .BadStatus = OptionStop::Plain("N status"),
         .Missing = OptionStop::Plain("N missing"),
         .Valid = [](const Pair& p) { return p.N > 0; },
         .Invalid = OptionStop::Report(KEYWORD, "N invalid")},
        {.Keyword = "M",
         .Field = Into(&Pair::M, 0),
         .BadStatus = OptionStop::Report(INTERNAL, "M status"),
         .After = [](Pair& p, const OptionLookup&) {
             if (p.M > 100) Stop("M too large");
         }},
    };
    struct Case {
        std::string File;
        std::string Stop;       // a plain stop's text, or a fatal report's message
        bool Fatal = false;
        std::vector<std::string> Console = {};
    };
    const std::vector<Case> cases{
        {"N : x\nM : y\n", "N status"},
        {"M : y\n", "N missing"},
        {"N : 0\nM : y\n", "N invalid", true, {"", " FATAL; KEYWORD; N invalid.", ""}},
        {"N : 5\nM : y\n", "M status", true, {"", " FATAL; INTERNAL; M status.", ""}},
        {"N : 5\nM : 500\n", "M too large"},
        {"N : 5\n", ""},
    };
    for (const Case& c : cases) {
        Load(c.File);
        Output().Clear();
        NewKeywords();
        const std::string log = UsedKeywordLogName();
        Pair p;
        if (c.Stop.empty())
            ReadOptions(File, p, rows, {.Client = "ModuleTest"});
        else if (c.Fatal)
            EXPECT_FATAL_REPORT(ReadOptions(File, p, rows, {.Client = "ModuleTest"}), c.Stop);
        else
            EXPECT_STOP(ReadOptions(File, p, rows, {.Client = "ModuleTest"}), c.Stop);
        EXPECT_EQ(Output().OutLines(), c.Console) << c.File;
        const std::vector<std::string> logged = NewKeywords(log.empty() ? UsedKeywordLogName() : log);
        EXPECT_EQ(logged.size(), c.File.starts_with("N : 5") ? 2u : 1u) << c.File;
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.front(), "N");
    }
}

// A code that selects nothing: the stop's context names the keyword, its
// value as the file writes it, the codes accepted and the file.
TEST_F(ModuleEnterDataOptionsReader, RefusedCodeNamesTheAcceptedCodes) {
    const OptionRow<Pair> rows[] = {
        {.Keyword = "N",
         .Field = Into(&Pair::N, 1),
         .Valid = [](const Pair& p) { return p.N == 1 || p.N == 2; },
         .Invalid = OptionStop::Plain("N invalid"),
         .Accepted = "1 or 2"},
        {.Keyword = "M", .Field = Into(&Pair::M, 0)},
    };
    Load("M : 3\nN : 07\n");
    Pair p;
    try {
        ReadOptions(File, p, rows, {.Client = "ModuleTest"});
        ADD_FAILURE() << "no stop";
    } catch (const StopError& stop) {
        EXPECT_EQ(stop.Text(), "N invalid");
        EXPECT_EQ(stop.Context(), "Value of N refused: 07 (accepted: 1 or 2), in " +
                                      (std::filesystem::current_path() / "options.dat").string());
    }
}

struct Ocean {
    bool Baroclinic = false;
    bool Ramp = false;
    float Periods = -1;
    float Advection = -1;
    std::vector<float> Output = std::vector<float>(2, -1.0f);
    bool OutputOn = false;
    int OutputFound = -1;
};

const OptionRow<Ocean> kOceanRows[] = {
    {.Keyword = "BAROCLINIC", .Field = Into(&Ocean::Baroclinic, false)},
    {.Keyword = "RAMP", .Field = Into(&Ocean::Ramp, false), .When = [](const Ocean& o) { return o.Baroclinic; }},
    {.Keyword = "PERIODS",
     .Field = Into(&Ocean::Periods, 1.0f),
     .When = [](const Ocean& o) { return o.Baroclinic && o.Ramp; }},
    {.Keyword = "HMIN_ADVECTION", .Field = Into(&Ocean::Advection, 0.5f)},
    {.Keyword = "HMIN_CONVECTION",
     .Field = Into(&Ocean::Advection, 0.5f),
     .OlderForm = true,
     .After = [](Ocean&, const OptionLookup& l) {
         if (l.Found) ReportError(WARNING, KEYWORD, "Change keyword HMIN_CONVECTION", !l.FromEditor);
     }},
    {.Keyword = "OUTPUT_TIME",
     .Field = IntoVector(&Ocean::Output),
     .EditorOnly = true,
     .After = [](Ocean& o, const OptionLookup& l) {
         o.OutputOn = l.Status == SUCCESS_ && l.Found == 2;
         o.OutputFound = l.Found;
     }},
};

// Rows under a condition, an older keyword form with its warning, and rows
// that only an option editor reads, on its own copy of the options.
TEST_F(ModuleEnterDataOptionsReader, ConditionalRowsAndEditorCopy) {
    const std::string warning = " WARNING; KEYWORD; Change keyword HMIN_CONVECTION.";
    Load("RAMP : 1\nPERIODS : 3\nHMIN_CONVECTION : 0.3\nOUTPUT_TIME : 0 3600\n");
    Ocean model;
    ReadOptions(File, model, kOceanRows, {.Client = "ModuleOcean"});
    EXPECT_FALSE(model.Ramp);
    EXPECT_EQ(model.Periods, -1.0f);
    EXPECT_EQ(model.Advection, 0.3f);
    EXPECT_EQ(model.Output, (std::vector<float>{-1, -1}));
    EXPECT_EQ(model.OutputFound, -1);
    EXPECT_EQ(NewKeywords(), (std::vector<std::string>{"BAROCLINIC", "HMIN_ADVECTION", "HMIN_CONVECTION"}));
    EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", warning, ""}));

    // The editor reads the same file into a copy: the warning reaches the
    // message log only, the editor's rows are read, the model's options stay.
    Output().Clear();
    NewMessageLines();
    Ocean copy = Ocean{};
    ReadOptions(File, copy, kOceanRows, {.Client = "ModuleOcean", .FromEditor = true});
    EXPECT_TRUE(copy.OutputOn);
    EXPECT_EQ(copy.Output, (std::vector<float>{0, 3600}));
    EXPECT_EQ(copy.Advection, 0.3f);
    EXPECT_TRUE(Output().OutLines().empty());
    EXPECT_EQ(NewMessageLines().size(), 1u);
    EXPECT_EQ(NewKeywords(),
              (std::vector<std::string>{"BAROCLINIC", "HMIN_ADVECTION", "HMIN_CONVECTION", "OUTPUT_TIME"}));
    EXPECT_FALSE(model.OutputOn);
    EXPECT_EQ(model.Output, (std::vector<float>{-1, -1}));

    // Both forms present: the current one wins and the older one is not looked
    // up; one output value gives a status the row's After sees.
    Load("BAROCLINIC : 1\nRAMP : 1\nHMIN_ADVECTION : 0.2\nHMIN_CONVECTION : 0.3\nOUTPUT_TIME : 3600\n");
    Output().Clear();
    Ocean again;
    ReadOptions(File, again, kOceanRows, {.Client = "ModuleOcean", .FromEditor = true});
    EXPECT_TRUE(again.Ramp);
    EXPECT_EQ(again.Periods, 1.0f);
    EXPECT_EQ(again.Advection, 0.2f);
    EXPECT_FALSE(again.OutputOn);
    EXPECT_EQ(again.OutputFound, 1);
    EXPECT_EQ(NewKeywords(),
              (std::vector<std::string>{"BAROCLINIC", "RAMP", "PERIODS", "HMIN_ADVECTION", "OUTPUT_TIME"}));
    EXPECT_TRUE(Output().OutLines().empty());
}

}  // namespace
