// A run tree made in the program and run by its batch file on the model
// program: the example estuary (its bathymetry, tide, river of fresh water,
// temperature, salinity and tracer, turbulence, particles from an outfall),
// set up by the scripted user as Run_1, continued by Run_2 inserted under it,
// and run whole over both spans by Run_3, a second top-level run. The child
// continues every module of its father: at every output the two runs share,
// the child's results equal the unbroken run's to the last bit, its
// particles included, and its particles go on from its father's. Spans of one hour (the example's are
// twelve), with each vertical model, in the example's scheme (Leendertse's)
// and in Abbott's.
#include "ModelProgramStudyFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace platform;
using namespace tidra::app;

const fs::path Example = TIDRA_EXAMPLE_DIR;

// The example's line of a keyword replaced (or the line added).
std::string WithLine(std::string text, const std::string& keyword, const std::string& line) {
    const std::size_t at = text.find(keyword + " ");
    if (at == std::string::npos) return text + line + "\n";
    return text.replace(at, text.find('\n', at) - at, line);
}

struct Model {
    const char* Name;
    const char* Vertical;  // MODTURB of the turbulence data file
    bool Abbott = false;   // the example's scheme (Leendertse's) unless set
};

void PrintTo(const Model& m, std::ostream* os) { *os << m.Name; }

class ModelProgramRunTree : public ProgramStudy, public ::testing::WithParamInterface<Model> {
protected:
    void InsertRunUnder(const std::string& node) {
        Select(node);
        user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
        user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
        ASSERT_TRUE(user.Pending().empty());
    }

    // The project and its simulation "Estuary" on the example's bathymetry
    // and tide; Run_1 with the example's data files, as the user writes them
    // (in Notepad) after Insert Run: the span cut to an hour, results every
    // 600 s, the vertical model and the scheme given. Then Run_2 inserted
    // under Run_1 and the unbroken Run_3 over both hours. (Shorter spans let
    // the closure's first step of the child pass with a bottom forcing that
    // is not its father's.)
    void SetUpTree(const std::string& vertical, bool abbott = false) {
        NewProjectAndSimulation("Estuary Study", "Estuary", Example / "Bathymetry.dat", Example / "Tides.dat");
        ASSERT_FALSE(HasFatalFailure());
        InsertRunUnder("Estuary");
        for (const char* file : {"Model", "Hydrodynamic", "Geometry", "Discharges", "Turbulence", "Bottom", "Surface",
                                 "WaterProperties", "Lagrangian"}) {
            const std::string name = std::string(file) + "_1.dat";
            std::string text = ReadFile(Example / "data" / name);
            ASSERT_FALSE(text.empty()) << name;
            for (std::size_t at = 0; (at = text.find("OUTPUT_TIME : 0 3600", at)) != std::string::npos;)
                text.replace(at, 20, "OUTPUT_TIME : 0 600");
            if (name == "Model_1.dat") text = WithLine(text, "END", "END : 2000 1 1 1 0 0");
            if (name == "Hydrodynamic_1.dat" && abbott) text += "DISCRETIZATION : 1\n";
            if (name == "Turbulence_1.dat")
                text = WithLine(text, "MODTURB", std::string("MODTURB : ") + vertical + "\nVISCOSITY_V : 0.001");
            WriteFile(Data() / name, text);
        }
        WriteFile(Data() / "gotmturb_1.inp", ReadFile(Example / "data" / "gotmturb_1.inp"));

        InsertRunUnder("Run_1");
        InsertRunUnder("Estuary");
        WriteFile(Data() / "Model_3.dat", WithLine(ReadFile(Data() / "Model_3.dat"), "END",
                                                   "END                     : 2000.  1.  1.  2.  0.  0."));
    }

    // The three runs through Select Runs, in the tree's order.
    DWORD RunTheTree() { return CreateNomfichsAndSelectRuns({"Run_1", "Run_2", "Run_3"}, 230); }

    fs::path Data() const { return ProjectDir() / "Estuary" / "data"; }
    fs::path Res(const std::string& file) const { return ProjectDir() / "Estuary" / "res" / file; }
};

// The results of run n that both runs write every 600 s: the child's first
// instant is written by its first step, the others at the unbroken run's
// instants 8 to 13.
constexpr int FatherInstants = 7, ChildInstants = 7, WholeInstants = 13, Shift = 6;

TEST_P(ModelProgramRunTree, ChildMadeInTheProgramEqualsTheUnbrokenRun) {
    SetUpTree(GetParam().Vertical, GetParam().Abbott);
    ASSERT_FALSE(HasFatalFailure());
    const DWORD code = RunTheTree();
    ASSERT_EQ(code, 0u) << transcript;
    EXPECT_EQ(transcript.find("ended with exit code"), std::string::npos) << transcript;

    Results5 child(Res("TransientHydrodynamics_2.hdf5")), whole(Res("TransientHydrodynamics_3.hdf5"));
    ASSERT_TRUE(child.Open() && whole.Open()) << transcript;
    ASSERT_EQ(child.Count("/Results/Waterlevel"), ChildInstants);
    ASSERT_EQ(whole.Count("/Results/Waterlevel"), WholeInstants);
    for (int n = 2; n <= ChildInstants; ++n)
        for (const auto& [group, stem] :
             {std::pair{"/Time", "Time"}, std::pair{"/Results/Waterlevel", "Waterlevel"},
              std::pair{"/Results/Velocity/X", "Vel. X"}, std::pair{"/Results/Velocity/Y", "Vel. Y"},
              std::pair{"/Results/Velocity/Z", "Vel. Z"}}) {
            SCOPED_TRACE(std::string(stem) + " at instant " + std::to_string(n) + " of the child run");
            EXPECT_EQ(Bits(child.Instant(group, stem, n).Values), Bits(whole.Instant(group, stem, n + Shift).Values));
        }
    for (const auto& [file, name] : {std::pair{"TransientWaterProperties", "temperature"},
                                     std::pair{"TransientWaterProperties", "salinity"},
                                     std::pair{"TransientWaterProperties", "generic property"},
                                     std::pair{"TransientTurbulence", "Vertical Viscosity"}}) {
        SCOPED_TRACE(name);
        const auto a = Instants4(Res(std::string(file) + "_2.hdf"), name);
        const auto b = Instants4(Res(std::string(file) + "_3.hdf"), name);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(ChildInstants));
        ASSERT_EQ(b.size(), static_cast<std::size_t>(WholeInstants));
        for (int n = 2; n <= ChildInstants; ++n)
            EXPECT_EQ(Bits(a.at(n).Values), Bits(b.at(n + Shift).Values)) << "instant " << n;
    }

    // The particles too: the outfall's particles taken over and those let go
    // after the join, their coliforms on the grid in both result files, and
    // the final particle file.
    Results5 childParticles(Res("TransientParticle_2.hdf5")), wholeParticles(Res("TransientParticle_3.hdf5"));
    ASSERT_TRUE(childParticles.Open() && wholeParticles.Open());
    ASSERT_EQ(childParticles.Count("/Time"), ChildInstants);
    ASSERT_EQ(wholeParticles.Count("/Time"), WholeInstants);
    for (int n = 2; n <= ChildInstants; ++n)
        for (const auto& [group, stem] : {std::pair{"/Results/Outfall/X Pos", "X Position"},
                                          std::pair{"/Results/Outfall/Y Pos", "Y Position"},
                                          std::pair{"/Results/Outfall/Z Pos", "Z Position"},
                                          std::pair{"/Results/Outfall/Volume", "Volume"},
                                          std::pair{"/Results/Outfall/fecal coliforms", "fecal coliforms"},
                                          std::pair{"/Results/Group_1/Data_3D/fecal coliforms", "fecal coliforms"}}) {
            SCOPED_TRACE(std::string(group) + " at instant " + std::to_string(n) + " of the child run");
            const Field a = childParticles.Instant(group, stem, n), b = wholeParticles.Instant(group, stem, n + Shift);
            ASSERT_FALSE(a.Values.empty());
            EXPECT_EQ(Bits(a.Values), Bits(b.Values));
        }
    for (const char* name : {"XPos", "YPos", "ZPos", "fecal coliforms_3D"}) {
        SCOPED_TRACE(name);
        const auto a = Instants4(Res("TransientParticle_2.hdf"), name);
        const auto b = Instants4(Res("TransientParticle_3.hdf"), name);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(ChildInstants));
        ASSERT_EQ(b.size(), static_cast<std::size_t>(WholeInstants));
        for (int n = 2; n <= ChildInstants; ++n)
            EXPECT_EQ(Bits(a.at(n).Values), Bits(b.at(n + Shift).Values)) << "instant " << n;
    }
    const std::string final = ReadFile(Res("FinalLagrangian_3.ptf"));
    ASSERT_FALSE(final.empty());
    EXPECT_TRUE(ReadFile(Res("FinalLagrangian_2.ptf")) == final);
}

INSTANTIATE_TEST_SUITE_P(VerticalModels, ModelProgramRunTree,
                         ::testing::Values(Model{"Closure", "turbulence_equation"}, Model{"Constant", "constant"},
                                           Model{"Leendertsee", "leendertsee"}, Model{"Backhaus", "backhaus"},
                                           Model{"Pacanowski", "pacanowski"}, Model{"Nihoul", "nihoul"},
                                           Model{"ClosureAbbott", "turbulence_equation", true},
                                           Model{"ConstantAbbott", "constant", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class ModelProgramRunTreeParticles : public ModelProgramRunTree {};

// The child's first particle output holds its father's last particles: as
// many, from the same origin with the same volumes, and their coliforms
// decayed alike over the one step between the two outputs (not the
// concentration of a new emission).
TEST_F(ModelProgramRunTreeParticles, ChildGoesOnWithItsFathersParticles) {
    SetUpTree("turbulence_equation");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(RunTheTree(), 0u) << transcript;
    Results5 father(Res("TransientParticle_1.hdf5")), child(Res("TransientParticle_2.hdf5"));
    ASSERT_TRUE(father.Open() && child.Open());
    const int last = father.Count("/Results/Outfall/Volume");
    ASSERT_EQ(last, FatherInstants);
    ASSERT_GE(child.Count("/Results/Outfall/Volume"), 1);
    // Ten particles every ten minutes from the start to the father's end.
    const auto fathers = [&](const char* group, const char* stem) {
        return father.Instant(std::string("/Results/Outfall/") + group, stem, last).Values;
    };
    const auto childs = [&](const char* group, const char* stem) {
        return child.Instant(std::string("/Results/Outfall/") + group, stem, 1).Values;
    };
    ASSERT_EQ(fathers("Volume", "Volume").size(), 70u);
    EXPECT_EQ(childs("Volume", "Volume"), fathers("Volume", "Volume"));
    EXPECT_EQ(childs("Origin ID", "Origin ID"), fathers("Origin ID", "Origin ID"));
    const std::vector<float> before = fathers("fecal coliforms", "fecal coliforms");
    const std::vector<float> after = childs("fecal coliforms", "fecal coliforms");
    ASSERT_EQ(after.size(), before.size());
    const double decay = static_cast<double>(after[0]) / before[0];
    EXPECT_GT(decay, 0.99);
    EXPECT_LT(decay, 1.0);
    for (std::size_t p = 0; p < before.size(); ++p)
        EXPECT_NEAR(static_cast<double>(after[p]) / before[p], decay, 1e-6) << "particle " << p;
}

}  // namespace
}  // namespace tidra::test
