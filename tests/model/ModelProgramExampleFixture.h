// The example study of examples/estuary, set up and run by its script in the
// test's folder, and its first run started again after a test's change.
#pragma once

#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tidra::test {

// A change of a file of the study (named from the study's folder), as
// ExampleStudyTest::Change makes it.
struct StudyChange {
    std::string File;
    std::string From, To;
    bool Every = false;
};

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
    // Run 1 again where it may stop: what a stop cuts short is left to the
    // leak checker (RunStoppingIn).
    ProgramRun RunFirstStopping() const {
        PrepareFirst();
        return RunStoppingIn(Exe());
    }

    // Changes a file of the study, kept as it was until Restore(): the first
    // `from` (every one, with `every`) becomes `to`; an empty `from` adds `to`
    // at the end. False, with a failure, when `from` is not there.
    bool Change(const fs::path& file, const std::string& from, const std::string& to, bool every = false) {
        Keep(file);
        std::string text = ReadFile(file);
        if (from.empty()) {
            WriteFile(file, text + to);
            return true;
        }
        auto at = text.find(from);
        if (at == std::string::npos) {
            ADD_FAILURE() << from << " not in " << file;
            return false;
        }
        for (; at != std::string::npos; at = every ? text.find(from, at + to.size()) : std::string::npos)
            text.replace(at, from.size(), to);
        WriteFile(file, text);
        return true;
    }
    // The changes made, each file kept as it was until Restore(); false, and
    // every file put back, when one of them could not be made.
    bool Make(const std::vector<StudyChange>& changes) {
        bool made = true;
        for (const StudyChange& c : changes) made = Change(Study() / c.File, c.From, c.To, c.Every) && made;
        if (!made) Restore();
        return made;
    }
    // Writes a file of the study anew, kept as it was until Restore().
    void Rewrite(const fs::path& file, const std::string& text) {
        Keep(file);
        WriteFile(file, text);
    }
    // The files changed put back as they were.
    void Restore() {
        for (const auto& [file, text] : kept_) WriteFile(file, text);
        kept_.clear();
    }

    // A run that stopped: it ended with 1, and the console ends with the
    // stop's line and the line `fix` after it; the log ends with the same two
    // lines, its stop's line `logged` when not empty.
    static void ExpectStopAtEnd(const ProgramRun& run, const std::string& log, const std::string& stop,
                                const std::string& logged, const std::string& fix) {
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        const std::vector<std::string> console = Trimmed(run.Lines());
        ASSERT_GE(console.size(), 2u) << run.Console;
        EXPECT_EQ(console[console.size() - 2], " " + stop) << run.Console;
        EXPECT_EQ(console.back(), " " + fix) << run.Console;
        const std::vector<std::string> lines = SplitLines(log);
        ASSERT_GE(lines.size(), 2u) << log;
        EXPECT_EQ(lines[lines.size() - 2], logged.empty() ? stop : logged) << log;
        EXPECT_EQ(lines.back(), fix) << log;
    }
    // A keyword warning (without its kind and its full stop) given once on
    // the console and once in the log.
    static void ExpectWarnedOnce(const ProgramRun& run, const std::string& log, const std::string& warning) {
        EXPECT_EQ(Occurrences(run.Console, " WARNING; KEYWORD; " + warning + ".\n"), 1u) << warning << "\n"
                                                                                      << run.Console;
        EXPECT_EQ(Occurrences(log, "WARNING    KEYWORD    " + warning + ".\n"), 1u) << warning << "\n" << log;
    }
    // The tides file as the file-name list in Exe() names it.
    std::string TidesAsNamed() const {
        for (const std::string& line : ReadLines(Exe() / "nomfich.dat"))
            if (line.rfind("IN_TIDES", 0) == 0) return Trim(line.substr(line.find(':') + 1));
        return {};
    }

private:
    void Keep(const fs::path& file) {
        if (!kept_.count(file)) kept_[file] = ReadFile(file);
    }
    std::map<fs::path, std::string> kept_;
};

}  // namespace tidra::test
