// The model data file written by the model editor's copy: what the writer
// writes reads back.
#include "editors/ModelOptions.h"

#include "model/ModelData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class ModelEditorCopy : public TempDirTest {};

// A time step wider than "(f8.2)" takes a wider field instead of asterisks,
// and a missing one (the reader's null real) is copied as that value.
TEST_F(ModelEditorCopy, TimeStepsThatDoNotFitTheirFieldReadBack) {
    for (const char* dt : {"DT : 200000\n", ""}) {
        SCOPED_TRACE(dt);
        WriteFile("Model_1.dat", std::string("START : 2000 1 1 0 0 0\nEND : 2000 1 3 0 0 0\n") + dt);
        ModelEditor::CopyModelDataFile("Model_1.dat", "Model_2.dat", 0);
        ModuleModel::ModelRecord original, copy;
        ModuleModel::ReadKeywords(original, "Model_1.dat");
        ModuleModel::ReadKeywords(copy, "Model_2.dat");
        EXPECT_EQ(copy.DT, original.DT);
    }
}

// A year the file's date field cannot hold is refused as the dialog's OK
// refuses any date that is no date.
TEST(ModelEditorChecks, YearBeyondTheDateFieldIsAnInvalidDate) {
    ModuleModel::ModelRecord m;
    m.DT = 60.0f;
    m.SplittingDivisor = 2.0f;  // the run's hydrodynamic file is then not read
    ModuleTime::SetDate(m.BeginTime, 9999, 1, 1, 0, 0, 0);
    ModuleTime::SetDate(m.EndTime, 9999, 12, 31, 23, 0, 0);
    EXPECT_EQ(ModelEditor::CheckModelOptions(m, ""), "");
    ModuleTime::SetDate(m.EndTime, 10000, 1, 1, 0, 0, 0);
    EXPECT_EQ(ModelEditor::CheckModelOptions(m, ""), ModelEditor::InvalidEndText);
}

// OK refuses a time step that does not fill the run, as the model would at its
// start, and says by how much; a step that may vary is the model's to choose.
TEST(ModelEditorChecks, TimeStepThatDoesNotDivideTheRunIsRefused) {
    struct Case {
        float DT;
        bool Variable;
        std::string Refused;
    };
    const std::vector<Case> cases = {
        {60.0f, false, ""},
        {3600.0f, false, ""},
        {0.5f, false, ""},
        {7.0f, false,
         "The run, 3600 s from the start to the end, must last a whole number of time steps: a Time Step of 7 s "
         "leaves 2 s over. Shorten the run by 2 s, lengthen it by 5 s, or take a Time Step that divides 3600 s."},
        {7.0f, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DT);
        ModuleModel::ModelRecord m;
        m.DT = c.DT;
        m.VariableDT = c.Variable;
        m.SplittingDivisor = 2.0f;
        ModuleTime::SetDate(m.BeginTime, 2000, 1, 1, 0, 0, 0);
        ModuleTime::SetDate(m.EndTime, 2000, 1, 1, 1, 0, 0);
        EXPECT_EQ(ModelEditor::CheckModelOptions(m, ""), c.Refused);
        EXPECT_EQ(ModuleModel::StepsRemainder(m) > 0.0f, c.DT == 7.0f);
    }
}

}  // namespace
