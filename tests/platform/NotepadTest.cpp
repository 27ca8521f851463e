// The Notepad stand-in: which editor opens a file, that it waits for the
// editor, the program names that the process services map, and how its own
// window reads and saves a file (encodings, links, failures, changes made
// meanwhile).
#include "platform/Notepad.h"
#include "platform/NotepadText.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace tidra::test;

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
         NotepadEncoding::Utf8},
        {"LF", "A : 1\nB : 2\n", U"A : 1\nB : 2\n", "\n", NotepadEncoding::Utf8},
        {"CR", "A : 1\rB : 2\r", U"A : 1\nB : 2\n", "\r", NotepadEncoding::Utf8},
        {"a 0xBA byte", "UNITS : \xBA" "C\r\n", U"UNITS : \u00BAC\n", "\r\n", NotepadEncoding::Windows1252},
        {"bytes Windows-1252 leaves undefined", "\x80\x81\x8D\x8F\x90\x9D\x9F\xFF\n",
         U"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00FF\n", "\n", NotepadEncoding::Windows1252},
        {"UTF-8", "UNITS : \xC2\xBA" "C\nNAME : \xE2\x82\xAC\n", U"UNITS : \u00BAC\nNAME : \u20AC\n", "\n",
         NotepadEncoding::Utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBFT : \xC3\xA9\r\n", U"T : \u00E9\n", "\r\n", NotepadEncoding::Utf8},
        {"a mark before bytes that are not UTF-8", "\xEF\xBB\xBF\xBA\n", U"\u00EF\u00BB\u00BF\u00BA\n", "\n",
         NotepadEncoding::Windows1252},
        {"no final newline", "A : 1\r\nB : 2", U"A : 1\nB : 2", "\r\n", NotepadEncoding::Utf8},
        {"mixed line ends", "A : 1\r\nB : 2\nC : 3\rD : 4\r\n", U"A : 1\nB : 2\nC : 3\nD : 4\n", "\r\n",
         NotepadEncoding::Utf8},
        {"an empty file", "", U"", "\n", NotepadEncoding::Utf8},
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
        WriteFile(file, c.Bytes);
        NotepadText read;
        ASSERT_EQ(ReadNotepadFile(file, read), std::nullopt);
        EXPECT_EQ(read.OnDisk, c.Bytes);
        EXPECT_EQ(SaveNotepadFile(file, read).Outcome, NotepadSaveResult::Saved);
        EXPECT_EQ(ReadFile(file), c.Bytes);
    }
    std::filesystem::remove(file);
}

// An edited text is saved in the file's form: a new line gets the line end
// of the first, a typed character the file's encoding: UTF-8 for a file of
// UTF-8 or plain ASCII (the form of the program's paths and texts), and
// Windows-1252 only for a file read as Windows-1252.
TEST(NotepadText, AnEditIsSavedInTheFilesForm) {
    struct Case {
        std::string Bytes;
        std::u32string Added;
        std::string Saved;
    } cases[] = {
        {"A : 1\r\n", U"MODTURB : turbulence_equation\n", "A : 1\r\nMODTURB : turbulence_equation\r\n"},
        {"A : 1\n\r\n", U"B\n", "A : 1\n\r\nB\n"},  // a mixed file keeps its own; a new line takes the first
        {"U : \xBA\n", U"V : \u00E9\u20AC\u00E3\n", "U : \xBA\nV : \xE9\x80\xE3\n"},
        {"U : \xC2\xBA\n", U"V : \u00E9\n", "U : \xC2\xBA\nV : \xC3\xA9\n"},
        {"", U"A\nB", "A\nB"},
        // Plain ASCII, and a file not there yet, take UTF-8.
        {"PATH : Bay\\data\r\n", U"FILE : Baie/S\u00E3o\n", "PATH : Bay\\data\r\nFILE : Baie/S\xC3\xA3o\r\n"},
        {"A : 1\n", U"B : \u0103\u20AC\n", "A : 1\nB : \xC4\x83\xE2\x82\xAC\n"},
        {"", U"\u00E3", "\xC3\xA3"},
        {"\xEF\xBB\xBF" "A\n", U"\u00E3\n", "\xEF\xBB\xBF" "A\n\xC3\xA3\n"},
    };
    for (const Case& c : cases) {
        NotepadText text;
        ASSERT_EQ(DecodeNotepadText(c.Bytes, text), std::nullopt);
        text.Text += c.Added;
        std::string bytes;
        ASSERT_EQ(EncodeNotepadText(text, bytes), std::nullopt);
        EXPECT_EQ(bytes, c.Saved) << c.Bytes;
    }
}

class NotepadSave : public TempDirTest {};

// A letter that Windows-1252 lacks is reported as such, and nothing is
// written: saved in UTF-8 instead (as the window asks), the file's letters
// all go to UTF-8.
TEST_F(NotepadSave, ALetterWindows1252LacksIsReportedAndTheFileIsUntouched) {
    WriteFile("WaterProperties_1.dat", "UNITS : \xBA" "C\n");
    NotepadText text;
    ASSERT_EQ(ReadNotepadFile("WaterProperties_1.dat", text), std::nullopt);
    ASSERT_EQ(text.Encoding, NotepadEncoding::Windows1252);
    text.Text += U"NAME : \u0103\n";
    NotepadSaveResult saved = SaveNotepadFile("WaterProperties_1.dat", text);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::BeyondEncoding);
    EXPECT_EQ(saved.Reason,
              "Line 2 holds the character \"\xC4\x83\" (U+0103), which this file's encoding (Windows-1252) cannot hold.");
    EXPECT_EQ(ReadFile("WaterProperties_1.dat"), "UNITS : \xBA" "C\n");
    text.Encoding = NotepadEncoding::Utf8;
    EXPECT_EQ(SaveNotepadFile("WaterProperties_1.dat", text).Outcome, NotepadSaveResult::Saved);
    EXPECT_EQ(ReadFile("WaterProperties_1.dat"), "UNITS : \xC2\xBA" "C\nNAME : \xC4\x83\n");
    // A NUL character no encoding writes: a plain failure.
    text.Text += std::u32string(1, U'\0');
    saved = SaveNotepadFile("WaterProperties_1.dat", text);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::Failed);
    EXPECT_EQ(saved.Reason, "Line 3 holds a NUL character, which a text file cannot hold.");
}

// What is not a text file is refused with its reason, and never waited on.
TEST_F(NotepadSave, WhatIsNotATextFileIsRefused) {
    namespace fs = std::filesystem;
    fs::create_directories("data");
    WriteFile("data/Model_1.dat", std::string("A : 1\n\0B", 8));
    ASSERT_EQ(mkfifo("data/pipe.dat", 0600), 0);
    fs::create_symlink("data/Gone_1.dat", "Link_1.dat");
    struct Case {
        const char* Path;
        const char* Read;  // the reason reading gives
        const char* Save;  // the reason saving gives
    } cases[] = {
        {"data/Model_1.dat", "It holds a NUL byte (byte 7): it is not a text file.", nullptr},
        {"data", "It is a folder, not a file.", "It is a folder, not a file."},
        {"data/pipe.dat", "It is not a regular file (a device, a pipe or a socket).",
         "It is not a regular file (a device, a pipe or a socket)."},
        {"/dev/null", "It is not a regular file (a device, a pipe or a socket).",
         "It is not a regular file (a device, a pipe or a socket)."},
        {"Link_1.dat", "It is a symbolic link to a file that is not there.",
         "It is a symbolic link to a file that is not there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        NotepadText text;
        EXPECT_EQ(ReadNotepadFile(c.Path, text), c.Read);
        if (!c.Save) continue;
        text.Text = U"A : 1\n";
        const NotepadSaveResult saved = SaveNotepadFile(c.Path, text, true);
        EXPECT_EQ(saved.Outcome, NotepadSaveResult::Failed);
        EXPECT_EQ(saved.Reason, c.Save);
    }
    EXPECT_FALSE(fs::exists("data/Gone_1.dat"));
    EXPECT_TRUE(fs::is_fifo("data/pipe.dat"));
    // A file not there yet opens empty and is made by Save, nothing beside it.
    NotepadText fresh;
    ASSERT_EQ(ReadNotepadFile("data/Turbulence_1.dat", fresh), std::nullopt);
    EXPECT_TRUE(fresh.Text.empty());
    EXPECT_EQ(fresh.OnDisk, std::nullopt);
    fresh.Text = U"MODTURB : turbulence_equation\n";
    ASSERT_EQ(SaveNotepadFile("data/Turbulence_1.dat", fresh).Outcome, NotepadSaveResult::Saved);
    EXPECT_EQ(ReadFile("data/Turbulence_1.dat"), "MODTURB : turbulence_equation\n");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator("data"), {}).size(), 3u);
}

// Save writes into the file the path leads to: a symbolic link and a hard
// link to one file stay links and both see the text saved through either;
// the file keeps its inode, owner and mode.
TEST_F(NotepadSave, WritesThroughLinksIntoTheFileTheyShare) {
    namespace fs = std::filesystem;
    fs::create_directories("shared");
    WriteFile("shared/WaterProperties_1.dat", "NAME : temperature\n");
    ASSERT_EQ(chmod("shared/WaterProperties_1.dat", 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {  // another owner, which the save must keep
        ASSERT_EQ(chown("shared/WaterProperties_1.dat", 4321, 4322), 0);
    }
    fs::create_symlink("shared/WaterProperties_1.dat", "Symbolic_1.dat");
    fs::create_hard_link("shared/WaterProperties_1.dat", "Hard_1.dat");
    struct stat before {};
    ASSERT_EQ(stat("shared/WaterProperties_1.dat", &before), 0);
    const std::pair<const char*, std::u32string> saves[] = {
        {"Symbolic_1.dat", U"NAME : salinity\n"},
        {"Hard_1.dat", U"NAME : temperature\nNAME : salinity, through the hard link\n"},
        {"Symbolic_1.dat", U"A\n"},  // shorter than what it replaces
    };
    for (const auto& [path, typed] : saves) {
        SCOPED_TRACE(path);
        NotepadText text;
        ASSERT_EQ(ReadNotepadFile(path, text), std::nullopt);
        text.Text = typed;
        ASSERT_EQ(SaveNotepadFile(path, text).Outcome, NotepadSaveResult::Saved);
        std::string bytes;
        ASSERT_EQ(EncodeNotepadText(text, bytes), std::nullopt);
        for (const char* seen : {"Symbolic_1.dat", "Hard_1.dat", "shared/WaterProperties_1.dat"})
            EXPECT_EQ(ReadFile(seen), bytes) << seen;
        EXPECT_TRUE(fs::is_symlink("Symbolic_1.dat"));
        struct stat after {};
        ASSERT_EQ(stat("shared/WaterProperties_1.dat", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator("shared"), {}).size(), 1u);  // nothing left beside it
}

inline namespace failing_writes {
int writes = 0;
// Writes half of what it is given, then fails as a full disk does, and
// writes again after that (room made by another program).
ssize_t HalfThenFullOnce(int fd, const void* data, std::size_t size, off_t offset) {
    if (writes++ == 1) {
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, data, writes == 1 && size > 1 ? size / 2 : size, offset);
}
// Writes half of what it is given, then fails from then on.
ssize_t HalfThenFull(int fd, const void* data, std::size_t size, off_t offset) {
    if (writes++ > 0) {
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, data, size > 1 ? size / 2 : size, offset);
}
// Fails the first write with an input/output error, then writes.
ssize_t FirstFails(int fd, const void* data, std::size_t size, off_t offset) {
    if (writes++ == 0) {
        errno = EIO;
        return -1;
    }
    return pwrite(fd, data, size, offset);
}
}  // namespace failing_writes

// A save that fails leaves the file's old bytes and length; the reason says
// so, or says that they could not be written back.
TEST_F(NotepadSave, ASaveThatFailsLeavesTheOldBytes) {
    const std::string old = "REFERENCE_DENSITY : 1027.00\r\nNAME : temperature\r\n";
    struct Case {
        const char* Name;
        std::u32string Typed;
        detail::NotepadWriter Writer;
        rlim_t SizeLimit;  // RLIM_INFINITY: none
        const char* Says;
        bool OldKept;
    } cases[] = {
        {"a longer text beyond the file-size limit", std::u32string(4000, U'x'), &::pwrite, 1000,
         "There is no room for it (File too large): the file keeps its old text.", true},
        {"a disk full half way through a longer text", std::u32string(4000, U'x'), &HalfThenFullOnce, RLIM_INFINITY,
         "It cannot be written (No space left on device): the file keeps its old text.", true},
        {"a disk full half way through a shorter text", U"A : 1\n", &HalfThenFullOnce, RLIM_INFINITY,
         "It cannot be written (No space left on device): the file keeps its old text.", true},
        {"a disk that stays full", U"A : 1\n", &HalfThenFull, RLIM_INFINITY,
         "and its old text could not be written back (No space left on device): the file may be damaged", false},
        {"an input/output error on the first write", U"NAME : salinity\n", &FirstFails, RLIM_INFINITY,
         "It cannot be written (Input/output error): the file keeps its old text.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("WaterProperties_1.dat", old);
        NotepadText text;
        ASSERT_EQ(ReadNotepadFile("WaterProperties_1.dat", text), std::nullopt);
        text.Text = c.Typed;
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        limit.rlim_cur = c.SizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        writes = 0;
        detail::NotepadWrite = c.Writer;
        const NotepadSaveResult saved = SaveNotepadFile("WaterProperties_1.dat", text);
        detail::NotepadWrite = &::pwrite;
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(saved.Outcome, NotepadSaveResult::Failed);
        EXPECT_NE(saved.Reason.find(c.Says), std::string::npos) << saved.Reason;
        if (c.OldKept) {
            EXPECT_EQ(ReadFile("WaterProperties_1.dat"), old);
        }
        EXPECT_EQ(text.OnDisk, old);  // what the file was read as, for the next save's comparison
    }
    // A file that Save makes and cannot write is not left behind.
    NotepadText fresh;
    ASSERT_EQ(ReadNotepadFile("Turbulence_1.dat", fresh), std::nullopt);
    fresh.Text = U"MODTURB : turbulence_equation\n";
    writes = 0;
    detail::NotepadWrite = &FirstFails;
    EXPECT_EQ(SaveNotepadFile("Turbulence_1.dat", fresh).Outcome, NotepadSaveResult::Failed);
    detail::NotepadWrite = &::pwrite;
    EXPECT_FALSE(std::filesystem::exists("Turbulence_1.dat"));
}

// Save compares the file with what was read just before it writes: a file
// changed by another window or program, removed, or made meanwhile is not
// written (nor made again) unless the user asked to overwrite it.
TEST_F(NotepadSave, AFileChangedOrRemovedSinceItWasReadIsNotWrittenUnasked) {
    WriteFile("Model_4.dat", "START : 0\n");
    NotepadText first, second;
    ASSERT_EQ(ReadNotepadFile("Model_4.dat", first), std::nullopt);
    ASSERT_EQ(ReadNotepadFile("Model_4.dat", second), std::nullopt);
    // The same file in two windows: the second saves first.
    second.Text += U"END : 3600\n";
    ASSERT_EQ(SaveNotepadFile("Model_4.dat", second).Outcome, NotepadSaveResult::Saved);
    first.Text += U"DT : 60\n";
    NotepadSaveResult saved = SaveNotepadFile("Model_4.dat", first);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::Changed);
    EXPECT_EQ(saved.Reason, "It was changed by another program or window since it was read.");
    EXPECT_EQ(ReadFile("Model_4.dat"), "START : 0\nEND : 3600\n");
    ASSERT_EQ(SaveNotepadFile("Model_4.dat", first, true).Outcome, NotepadSaveResult::Saved);
    EXPECT_EQ(ReadFile("Model_4.dat"), "START : 0\nDT : 60\n");
    // Now the second's copy is the old one; the same bytes written again are no change.
    EXPECT_EQ(SaveNotepadFile("Model_4.dat", second).Outcome, NotepadSaveResult::Changed);
    WriteFile("Model_4.dat", "START : 0\nDT : 60\n");
    EXPECT_EQ(SaveNotepadFile("Model_4.dat", first).Outcome, NotepadSaveResult::Saved);

    // Removed (its run deleted): not made again unasked.
    std::filesystem::remove("Model_4.dat");
    saved = SaveNotepadFile("Model_4.dat", first);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::Removed);
    EXPECT_EQ(saved.Reason, "It is not there any more: it was removed or renamed since it was read.");
    EXPECT_FALSE(std::filesystem::exists("Model_4.dat"));
    ASSERT_EQ(SaveNotepadFile("Model_4.dat", first, true).Outcome, NotepadSaveResult::Saved);
    EXPECT_EQ(ReadFile("Model_4.dat"), "START : 0\nDT : 60\n");
    // A folder removed with its run: nothing to make the file in.
    std::filesystem::create_directories("Run_4/data");
    WriteFile("Run_4/data/WaterProperties_4.dat", "NAME : temperature\n");
    NotepadText orphan;
    ASSERT_EQ(ReadNotepadFile("Run_4/data/WaterProperties_4.dat", orphan), std::nullopt);
    std::filesystem::remove_all("Run_4");
    EXPECT_EQ(SaveNotepadFile("Run_4/data/WaterProperties_4.dat", orphan).Outcome, NotepadSaveResult::Removed);
    saved = SaveNotepadFile("Run_4/data/WaterProperties_4.dat", orphan, true);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::Failed);
    EXPECT_EQ(saved.Reason, "It cannot be made: No such file or directory.");
    EXPECT_FALSE(std::filesystem::exists("Run_4"));

    // Opened where no file was, and made by someone else meanwhile.
    NotepadText fresh;
    ASSERT_EQ(ReadNotepadFile("Turbulence_4.dat", fresh), std::nullopt);
    WriteFile("Turbulence_4.dat", "VISCOSITY_V : 0.0010\n");
    fresh.Text = U"MODTURB : turbulence_equation\n";
    saved = SaveNotepadFile("Turbulence_4.dat", fresh);
    EXPECT_EQ(saved.Outcome, NotepadSaveResult::Changed);
    EXPECT_EQ(saved.Reason, "It was made by another program or window since this window opened it.");
    EXPECT_EQ(ReadFile("Turbulence_4.dat"), "VISCOSITY_V : 0.0010\n");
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
