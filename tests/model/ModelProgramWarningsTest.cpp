// Warnings of the model program as a user meets them: the example study
// changed in one place (a mistyped keyword, a block marker no reader knows)
// still runs to its end with 0, and once the models are constructed the line
// that no module read is named on the console and in the message log (its
// file, its line number, its keyword and the keyword it is close to). The
// example itself runs without a warning, and writes each console line once.
#include "editors/DischargesEditor.h"
#include "editors/ParticleEditor.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "model/Discharges.h"
#include "particles/LagrangianRecord.h"
#include "particles/ParticleOrigins.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// Replaces the first `from` of a file by `to`; the text must be there.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    WriteFile(file, text);
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

const std::string Warning = "WARNING; KEYWORD; ";
// What every warning of a line that nothing read says.
const std::string Unread = " is read by no module of this run";

class ModelProgramWarnings : public ExampleStudyTest {};

TEST_F(ModelProgramWarnings, ExampleRunsWithoutWarningAndWritesEachLineOnce) {
    for (const char* console : {"console_1.txt", "console_2.txt"})
        EXPECT_EQ(Count(ReadFile(Exe() / console), Unread), 0u) << ReadFile(Exe() / console);
    const ProgramRun run = RunFirst();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_EQ(Count(run.Console, Unread), 0u) << run.Console;
    EXPECT_EQ(Count(MessageLog(), Unread), 0u) << MessageLog();
    // The closure is allocated for every thread, the run reports its end from
    // the driver and from the hydrodynamics: each is told once.
    EXPECT_EQ(Count(run.Console, "allocation memory GOTM.."), 1u) << run.Console;
    EXPECT_EQ(Count(run.Console, "-----Current Simulation Instant"), 1u) << run.Console;
    EXPECT_EQ(Count(run.Console, "-----System Time"), 1u) << run.Console;
}

// The example's discharges and particles as their editors write them back, with
// a new discharge of the editor's defaults beside the river: every keyword
// they write is one the run knows.
TEST_F(ModelProgramWarnings, FilesTheEditorsWriteRunWithoutWarning) {
    const std::string discharges = (Study() / "data" / "Discharges_1.dat").string();
    {
        ModuleDischarges::DischargesRecord record;
        ScopeExit release([&] {
            while (record.FirstDischarge) {
                ModuleDischarges::Discharge* d = record.FirstDischarge;
                ModuleDischarges::RemoveDischarge(record, d);
            }
        });
        int stat = -1;
        ModuleEnterData::ConstructEnterData(discharges, record.ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
        ModuleDischarges::Construct_DischargeList(record, "<begindischarge>", "<enddischarge>",
                                                  ModuleDischarges::EditorMode);
        ModuleEnterData::KillEnterData(record.ObjEnterData, &stat);
        ModuleDischarges::Discharge* added = DischargesEditor::NewDischarge();
        added->I_CELL = 10;
        added->J_CELL = 3;
        added->K_CELL = 4;
        ModuleDischarges::Add_Discharge(record, added);
        for (const char* name : {"temperature", "salinity", "generic property"})
            ModuleDischarges::Add_Property(*added, DischargesEditor::NewDischargeProperty(name));
        DischargesEditor::WriteDischargesDataFile(record, discharges);
    }
    const std::string particles = (Study() / "data" / "Lagrangian_1.dat").string();
    {
        ModuleLagrangian::LagrangianObject object;
        ScopeExit release([&] {
            while (object.FirstOrigin) {
                ModuleLagrangian::Origin* o = object.FirstOrigin;
                ModuleLagrangian::DeleteOrigin(object.FirstOrigin, o, object.nOrigins);
            }
        });
        int stat = -1;
        ModuleEnterData::ConstructEnterData(particles, object.ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, 0);
        ModuleLagrangian::ConstructOrigins(object, true);
        ModuleEnterData::KillEnterData(object.ObjEnterData, &stat);
        ParticleEditor::WriteLagrangianDataFile(object, particles, "");
    }
    const ProgramRun run = RunFirst();
    ASSERT_EQ(run.ExitCode, 0) << run.Console << ReadFile(discharges) << ReadFile(particles);
    EXPECT_EQ(Count(run.Console, Unread), 0u) << run.Console << ReadFile(discharges) << ReadFile(particles);
}

struct WarningCase {
    std::string Name;
    std::function<void(const fs::path& data)> Spoil;
    std::string Text;  // the warning, without its kind
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.Name; }

std::vector<WarningCase> Cases() {
    using P = const fs::path&;
    return {
        {"KeywordMistyped", [](P d) { Replace(d / "Hydrodynamic_1.dat", "TIDE : 1", "TIDES : 1"); },
         "Line 2 of ..\\data\\Hydrodynamic_1.dat: keyword TIDES is read by no module of this run (did you mean TIDE?)"},
        {"BlockKeywordSwapped",
         [](P d) { Replace(d / "Discharges_1.dat", "DEFAULT_FLOW_VALUE", "DEFAULT_FLOW_VALEU"); },
         "Line 7 of ..\\data\\Discharges_1.dat: keyword DEFAULT_FLOW_VALEU is read by no module of this run "
         "(did you mean DEFAULT_FLOW_VALUE?)"},
        // One warning for the block: its lines are not named on their own.
        {"BlockMarkerMistyped", [](P d) { Replace(d / "Discharges_1.dat", "<begindischarge>", "<begindischage>"); },
         "Line 1 of ..\\data\\Discharges_1.dat: block <begindischage> is read by no module of this run "
         "(did you mean <begindischarge>?)"},
        {"KeywordInAnotherCase", [](P d) { Replace(d / "Model_1.dat", "DT : 60", "Dt : 60\nDT : 60"); },
         "Line 4 of ..\\data\\Model_1.dat: keyword Dt is read by no module of this run (did you mean DT?)"},
        {"KeywordCloseToNone", [](P d) { Replace(d / "Geometry_1.dat", "MINIMUMDEPTH", "COLOUR : blue\nMINIMUMDEPTH"); },
         "Line 1 of ..\\data\\Geometry_1.dat: keyword COLOUR is read by no module of this run"},
        {"KeyOfTheFileNameList",
         [](P d) { Replace(d / "Nomfich_1.dat", "IN_BATIM", "IN_TIDE : ..\\Tides.dat\nIN_BATIM"); },
         "Line 1 of nomfich.dat: keyword IN_TIDE is read by no module of this run (did you mean IN_TIDES?)"},
    };
}

// The number of warnings the run's end line tells.
int WarningsTold(const std::string& console) {
    if (console.find(" The run gave no warning") != std::string::npos) return 0;
    const std::string lead = " The run gave ";
    const auto at = console.rfind(lead);
    if (at == std::string::npos) return -1;
    return std::stoi(console.substr(at + lead.size()));
}

std::size_t LinesStarting(const std::string& text, const std::string& lead) {
    std::size_t n = 0;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(lead, 0) == 0) ++n;
    return n;
}

class ModelProgramWarningsTable : public ModelProgramWarnings, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(ModelProgramWarningsTable, NameTheLineAndRunOn) {
    const WarningCase& c = GetParam();
    c.Spoil(Study() / "data");
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun run = RunFirst();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_EQ(Count(run.Console, Unread), 1u) << run.Console;
    EXPECT_EQ(Count(run.Console, " " + Warning + c.Text + ".\n"), 1u) << run.Console;
    const std::string log = MessageLog();
    EXPECT_EQ(Count(log, Unread), 1u) << log;
    EXPECT_EQ(Count(log, "WARNING    KEYWORD    " + c.Text + ".\n"), 1u) << log;
    EXPECT_EQ(WarningsTold(run.Console), 1) << run.Console;
    // The run went on to its end.
    Results5 results(Study() / "res" / "TransientHydrodynamics_1.hdf5");
    EXPECT_TRUE(results.Open());
}

INSTANTIATE_TEST_SUITE_P(Spoilt, ModelProgramWarningsTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

// Every warning a module gives is counted once, whatever module gives it and
// whatever lines of its own it writes before: the run's end line tells as many
// warnings as the console shows lines " WARNING; ...".
struct CountedCase {
    std::string Name;
    int Run;  // 1, or 2: the child that continues run 1
    std::vector<StudyChange> Changes;
    std::string Line;  // the module's own line of the warning, on the console
    int Warnings;      // that the run gives (the example itself gives none)
};
void PrintTo(const CountedCase& c, std::ostream* os) { *os << c.Name; }

std::vector<CountedCase> CountedCases() {
    return {
        {"NoMODVISH", 1, {{"data/Turbulence_1.dat", "MODVISH : constant\n", ""}},
         " Subroutine TurbulenceOptions; module ModuleTurbulence. WRN02.", 1},
        // VISH_REF and HORCON take their defaults; VISCOSITY_H is not read.
        {"NoHORCON", 1,
         {{"data/Turbulence_1.dat", "MODVISH : constant", "MODVISH : smagorinsky"}}, " Keyword - HORCON", 3},
        {"GeographicCut", 1, {{"data/Discharges_1.dat", "K_CELL : 4\n", "K_CELL : 4\nGEOGRAFIC_X : 38 30\n"}},
         " Subroutine Construct_Discharges; ModuleDischarges. WRN01", 1},
        // The child's list names its father's water properties, which no
        // property reads.
        {"FatherUnread", 2, {{"data/WaterProperties_2.dat", "OLD : 1\n", "", true}},
         " WARNING; KEYWORD; The file-name list names EUL_INI : ..\\res\\FinalWaterProperty_1.hdf, but no property "
         "of ..\\data\\WaterProperties_2.dat has OLD : 1: the water properties do not start from that file (give "
         "OLD : 1 in the property blocks that continue the run before).", 1},
    };
}

class ModelProgramWarningCount : public ModelProgramWarnings, public ::testing::WithParamInterface<CountedCase> {};

TEST_P(ModelProgramWarningCount, EndLineTellsAll) {
    const CountedCase& c = GetParam();
    ASSERT_TRUE(Make(c.Changes));
    PrepareFirst();
    if (c.Run == 2)
        fs::copy_file(Study() / "data" / "Nomfich_2.dat", Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
    const ProgramRun run = RunIn(Exe(), TIDRA_MODEL_PROGRAM);
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_NE(run.Console.find(c.Line + "\n"), std::string::npos) << run.Console;
    const int told = WarningsTold(run.Console);
    EXPECT_EQ(told, c.Warnings) << run.Console;
    EXPECT_EQ(static_cast<std::size_t>(told), LinesStarting(run.Console, " WARNING; ")) << run.Console;
}

INSTANTIATE_TEST_SUITE_P(M, ModelProgramWarningCount, ::testing::ValuesIn(CountedCases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test
