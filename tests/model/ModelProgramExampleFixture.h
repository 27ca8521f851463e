// The example study of examples/estuary, set up and run by its script in the
// test's folder, and its first run started again after a test's change.
#pragma once

#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tidra::test {

// The example study of examples/estuary set up and run by its script, both
// runs shortened to two minutes, in the test's folder.
class ExampleStudyTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string out = CommandOutput("bash '" TIDRA_SOURCE_DIR "/scripts/run-example.sh' --model '" +
                                              std::string(TIDRA_MODEL_PROGRAM) + "' --minutes 2 '" +
                                              (Dir() / "s").string() + "' 2>&1");
        ASSERT_NE(out.find("The study and its results"), std::string::npos) << out;
    }
    fs::path Study() const { return fs::canonical(Dir() / "s" / "estuary"); }
    fs::path Exe() const { return Study() / "exe"; }
    // The message log of the run in Exe() (the only one there).
    std::string MessageLog() const {
        std::string log;
        for (const auto& entry : fs::directory_iterator(Exe()))
            if (entry.path().filename().string().rfind("Error_and_Messages_", 0) == 0) log += ReadFile(entry.path());
        return log;
    }
    // Run 1's file-name list in Exe() again, and the message logs (and the
    // lists of keywords used) of the runs before removed.
    void PrepareFirst() const {
        fs::copy_file(Study() / "data" / "Nomfich_1.dat", Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
        for (const auto& entry : fs::directory_iterator(Exe()))
            for (const char* log : {"Error_and_Messages_", "UsedKeyWords_"})
                if (entry.path().filename().string().rfind(log, 0) == 0) fs::remove(entry.path());
    }
    // Run 1 again, as the batch file starts it (no thread settings).
    ProgramRun RunFirst() const {
        PrepareFirst();
        return RunIn(Exe(), TIDRA_MODEL_PROGRAM);
    }
};

}  // namespace tidra::test
