// The Notepad stand-in: which editor opens a file, that it waits for the
// editor, and the program names that the process services map.
#include "platform/Notepad.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

using namespace platform;

inline namespace TIDRA_FILE_ID {

EnvironmentReader Env(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(NotepadCommand, VisualThenEditorInATerminalThenTheOpener) {
    using V = std::vector<std::string>;
    const std::string file = "Bay/data/Model_1.dat";
    struct Case {
        std::map<std::string, std::string> Env;
        V Command;
    } cases[] = {
        {{{"VISUAL", "gedit --wait"}, {"EDITOR", "vi"}}, {"gedit", "--wait", file}},
        {{{"VISUAL", "  "}, {"EDITOR", "vi"}}, {"x-terminal-emulator", "-e", "vi", file}},
        {{{"EDITOR", "nano -w"}, {"TERMINAL", "xterm"}}, {"xterm", "-e", "nano", "-w", file}},
        {{{"EDITOR", ""}}, {"xdg-open", file}},
        {{}, {"xdg-open", file}},
    };
    for (const Case& c : cases) EXPECT_EQ(NotepadCommand("Bay\\data\\Model_1.dat", Env(c.Env)), c.Command);
    // A path with blanks or shell characters stays one argument.
    EXPECT_EQ(NotepadCommand("C:\\My Maps\\a;rm -rf x.dat", Env({{"VISUAL", "ed"}})),
              (V{"ed", "C:/My Maps/a;rm -rf x.dat"}));
    // Nor does a path that looks like an option or an editor command.
    EXPECT_EQ(NotepadCommand("+!rm x", Env({{"VISUAL", "vi"}})), (V{"vi", "./+!rm x"}));
    EXPECT_EQ(NotepadCommand("-c q", Env({})), (V{"xdg-open", "./-c q"}));
}

TEST(NotepadMissingEditor, SaysWhatIsMissingAndHowToSetIt) {
    struct Case {
        std::map<std::string, std::string> Env;
        const char* Says;  // a part of the text; nullptr: an editor is there
    } cases[] = {
        {{{"VISUAL", "true"}}, nullptr},
        {{{"VISUAL", "no-such-editor --wait"}}, "\"no-such-editor\" named by VISUAL cannot be found"},
        {{{"EDITOR", "vi"}, {"TERMINAL", "no-such-terminal"}}, "Set TERMINAL to a terminal program"},
        {{{"EDITOR", "vi"}, {"TERMINAL", "true"}}, nullptr},
        {{{"PATH", ""}}, "install xdg-open"},
    };
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    for (const Case& c : cases) {
        // An empty search path holds no xdg-open.
        setenv("PATH", c.Env.count("PATH") ? "/nonexistent" : saved.c_str(), 1);
        std::optional<std::string> text = MissingEditorText(Env(c.Env));
        if (!c.Says) {
            EXPECT_FALSE(text) << *text;
        } else {
            ASSERT_TRUE(text);
            EXPECT_NE(text->find(c.Says), std::string::npos) << *text;
        }
    }
    setenv("PATH", saved.c_str(), 1);
}

TEST(NotepadTerminal, TheNamedTerminalOrTheSystemsWhenItIsThere) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TerminalCommand(Env({{"TERMINAL", "true --title x"}})), (V{"true", "--title", "x", "-e"}));
    EXPECT_EQ(TerminalCommand(Env({{"TERMINAL", "no-such-terminal"}})), std::nullopt);
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(TerminalCommand(Env({})), std::nullopt);
    setenv("PATH", saved.c_str(), 1);
}

TEST(NotepadRun, WaitsForTheEditorAndHandsBackItsExitCode) {
    unsetenv("EDITOR");
    setenv("VISUAL", "true", 1);
    EXPECT_EQ(RunNotepad("any.dat"), 0);
    setenv("VISUAL", "false", 1);
    EXPECT_EQ(RunNotepad("any.dat"), 1);
    setenv("VISUAL", "/nonexistent/editor", 1);
    EXPECT_EQ(RunNotepad("any.dat"), 127);
}

TEST(NotepadProgram, NamesThatTheProcessServicesMap) {
    const std::string notepad = ProgramForName("notepad");
    EXPECT_EQ(std::filesystem::path(notepad).filename(), "tidra_notepad");
    unsetenv("TIDRA_SOLUTEX");
    EXPECT_EQ(ProgramForName("Solutex"), "Solutex");
    setenv("TIDRA_SOLUTEX", "", 1);
    EXPECT_EQ(ProgramForName("Solutex"), "Solutex");
    setenv("TIDRA_SOLUTEX", "/opt/solutex/bin/solutex", 1);
    EXPECT_EQ(ProgramForName("Solutex"), "/opt/solutex/bin/solutex");
    EXPECT_EQ(ProgramForName("xdg-open"), "xdg-open");
}

TEST(NotepadProgram, StartedForNotepadItRunsTheEditorUntilItEnds) {
    const std::string notepad = ProgramForName("notepad");
    if (!std::filesystem::exists(notepad)) GTEST_SKIP() << "tidra_notepad is not built";
    setenv("VISUAL", "sleep", 1);  // "sleep 1": the path is the editor's argument
    HANDLE process = StartProcess({"notepad", "1"}, {});
    ASSERT_NE(process, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    for (int i = 0; i < 100 && code == STILL_ACTIVE; ++i) {
        usleep(50000);
        GetExitCodeProcess(process, &code);
    }
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ProcessLaunches().back().Arguments, (std::vector<std::string>{"notepad", "1"}));
}

// The water-property editor is started on a path as the project writes it,
// with backslashes; the program gets it in this system's form.
TEST(NotepadProgram, AStartedProgramGetsItsPathsWithSlashes) {
    const std::string dir = testing::TempDir() + "solutex_args_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string script = dir + "/solutex.sh", out = dir + "/args.txt";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", out.c_str());
        std::fclose(f);
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("TIDRA_SOLUTEX", script.c_str(), 1);
    HANDLE process = StartProcess({"Solutex", "-f", "C:\\Project\\Bay\\data\\WaterProperties_1.dat"}, {});
    ASSERT_NE(process, nullptr);
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 200 && code == STILL_ACTIVE; ++i) {
        usleep(20000);
        GetExitCodeProcess(process, &code);
    }
    unsetenv("TIDRA_SOLUTEX");
    EXPECT_EQ(code, 0u);
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, got), "-f\nC:/Project/Bay/data/WaterProperties_1.dat\n");
    // The record keeps what the caller gave.
    EXPECT_EQ(ProcessLaunches().back().Arguments[2], "C:\\Project\\Bay\\data\\WaterProperties_1.dat");
    std::filesystem::remove_all(dir);
}

}  // namespace
