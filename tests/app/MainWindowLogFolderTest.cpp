// The program's own logs: their folder in the user's state folder (made
// private, a link or a folder others may write in refused, a private
// temporary folder in its place), and their closing once a command has ended.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "foundation/EnterDataErrors.h"
#include "platform/FileUnits.h"
#include "platform/ScriptedUser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace platform;
using namespace tidra::app;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

class MainWindowLogFolder : public tidra::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("TMPDIR", (Dir() / "tmp").c_str(), 1);
        fs::create_directories(Dir() / "tmp");
        fs::create_directories(Dir() / "project");
    }
    static unsigned Mode(const fs::path& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    fs::path OwnTemporary() const { return Dir() / "tmp" / ("tidra-" + std::to_string(geteuid())); }
};

TEST_F(MainWindowLogFolder, TheStateFolderIsMadePrivateWithItsMissingParents) {
    setenv("XDG_STATE_HOME", (Dir() / "home/state").c_str(), 1);
    EXPECT_EQ(ProgramLogFolder(), (Dir() / "home/state/tidra").string());
    EXPECT_EQ(Mode(Dir() / "home/state/tidra"), 0700u);
    EXPECT_EQ(Mode(Dir() / "home/state"), 0700u);
    EXPECT_EQ(Mode(Dir() / "home"), 0700u);
    EXPECT_EQ(ProgramLogFolder(), (Dir() / "home/state/tidra").string());  // found again

    // Without an absolute XDG_STATE_HOME: ~/.local/state.
    for (const char* state : {"", "relative/state"}) {
        setenv("XDG_STATE_HOME", state, 1);
        setenv("HOME", (Dir() / "user").c_str(), 1);
        EXPECT_EQ(ProgramLogFolder(), (Dir() / "user/.local/state/tidra").string()) << state;
    }
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ProgramLogFolder(), (Dir() / "user/.local/state/tidra").string());
    EXPECT_EQ(Mode(Dir() / "user/.local/state/tidra"), 0700u);
    EXPECT_FALSE(fs::exists(OwnTemporary()));
}

TEST_F(MainWindowLogFolder, AnUnfitStateFolderGivesAPrivateTemporaryOneAndSaysSo) {
    setenv("XDG_STATE_HOME", (Dir() / "state").c_str(), 1);
    fs::create_directories(Dir() / "state");
    const fs::path tidra = Dir() / "state/tidra";
    // A link to the project's folder, a file, a folder others may write in.
    const std::vector<std::pair<std::string, std::function<void()>>> unfit = {
        {"it is a link", [&] { fs::create_directory_symlink(Dir() / "project", tidra); }},
        {"it is not a folder", [&] { tidra::test::WriteFile(tidra, ""); }},
        {"others may write in it",
         [&] {
             fs::create_directory(tidra);
             fs::permissions(tidra, fs::perms::owner_all | fs::perms::others_write);
         }},
    };
    for (const auto& [why, make] : unfit) {
        fs::remove_all(tidra);
        make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(ProgramLogFolder(), OwnTemporary().string()) << why;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "tidra: the logs go to " + OwnTemporary().string() + " (" + tidra.string() + ": " + why + ")\n");
        EXPECT_EQ(Mode(OwnTemporary()), 0700u);
    }
    EXPECT_TRUE(fs::is_empty(Dir() / "project"));

    // The temporary folder's own name taken by a link too: a new private folder.
    fs::remove_all(OwnTemporary());
    fs::create_directory_symlink(Dir() / "project", OwnTemporary());
    testing::internal::CaptureStderr();
    const std::string chosen = ProgramLogFolder();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(chosen.starts_with(OwnTemporary().string() + "-")) << chosen;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(chosen)));
    EXPECT_EQ(Mode(chosen), 0700u);
    EXPECT_TRUE(fs::is_empty(Dir() / "project"));
}

// The logs a command made are closed once it has ended, a stop's box shown
// included; a handler run inside another leaves them to the outer one.
TEST_F(MainWindowLogFolder, TheLogsAreClosedOnceTheOutermostHandlerHasEnded) {
    setenv("XDG_STATE_HOME", (Dir() / "state").c_str(), 1);
    ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
    UseProgramLogFolder();
    const std::string messages = (Dir() / "state/tidra/Error_and_Messages.log").string();
    fs::current_path(Dir() / "project");  // the project's folder is current while a command runs
    RunAbandonable([&] {
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, "first", false);
        RunAbandonable([] {});
        EXPECT_TRUE(IsFileOpen(messages));
    });
    EXPECT_FALSE(IsFileOpen(messages));
    EXPECT_TRUE(ConnectedUnits().empty());

    ScriptedUser user;
    user.AnswerMessageBox(IDOK, "Subroutine ReadKeywords; Module ModuleModel. ERR02.", "Error");
    RunAbandonable([] {
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, "second", false);
        tidra::Stop("Subroutine ReadKeywords; Module ModuleModel. ERR02.");
    });
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(ConnectedUnits().empty());
    EXPECT_EQ(tidra::test::ReadLines(messages),
              (std::vector<std::string>{"WARNING    KEYWORD    first.", "WARNING    KEYWORD    second."}));
    EXPECT_TRUE(fs::is_empty(Dir() / "project"));
}

}  // namespace
