// The model driver on trees of models: construction and destruction order,
// each model on its own file-name list, the visit of sons and brothers, the
// smallest step, and the exchange between father and son.
#include "ModelDriverFixture.h"

#include "foundation/EnterDataFileList.h"
#include "grid/HorizontalGrid.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra::test::model_driver;
using tidra::test::Date;
using tidra::test::WriteFile;

// Each test calls WriteTree, then, if wanted, Fine1TakesFromItsFather, and only then Construct,
// because the hooks act while the instances are being built.
class ModuleModelTree : public ModelDriverFixture {
protected:
    // Coarse (4 x 4), its son Fine1 (4 x 6) and, as the third line, either
    // Fine1's son Finest (3 x 3) or Fine1's brother Fine2 (4 x 6).
    void WriteTree(const std::string& third) {
        // The number of plus signs is the depth: "+++" puts the third model under Fine1, "++"
        // beside it. Finest and Fine2 are both written below in either case; this file alone
        // decides which one gets built.
        WriteFile("tree.dat", "Model tree\nheader\n+..\\Coarse\n++..\\Fine1\n" + third + "\n");
        WriteModel("../Coarse", "..\\Coarse\\", Times + "DT : 600\n");
        WriteModel("../Fine1", "..\\Fine1\\", Times + "DT : 300\n", {4, 6, 50.0f, 25.0f, 100.0f, 50.0f});
        WriteModel("../Finest", "..\\Finest\\", Times + "DT : 300\n", {3, 3, 25.0f, 12.5f, 150.0f, 75.0f});
        WriteModel("../Fine2", "..\\Fine2\\", Times + "DT : 300\n", {4, 6, 50.0f, 25.0f, 100.0f, 50.0f});
    }
    // Entries of one module instance's calls ("#2").
    static std::vector<std::string> Of(int instance, const std::vector<std::string>& entries) {
        std::vector<std::string> out;
        // The first '#' in an entry belongs to the calling instance. In
        // "UpdateSubModel#2(first,father#1)" that is #2, so the entry is not counted for instance
        // 1.
        const std::string tag = "#" + std::to_string(instance);
        for (const std::string& e : entries) {
            const auto at = e.find('#');
            // The tag must be followed by the end of the entry or by '(', otherwise "#2" would
            // also match "#21".
            if (at != std::string::npos && e.compare(at, tag.size(), tag) == 0 &&
                (at + tag.size() == e.size() || e[at + tag.size()] == '('))
                out.push_back(e);
        }
        return out;
    }
    // Fine1 (the second model built) takes hydrodynamics and two properties from Coarse.
    static void Fine1TakesFromItsFather() {
        // Instances are picked by number, which relies on Coarse being started first and Fine1
        // second. The third model keeps its defaults and takes nothing.
        ModuleHydrodynamic::state_fake::OnStart() = [](ModuleHydrodynamic::HydrodynamicObject& h) {
            h.SUBMODEL = h.InstanceID == 2;
        };
        ModuleWaterProperties::fake::OnConstruct() = [](ModuleWaterProperties::WaterPropertiesInstance& w) {
            if (w.ID != 2) return;
            w.SubModel = true;
            w.NumberOfSubModelProperties = 2;
            w.SubModelNames = {"temperature", "salinity"};
        };
    }
};

TEST_F(ModuleModelTree, ThreeLevelsAreBuiltAndDestroyedInTreeOrder) {
    WriteTree("+++..\\Finest");
    Construct();
    ModelHandle fine1 = Model->Son;
    ASSERT_NE(fine1, nullptr);
    ModelHandle finest = fine1->Son;
    ASSERT_NE(finest, nullptr);
    EXPECT_EQ(Model->Brother, nullptr);
    EXPECT_EQ(fine1->Brother, nullptr);
    EXPECT_EQ(Model->Father, nullptr);
    EXPECT_EQ(fine1->Father, Model);
    EXPECT_EQ(finest->Father, fine1);
    // Each model read its own list: its own data file and grid.
    EXPECT_EQ(tidra::TrimRight(finest->Name), "..\\Finest");
    EXPECT_EQ(Model->WorkSize.JUB, 4);
    EXPECT_EQ(fine1->WorkSize.JUB, 6);
    EXPECT_EQ(finest->WorkSize.JUB, 3);
    // The path is not kept per model: after construction it still points to the list of the last
    // model built.
    EXPECT_EQ(tidra::TrimRight(ModuleEnterData::NomfichPath()), "..\\Finest/nomfich.dat");
    const auto lines = Output().OutLines();
    ASSERT_GE(lines.size(), 3u);
    // Names are printed after one blank and padded to 20 characters: "..\Coarse" has 9, so 11
    // blanks follow; "..\Fine1" has 8, so 12 follow.
    EXPECT_EQ(lines[0], " ..\\Coarse" + std::string(11, ' '));
    EXPECT_EQ(lines[1], " ..\\Fine1" + std::string(12, ' '));
    EXPECT_EQ(lines[2], " ..\\Finest" + std::string(11, ' '));
    EXPECT_EQ(Entries({"StartHydrodynamic1"}),
              (std::vector<std::string>{"StartHydrodynamic1#1", "StartHydrodynamic1#2", "StartHydrodynamic1#3"}));
    // No model took values from a father: the grids are not linked.
    EXPECT_EQ(fine1->ObjHorizontalGrid->FirstFatherGrid, nullptr);

    ModuleTime::DateTime end, begin;
    float dtMin = 1000.0f;
    // dtMin starts above every step in the tree, so the result must come from the models. The
    // clocks move by half of DT: 300 s for Coarse and 150 s for both finer models, which gives
    // 150.
    GetConstruct_GlobalTime(Model, end, begin, dtMin);
    EXPECT_EQ(dtMin, 150.0f);

    // Twelve rounds move Coarse by 12 x 300 = 3600 s, its whole run, but the finer models only by
    // 12 x 150 = 1800 s. That difference is what the warnings below depend on.
    Step(End(), 12);
    // The journal is compared as a whole after the kill, so the calls of construction and stepping
    // have to go first.
    journal::Journal().clear();
    Output().Clear();
    KillModel(Model);
    EXPECT_EQ(Model, nullptr);
    // A father is killed before its son, and within each model the water properties go before the
    // hydrodynamics.
    EXPECT_EQ(journal::Journal(),
              (std::vector<std::string>{"KillWaterProperties#1", "KillHydrodynamic#1", "KillWaterProperties#2",
                                        "KillHydrodynamic#2", "KillWaterProperties#3", "KillHydrodynamic#3"}));
    // The sons ended 1800 s before their end, the top model at its end.
    const std::string out = Output().Out();
    EXPECT_EQ(out.find("Warning: The model = ..\\Coarse"), std::string::npos);
    EXPECT_NE(out.find("Warning: The model = ..\\Fine1"), std::string::npos);
    EXPECT_NE(out.find("Warning: The model = ..\\Finest"), std::string::npos);
}

TEST_F(ModuleModelTree, RunVisitsSonAndBrotherEvenWhenTheFatherWaits) {
    WriteTree("++..\\Fine2");
    Construct();
    ASSERT_NE(Model->Son, nullptr);
    ASSERT_NE(Model->Son->Brother, nullptr);
    EXPECT_EQ(Model->Son->Brother->Father, Model);
    journal::Journal().clear();
    // All three clocks stand at the start, so every model is due. Afterwards Coarse is at 300 s
    // and the sons at 150 s.
    Step(Begin());
    EXPECT_EQ(Entries({"Modify_Hydrodynamic"}),
              (std::vector<std::string>{"Modify_Hydrodynamic#1", "Modify_Hydrodynamic#2", "Modify_Hydrodynamic#3"}));
    journal::Journal().clear();
    // The same time again runs nothing, since every clock is already past it.
    Step(Begin());
    EXPECT_TRUE(journal::Journal().empty());
    // Coarse is at 300 s and waits; its sons at 150 s are due.
    Step(Date(2000, 1, 1, 0, 2, 30));
    EXPECT_EQ(Entries({"Modify_Hydrodynamic"}),
              (std::vector<std::string>{"Modify_Hydrodynamic#2", "Modify_Hydrodynamic#3"}));
    // Coarse has not moved from 300 s, while the sons went from 150 s to 300 s, so father and sons
    // meet at 0:05.
    EXPECT_EQ(ClockNow(Model), Date(2000, 1, 1, 0, 5));
    EXPECT_EQ(ClockNow(Model->Son->Brother), Date(2000, 1, 1, 0, 5));
}

TEST_F(ModuleModelTree, SonTakesHydrodynamicsAndPropertiesFromItsFather) {
    WriteTree("++..\\Fine2");
    Fine1TakesFromItsFather();
    Construct();
    ModelHandle fine1 = Model->Son;
    // The son's grid is linked to a father grid only when the son takes values; the top model's
    // grid never gets such a link here.
    EXPECT_NE(fine1->ObjHorizontalGrid->FirstFatherGrid, nullptr);
    EXPECT_EQ(Model->ObjHorizontalGrid->FirstFatherGrid, nullptr);
    ASSERT_EQ(fine1->SubModelPropertyNames.size(), 2u);
    EXPECT_EQ(tidra::TrimRight(fine1->SubModelPropertyNames[1]), "salinity");
    // Property names are stored padded to 128 characters, which is why the comparison above trims
    // them.
    EXPECT_EQ(fine1->SubModelPropertyNames[1].size(), 128u);
    // Construction already makes a first exchange, marked "first": the options and property names
    // are read, then the flow is taken from the father, then each property in list order.
    EXPECT_EQ(Of(2, journal::Journal()),
              (std::vector<std::string>{"StartHydrodynamic1#2", "Construct_WaterProperties#2", "GetSubModelOption#2",
                                        "GetSubModelProperties#2", "GetSubModelPropertyNames#2",
                                        "UpdateSubModel#2(first,father#1)",
                                        "ActualizeSubModelProperties#2(temperature,first,father#1)",
                                        "ActualizeSubModelProperties#2(salinity,first,father#1)"}));
    journal::Journal().clear();
    Step(End());
    const auto son = Of(2, journal::Journal());
    // The range below reads six entries, so a shorter journal must end the test here.
    ASSERT_GE(son.size(), 6u);
    // In a step the exchange is marked "next" and comes before the son asks for its density. Only
    // these six entries are fixed; later ones may change freely.
    EXPECT_EQ(std::vector<std::string>(son.begin(), son.begin() + 6),
              (std::vector<std::string>{"GetWaterLevel#2", "UngetHydrodynamic2Dreal4#2",
                                        "UpdateSubModel#2(next,father#1)",
                                        "ActualizeSubModelProperties#2(temperature,next,father#1)",
                                        "ActualizeSubModelProperties#2(salinity,next,father#1)", "GetDensity#2"}));
    // The brother takes nothing.
    EXPECT_TRUE(Entries({"UpdateSubModel#3", "ActualizeSubModelProperties#3"}).empty());
}

TEST_F(ModuleModelTree, FailingExchangeStops) {
    // Call is the journal name of the call made to fail, InStep tells whether it fails during
    // Run_Model or already during construction, and Text is the fatal report expected.
    struct Case {
        std::string Call;
        bool InStep;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"UpdateSubModel", false, "AskIfSonNeedsFather; ModuleModel. ERR06"},
        {"ActualizeSubModelProperties", false, "AskIfSonNeedsFather; ModuleModel. ERR07"},
        {"GetSubModelPropertyNames", false, "AskIfSonNeedsFather; ModuleModel. ERR04"},
        {"UpdateSubModel", true, "FatherSonComunication; ModuleModel. ERR01"},
        {"ActualizeSubModelProperties", true, "FatherSonComunication; ModuleModel. ERR02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        // Every case builds a new tree in which Fine1 must be instance 2 again, so the old state
        // is dropped before the hooks are set.
        ResetModelTree();
        ModuleHydrodynamic::state_fake::Reset();
        ModuleWaterProperties::fake::Reset();
        WriteTree("++..\\Fine2");
        Fine1TakesFromItsFather();
        // For a failure in the step, the tree is built before the failure is set; the same calls
        // are made during construction and would stop it there.
        if (c.InStep) Construct();
        journal::FailWith()[c.Call] = tidra::WRITE_LOCKED_;
        if (c.InStep) {
            EXPECT_FATAL_REPORT(Run_Model(Model, End()), c.Text);
        } else {
            EXPECT_FATAL_REPORT(Construct_Model(Model, Model, NoFather), c.Text);
            // A failed construction leaves the handle null, so the clean-up below is skipped for
            // these cases.
            EXPECT_EQ(Model, nullptr);
        }
        // The failure stays set until cleared, and would otherwise reach into the kill and the
        // next case.
        journal::FailWith().clear();
        if (Model) {
            // The fatal report cut Run_Model short, so the tree is forced idle before it is
            // killed.
            ForceIdle(Model);
            KillModel(Model);
        }
    }
}

}  // namespace
