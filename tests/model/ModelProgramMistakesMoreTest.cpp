// More mistakes made one at a time in the data files of the example study
// (examples/estuary): values the model cannot use, refused where they are
// read, and warnings of the model's steps that the run's end counts. A value
// refused stops the run naming the keyword, its value, what is accepted and
// the file; a warning lets the run go on to 0, and the end line counts it and
// the message log holds it.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// One change to a file of the study: the text replaced and the text put in
// its place (an empty From: To is added at the end of the file).
struct MoreChange {
    std::string File = {};  // in the study's folder ("data/Bottom_1.dat")
    std::string From = {}, To = {};
    // A change made by a function of the text, in place of From and To.
    std::function<std::string(const std::string&)> Edit = {};
};

struct MoreCase {
    std::string Name = {};
    std::vector<MoreChange> Changes = {};
    // A run that stops: its line on the console, its line in the log when not
    // the same, the line after it (less ", in ", the file and the key of the
    // file-name list that names it), and that file and key.
    std::string Stop = {}, Logged = {}, Fix = {}, File = {}, Key = {};
    // A run that goes on: the line its warning writes in the message log.
    std::string Warning = {};
};

// The bathymetry with cell (row, column) on land.
std::string WithLand(const std::string& text, int row, int column) {
    std::vector<std::string> lines = SplitLines(text);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "<BeginBathymetry>") ++at;
    const std::size_t cell = at + 1 + static_cast<std::size_t>((row - 1) * 30 + column - 1);
    EXPECT_LT(cell, lines.size());
    if (cell < lines.size()) lines[cell] = "-99";
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

const std::string Particles = "data/Lagrangian_1.dat";
const std::string NbrPartic = "NBR_PARTIC        : 10";
const std::string OriginStop = "ConstructOrigins - ModuleLagrangian - ";
// A bottom of roughness 0 has no friction.
const std::string BottomRoughness = " (a roughness of 0 (no friction) or more is needed)";
const std::string SurfaceRoughness = " (a roughness length of 0 m or more is needed)";

const std::vector<MoreCase>& Cases() {
    static const std::vector<MoreCase> cases = {
        {.Name = "NoParticle",
         .Changes = {{.File = Particles, .From = NbrPartic, .To = "NBR_PARTIC        : 0"}},
         .Stop = OriginStop + "ERR14",
         .Fix = "Value of NBR_PARTIC of origin Outfall refused: 0 (the particles of each emission: at least 1 is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "ParticlesBelowZero",
         .Changes = {{.File = Particles, .From = NbrPartic, .To = "NBR_PARTIC        : -10"}},
         .Stop = OriginStop + "ERR14",
         .Fix = "Value of NBR_PARTIC of origin Outfall refused: -10 (the particles of each emission: at least 1 is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "NoFlow",
         .Changes = {{.File = Particles, .From = "FLOW              : 1", .To = "FLOW              : 0"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of FLOW of origin Outfall refused: 0 (a flow of more than 0 m3/s is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "FlowBelowZero",
         .Changes = {{.File = Particles, .From = "FLOW              : 1", .To = "FLOW              : -1"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of FLOW of origin Outfall refused: -1 (a flow of more than 0 m3/s is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "InstantaneousPointOfNoVolume",
         .Changes = {{.File = Particles,
                      .From = "EMISSION_TEMPORAL : Continuous\nDT_EMIT           : 600\nFLOW              : 1",
                      .To = "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME      : 0"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of POINT_VOLUME of origin Outfall refused: 0 (a volume of more than 0 m3 is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "BottomRoughnessBelowZero",
         .Changes = {{.File = "data/Bottom_1.dat", .From = "RUGOSITY : 0.0025", .To = "RUGOSITY : -1"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    Construct_GlobalVariables - Bottom - ERR13a.",
         .Fix = "Value of RUGOSITY refused: -1" + BottomRoughness,
         .File = "data/Bottom_1.dat",
         .Key = "BOT_DAT"},
        {.Name = "SurfaceRoughnessBelowZero",
         .Changes = {{.File = "data/Surface_1.dat", .From = "RUGOSITY : 0.0025", .To = "RUGOSITY : -1"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ConstructGlobal - ModuleSurface ERR01a.",
         .Fix = "Value of RUGOSITY refused: -1" + SurfaceRoughness,
         .File = "data/Surface_1.dat",
         .Key = "SURF_DAT"},
        {.Name = "WaveBreakingOnAThickTopLayer",
         .Changes = {{.File = "data/gotmturb_1.inp", .From = "CRAIG_BANNER = .false.", .To = "CRAIG_BANNER = .true."},
                     {.File = "data/gotmturb_1.inp", .From = "FLUX_BDY = .false.", .To = "FLUX_BDY = .true."}},
         .Warning = "WARNING    INTERNAL   Surface roughness length smaller than thickness of upper grid box: "
                    "calculations might be inaccurate in the Craig and Banner surface wave breaking "
                    "parameterisation; computation is continued."},
        {.Name = "MomentumIntoAClosedFace",
         .Changes = {{.File = "data/Hydrodynamic_1.dat", .To = "MOMENTUM_DISCHARGE : 1\n"},
                     {.File = "data/Discharges_1.dat",
                      .From = "DEFAULT_FLOW_VALUE : 50\n",
                      .To = "DEFAULT_FLOW_VALUE : 50\nDEFAULT_VELOCITY_VALUE : 0.5 0\n"},
                     // The river's cell (row 10, column 2) between land on both sides.
                     {.File = "Bathymetry.dat", .Edit = [](const std::string& t) { return WithLand(t, 10, 3); }}},
         .Warning = "WARNING    INTERNAL   Discharge 1 (cell 10 2 4) brings momentum into a face that is not computed: "
                    "its momentum is not taken (told once a run) - ModifyMomentumDischarge - ModuleHydrodynamic - "
                    "WARN01."},
    };
    return cases;
}

// One set-up of the study for all the rows: each row changes its files, runs
// run 1 again and puts the files back.
class ModelProgramMistakesMore : public ExampleStudyTest {
protected:
    void Check(const MoreCase& c) {
        ScopeExit restore([&] { Restore(); });
        for (const MoreChange& change : c.Changes) {
            const fs::path file = Study() / change.File;
            if (change.Edit)
                Rewrite(file, change.Edit(ReadFile(file)));
            else
                ASSERT_TRUE(Change(file, change.From, change.To));
        }
        PrepareFirst();
        const ProgramRun run = c.Warning.empty() ? RunStoppingIn(Exe()) : RunIn(Exe(), TIDRA_MODEL_PROGRAM);
        const std::string log = MessageLog();
        if (!c.Warning.empty()) {
            // The run goes on to its end; its end line counts the warning, which the log holds.
            EXPECT_EQ(run.ExitCode, 0) << run.Console;
            EXPECT_NE(log.find(c.Warning + "\n"), std::string::npos) << log;
            EXPECT_EQ(run.LastLine(), " The run gave 1 warning: it is on the console above and in the message log " +
                                          (Exe() / "Error_and_Messages_1.log").string() + ".")
                << run.Console;
            return;
        }
        EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
        ExpectStopAtEnd(run, log, c.Stop, c.Logged,
                        c.Fix + ", in " + (Study() / c.File).string() + Named(Exe().string(), c.Key));
    }
};

TEST_F(ModelProgramMistakesMore, NoneRunsSilently) {
    for (const MoreCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        Check(c);
    }
    // The study as it was runs to its end without a warning.
    const ProgramRun run = RunFirst();
    EXPECT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_EQ(run.LastLine().rfind(" The run gave no warning", 0), 0u) << run.Console;
}

}  // namespace
}  // namespace tidra::test
