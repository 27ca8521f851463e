// The model record, the model data file reader and the model tree.
#include "model/ModelData.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace ModuleModel;
using tidra::test::Date;
using tidra::test::WriteFile;

class ModuleModelRead : public tidra::test::TempDirTest {
protected:
    ModelRecord Read(const std::string& content) {
        WriteFile("Model_1.dat", content);
        ModelRecord model;
        ReadKeywords(model, "Model_1.dat");
        return model;
    }
};

const std::string Times = "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\n";

TEST_F(ModuleModelRead, OnlyTimesGivesTheReaderDefaults) {
    const ModelRecord model = Read(Times);
    EXPECT_EQ(model.BeginTime, Date(2000, 1, 1));
    EXPECT_EQ(model.EndTime, Date(2000, 1, 1, 1));
    EXPECT_FALSE(model.VariableDT);
    EXPECT_EQ(model.SplittingDivisor, 2.0f);
    EXPECT_EQ(model.DT, tidra::NullReal);
    for (bool on : ModuleSwitchValues(model)) EXPECT_FALSE(on);
    EXPECT_EQ(model.ObjEnterData, nullptr);
}

TEST_F(ModuleModelRead, ReadsEverySwitchInFileOrder) {
    for (int i = 0; i < ModuleSwitchCount; ++i) {
        const ModelRecord model =
            Read(" Model data file. DO NOT EDIT\n" + Times + "DT : 30.5\nVARIABLEDT : 1\n" +
                 SwitchKeywords[static_cast<std::size_t>(i)] + " : 1\n");
        EXPECT_EQ(model.DT, 30.5f);
        EXPECT_TRUE(model.VariableDT);
        const auto values = ModuleSwitchValues(model);
        for (int k = 0; k < ModuleSwitchCount; ++k) EXPECT_EQ(values[static_cast<std::size_t>(k)], k == i) << i;
    }
}

TEST_F(ModuleModelRead, SplittingWords) {
    EXPECT_EQ(Read(Times + "SPLITTING :    No_Splitting\n").SplittingDivisor, 1.0f);
    EXPECT_EQ(Read(Times + "SPLITTING : Double_Splitting\n").SplittingDivisor, 2.0f);
    EXPECT_FATAL_REPORT(Read(Times + "SPLITTING : no_splitting\n"), "ReadKeywords - ModuleModel - ERR05a.");
}

TEST_F(ModuleModelRead, FailuresStopWithTheirTexts) {
    struct Case {
        std::string Content;
        std::string Stop;
    } cases[] = {
        {"END : 2000 1 1 1 0 0\n", "Subroutine ReadKeywords; Module ModuleModel. ERR03a."},
        {"START : 2000 1 x\nEND : 2000 1 1 1 0 0\n", "Subroutine ReadKeywords; Module ModuleModel. ERR03."},
        {"START : 2000 1 1 0 0 0\n", "Subroutine ReadKeywords; Module ModuleModel. ERR04a."},
        {"START : 2000 1 1 0 0 0\nEND : x\n", "Subroutine ReadKeywords; Module ModuleModel. ERR04."},
        {Times + "DT : ten\n", "Subroutine ReadKeywords; Module ModuleModel. ERR05."},
        {Times + "SOIL : 2\n", "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03."},
    };
    for (const Case& c : cases) EXPECT_STOP(Read(c.Content), c.Stop);
    ModelRecord model;
    EXPECT_STOP(ReadKeywords(model, "Missing.dat"), "Subroutine ReadKeywords; Module ModuleModel. ERR02.");
}

TEST(ModuleModelDefaults, NewFileDefaultsKeepVariableDT) {
    ModelRecord model;
    model.VariableDT = true;
    SetModelDefaults(model);
    EXPECT_EQ(model.DT, 10.0f);
    EXPECT_EQ(model.BeginTime, Date(2000, 1, 1));
    EXPECT_EQ(model.EndTime, Date(2000, 1, 1, 1));
    EXPECT_EQ(model.SplittingDivisor, 2.0f);
    EXPECT_TRUE(model.VariableDT);
    const auto values = ModuleSwitchValues(model);
    for (int k = 0; k < ModuleSwitchCount; ++k) EXPECT_EQ(values[static_cast<std::size_t>(k)], k < 6);
}

TEST(ModuleModelDefaults, TemplateHoldsTheUnsetMarkers) {
    ModelRecord model;
    EXPECT_EQ(model.Size.ILB, -9999999);
    EXPECT_EQ(model.WorkSize.KUB, -9999999);
    EXPECT_EQ(model.CurrentTime.Second, tidra::NullReal);
    EXPECT_EQ(model.DT, 0.0f);
    EXPECT_EQ(model.SplittingDivisor, 0.0f);
}

// ---------------------------------------------------------------------------
class ModuleModelTree : public tidra::test::TempDirTest {
protected:
    struct Taken {
        std::string Name;
        bool Son, Brother;
    };
    // Takes the lines of n models in turn.
    std::vector<Taken> Take(int n) {
        std::vector<Taken> taken;
        for (int i = 0; i < n; ++i) {
            ModelRecord model;
            bool son = false, brother = false;
            Allocate_And_Read_Tree(model, son, brother);
            taken.push_back({tidra::TrimRight(model.Name), son, brother});
        }
        return taken;
    }
    void SetUp() override {
        TempDirTest::SetUp();
        ResetModelTree();
    }
};

TEST_F(ModuleModelTree, WithoutTreeEveryModelIsSingle) {
    const auto taken = Take(2);
    for (const Taken& t : taken) {
        EXPECT_EQ(t.Name, "*");
        EXPECT_FALSE(t.Son);
        EXPECT_FALSE(t.Brother);
    }
    EXPECT_FALSE(TreeFileExists());
}

TEST_F(ModuleModelTree, SonsAndBrothersFollowTheLevels) {
    WriteFile("tree.dat", "Tree of models, a/b\n   \nheader two\n+..\\Coarse\n++..\\Fine1\n+++..\\Finest\n"
                          "  ++..\\Fine2\n'+..\\With blank/x'\nend\n+..\\Never\n");
    const auto taken = Take(5);
    EXPECT_EQ(NumberOfModels(), 5);
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"..\\Coarse", true, true}, {"..\\Fine1", true, true}, {"..\\Finest", false, false},
        {"..\\Fine2", false, false}, {"..\\With blank/x", false, false}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(taken[i].Name, std::get<0>(expected[i])) << i;
        EXPECT_EQ(taken[i].Son, std::get<1>(expected[i])) << i;
        EXPECT_EQ(taken[i].Brother, std::get<2>(expected[i])) << i;
    }
}

TEST_F(ModuleModelTree, TwoTopModelsAreBrothers) {
    WriteFile("tree.dat", "h1\nh2\n+A\n+B\n");
    const auto taken = Take(2);
    EXPECT_EQ(taken[0].Name, "A");
    EXPECT_TRUE(taken[0].Brother);
    EXPECT_FALSE(taken[0].Son);
    EXPECT_FALSE(taken[1].Brother);
}

TEST_F(ModuleModelTree, ATreeWithoutModelLinesNamesTheModelStar) {
    WriteFile("tree.dat", "h1\nh2\nno model\n");
    EXPECT_EQ(Take(1)[0].Name, "*");
}

TEST_F(ModuleModelTree, MoreThanAHundredModelsAreAllKept) {
    std::string text = "h1\nh2\n";
    for (int i = 0; i <= MaxTreeModels; ++i) text += "+M" + std::to_string(i) + "\n";
    WriteFile("tree.dat", text);
    const auto taken = Take(MaxTreeModels + 1);
    EXPECT_EQ(NumberOfModels(), MaxTreeModels + 1);
    EXPECT_EQ(taken.back().Name, "M" + std::to_string(MaxTreeModels));
    EXPECT_TRUE(taken[MaxTreeModels - 1].Brother);
    EXPECT_FALSE(taken.back().Brother);
}

// The folders of a tree, read before its models on their own: the paths the
// models are then given (CR LF line ends, quotes, a blank path left out),
// with no unit left connected and no read noted, and the models read the
// tree after it as without it.
TEST_F(ModuleModelTree, TheFoldersOfATreeAreReadOnTheirOwn) {
    EXPECT_TRUE(TreeFolders().empty());
    WriteFile("tree.dat", "Tree of models\r\nheader\r\n+..\\Coarse\\exe\r\n'++..\\Fine one\\exe'\r\n++\r\n"
                          "+++..\\Finest   \r\nend\r\n+..\\Never\r\n");
    platform::ResetReadContext();
    const std::vector<std::string> folders = TreeFolders();
    EXPECT_EQ(folders, (std::vector<std::string>{"..\\Coarse\\exe", "..\\Fine one\\exe", "..\\Finest"}));
    EXPECT_TRUE(platform::ConnectedUnits().empty());
    EXPECT_EQ(platform::ReadContextLine(), "");
    EXPECT_FALSE(TreeFileExists());
    const auto taken = Take(4);
    EXPECT_EQ(NumberOfModels(), 4);
    EXPECT_EQ(taken[0].Name, folders[0]);
    EXPECT_EQ(taken[1].Name, folders[1]);
    EXPECT_EQ(taken[2].Name, "");
    EXPECT_EQ(taken[3].Name, folders[2]);
    EXPECT_TRUE(TreeFolders() == folders);
}

TEST(ModuleModelTreeLines, LevelAndPath) {
    EXPECT_EQ(TreeLineLevel("++..\\Fine"), 2);
    EXPECT_EQ(TreeLineLevel("..\\Fine"), 0);
    EXPECT_EQ(TreeLinePath("++..\\Fine", 2), tidra::CutPad("..\\Fine", 128));
}

}  // namespace
