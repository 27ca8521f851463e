// The Notepad stand-in: which editor opens a file, that it waits for the
// editor, and the program names that the process services map.
#include "platform/Notepad.h"
#include "platform/NotepadText.h"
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

// With a display, the stand-in's own window opens the file where no editor is
// set up; an editor or terminal the user named and that is missing is still said.
TEST(NotepadMissingEditor, TheOwnWindowStandsInWhereNoEditorIsSetUp) {
    struct Case {
        std::map<std::string, std::string> Env;
        const char* Says;  // nullptr: the file opens (in the own window)
    } cases[] = {
        {{{"DISPLAY", ":5"}}, nullptr},
        {{{"DISPLAY", ":5"}, {"EDITOR", "vi"}}, nullptr},  // no terminal to run it in
        {{{"DISPLAY", ":5"}, {"VISUAL", "no-such-editor"}}, "named by VISUAL cannot be found"},
        {{{"DISPLAY", ":5"}, {"EDITOR", "vi"}, {"TERMINAL", "no-such-terminal"}}, "Set TERMINAL"},
        {{{"DISPLAY", " "}}, "install xdg-open"},
        {{{"EDITOR", "vi"}}, "Set TERMINAL"},
    };
    // Built with a window (as where the toolkit is), it opens where a display is.
    const bool built = OwnNotepadWindow(Env({{"DISPLAY", ":5"}}));
    EXPECT_FALSE(OwnNotepadWindow(Env({})));
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);  // no xdg-open, no terminal
    for (const Case& c : cases) {
        std::optional<std::string> text = MissingEditorText(Env(c.Env));
        if (!c.Says) {
            EXPECT_EQ(!text, built) << (text ? *text : "");
        } else {
            ASSERT_TRUE(text);
            EXPECT_NE(text->find(c.Says), std::string::npos) << *text;
        }
    }
    setenv("PATH", saved.c_str(), 1);
}

// A file read and saved unchanged keeps its bytes: line ends, bytes beyond
// ASCII in either encoding, a byte order mark, the last line's end or its lack.
TEST(NotepadText, ReadAndSavedUnchangedKeepsEveryByte) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::u32string Shown;  // what the window shows
        std::string LineEnd;
        NotepadEncoding Encoding;
    } cases[] = {
        {"CR LF", "NAME : temperature\r\nUNITS : C\r\n", U"NAME : temperature\nUNITS : C\n", "\r\n",
         NotepadEncoding::Windows1252},
        {"LF", "A : 1\nB : 2\n", U"A : 1\nB : 2\n", "\n", NotepadEncoding::Windows1252},
        {"CR", "A : 1\rB : 2\r", U"A : 1\nB : 2\n", "\r", NotepadEncoding::Windows1252},
        {"a 0xBA byte", "UNITS : \xBA" "C\r\n", U"UNITS : \u00BAC\n", "\r\n", NotepadEncoding::Windows1252},
        {"bytes Windows-1252 leaves undefined", "\x80\x81\x8D\x8F\x90\x9D\x9F\xFF\n",
         U"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00FF\n", "\n", NotepadEncoding::Windows1252},
        {"UTF-8", "UNITS : \xC2\xBA" "C\nNAME : \xE2\x82\xAC\n", U"UNITS : \u00BAC\nNAME : \u20AC\n", "\n",
         NotepadEncoding::Utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBFT : \xC3\xA9\r\n", U"T : \u00E9\n", "\r\n", NotepadEncoding::Utf8},
        {"no final newline", "A : 1\r\nB : 2", U"A : 1\nB : 2", "\r\n", NotepadEncoding::Windows1252},
        {"mixed line ends", "A : 1\r\nB : 2\nC : 3\rD : 4\r\n", U"A : 1\nB : 2\nC : 3\nD : 4\n", "\r\n",
         NotepadEncoding::Windows1252},
        {"an empty file", "", U"", "\n", NotepadEncoding::Windows1252},
    };
    const std::string file = testing::TempDir() + "notepad_text_" + std::to_string(getpid()) + ".dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NotepadText text;
        ASSERT_EQ(DecodeNotepadText(c.Bytes, text), std::nullopt);
        EXPECT_TRUE(text.Text == c.Shown);
        EXPECT_EQ(text.LineEnd, c.LineEnd);
        EXPECT_EQ(text.Encoding, c.Encoding);
        std::string bytes;
        ASSERT_EQ(EncodeNotepadText(text, bytes), std::nullopt);
        EXPECT_EQ(bytes, c.Bytes);
        // Through the file, as the window reads and saves it.
        {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.Bytes.data(), 1, c.Bytes.size(), f);
            std::fclose(f);
        }
        NotepadText read;
        ASSERT_EQ(ReadNotepadFile(file, read), std::nullopt);
        ASSERT_EQ(SaveNotepadFile(file, read), std::nullopt);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string saved(c.Bytes.size() + 8, '\0');
        saved.resize(std::fread(saved.data(), 1, saved.size(), f));
        std::fclose(f);
        EXPECT_EQ(saved, c.Bytes);
    }
    std::filesystem::remove(file);
}

// An edited text is saved in the file's form: a new line gets the line end
// of the first, a typed character the file's encoding.
TEST(NotepadText, AnEditIsSavedInTheFilesForm) {
    struct Case {
        std::string Bytes;
        std::u32string Added;
        std::string Saved;
    } cases[] = {
        {"A : 1\r\n", U"MODTURB : turbulence_equation\n", "A : 1\r\nMODTURB : turbulence_equation\r\n"},
        {"A : 1\n\r\n", U"B\n", "A : 1\n\r\nB\n"},  // a mixed file keeps its own; a new line takes the first
        {"U : \xBA\n", U"V : \u00E9\u20AC\n", "U : \xBA\nV : \xE9\x80\n"},
        {"U : \xC2\xBA\n", U"V : \u00E9\n", "U : \xC2\xBA\nV : \xC3\xA9\n"},
        {"", U"A\nB", "A\nB"},
    };
    for (const Case& c : cases) {
        NotepadText text;
        ASSERT_EQ(DecodeNotepadText(c.Bytes, text), std::nullopt);
        text.Text += c.Added;
        std::string bytes;
        ASSERT_EQ(EncodeNotepadText(text, bytes), std::nullopt);
        EXPECT_EQ(bytes, c.Saved);
    }
}

TEST(NotepadText, WhatCannotBeReadOrWrittenIsSaidAndNothingChanges) {
    NotepadText text;
    EXPECT_EQ(DecodeNotepadText(std::string("A : 1\n\0B", 8), text),
              "It holds a NUL byte (byte 7): it is not a text file.");
    ASSERT_EQ(DecodeNotepadText("A : \xBA\n", text), std::nullopt);
    text.Text += U"B : \u03A9\n";  // no Windows-1252 byte for it
    std::string bytes = "kept";
    EXPECT_EQ(EncodeNotepadText(text, bytes),
              "Line 2 holds the character \"\xCE\xA9\" (U+03A9), which this file's encoding (Windows-1252) cannot hold.");
    EXPECT_EQ(bytes, "kept");
    // A refused save leaves the file as it was; a folder is not read.
    const std::string dir = testing::TempDir() + "notepad_refused_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/WaterProperties_1.dat";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("A : \xBA\n", f);
        std::fclose(f);
    }
    EXPECT_NE(SaveNotepadFile(file, text), std::nullopt);
    NotepadText again;
    ASSERT_EQ(ReadNotepadFile(file, again), std::nullopt);
    EXPECT_TRUE(again.Text == U"A : \u00BA\n");
    EXPECT_EQ(ReadNotepadFile(dir, again), "It is a folder, not a file.");
    // A file not there yet opens empty and is made by Save.
    NotepadText fresh;
    ASSERT_EQ(ReadNotepadFile(dir + "/Turbulence_1.dat", fresh), std::nullopt);
    EXPECT_TRUE(fresh.Text.empty());
    fresh.Text = U"MODTURB : turbulence_equation\n";
    ASSERT_EQ(SaveNotepadFile(dir + "/Turbulence_1.dat", fresh), std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(dir + "/Turbulence_1.dat"), 30u);
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {}).size(), 2u);  // no leftover
    std::filesystem::remove_all(dir);
}

// Without an editor and without a display the stand-in says so and ends.
TEST(NotepadProgram, WithNoEditorAndNoDisplayItSaysSoAndEnds) {
    const std::string notepad = ProgramForName("notepad");
    if (!std::filesystem::exists(notepad)) GTEST_SKIP() << "tidra_notepad is not built";
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    unsetenv("DISPLAY");
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    HANDLE process = StartProcess({"notepad", "any.dat"}, {});
    setenv("PATH", saved.c_str(), 1);
    ASSERT_NE(process, nullptr);
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 200 && code == STILL_ACTIVE; ++i) {
        usleep(20000);
        GetExitCodeProcess(process, &code);
    }
    EXPECT_EQ(code, 127u);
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
