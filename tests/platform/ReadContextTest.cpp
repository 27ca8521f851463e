// The notes of what the readers read last: the line a stop shows, which note
// wins, and which file-name list key or keyword named the file.
#include "platform/ReadContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

inline namespace TIDRA_FILE_ID {

class ReadContext : public ::testing::Test {
protected:
    void SetUp() override { ResetReadContext(); }
};

TEST_F(ReadContext, EachKindOfNoteHasItsLine) {
    EXPECT_EQ(ReadContextLine(), "");
    NoteFileName("IN_MODEL", "/study/exe/nomfich.dat", "/study/exe/../data/Model_1.dat");
    const std::string model = "/study/data/Model_1.dat, named by IN_MODEL in /study/exe/nomfich.dat";
    struct Case {
        ReadNote Note;
        std::string Line;
    };
    const Case cases[] = {
        {{.File = "/study/data/Model_1.dat", .Problem = ReadProblem::FileMissing}, "File not found: " + model},
        {{.File = "/study/data/Model_1.dat", .Problem = ReadProblem::FileUnreadable},
         "File cannot be read: " + model},
        {{.File = "/study/exe/nomfich.dat", .Keyword = "IN_DAD3D", .Found = false, .Problem = ReadProblem::KeyMissing},
         "Keyword IN_DAD3D not found in /study/exe/nomfich.dat"},
        {{.File = "/study/data/Model_1.dat", .Keyword = "DT", .Value = "6O", .Problem = ReadProblem::ValueUnreadable},
         "Value of DT cannot be read: 6O, in " + model},
        {{.File = "/study/data/Model_1.dat", .Value = "0 1 x", .Line = 7, .Problem = ReadProblem::ValueUnreadable},
         "Line 7 cannot be read: 0 1 x, in " + model},
        {{.File = "/study/data/Model_1.dat", .Line = 9, .Values = 1, .Expected = 3, .Problem = ReadProblem::TooFewValues},
         "Line 9 holds 1 value, 3 needed, in " + model},
        {{.File = "/study/data/Model_1.dat", .Line = 11, .Values = 630, .Expected = 600,
          .Problem = ReadProblem::TooFewValues, .Block = "<BeginBathymetry>", .Why = "20 rows x 30 columns"},
         "Block <BeginBathymetry> at line 11 holds 630 values, 600 needed (20 rows x 30 columns), in " + model},
        {{.File = "/study/data/Model_1.dat", .Value = "1200", .Line = 6, .Problem = ReadProblem::ValueRefused,
          .Why = "line 5 holds 2400"},
         "Line 6 refused: 1200 (line 5 holds 2400), in " + model},
        {{.File = "/study/data/Model_1.dat", .Keyword = "DT", .Value = "60"}, "Last read: DT : 60, in " + model},
        {{.File = "/study/data/Model_1.dat", .Keyword = "END", .Found = false},
         "Last read: keyword END, not in " + model},
        {{.File = "/study/data/Model_1.dat", .Value = "0 1", .Line = 4}, "Last read: line 4, in " + model},
        {{.File = "/study/data/Model_1.dat"}, "Last read: " + model},
        // A file the list did not name, named relative to the current folder.
        {{.File = "..\\other\\x.dat", .Problem = ReadProblem::FileMissing},
         "File not found: " +
             (std::filesystem::current_path().parent_path() / "other" / "x.dat").lexically_normal().string()},
    };
    for (const Case& c : cases) {
        ResetReadContext();
        NoteRead(c.Note);
        EXPECT_EQ(ReadContextLine(), c.Line);
    }
    // A long value is cut.
    NoteRead({.File = "/a", .Keyword = "K", .Value = std::string(100, 'v')});
    EXPECT_EQ(ReadContextLine(), "Last read: K : " + std::string(80, 'v') + "..., in /a");
}

// A value that did not read stays in view while its file is read on (a module
// may read all its options before it looks at their statuses), until another
// file is read or another problem is met. A file that was missing or a key
// that was not in the list gives way to the next read, which shows the module
// went on without it.
TEST_F(ReadContext, ProblemsOfAValueOutliveTheFollowingReadsOfTheirFile) {
    NoteRead({.File = "/a.dat", .Keyword = "DT", .Value = "x", .Problem = ReadProblem::ValueUnreadable});
    NoteRead({.File = "/a.dat", .Keyword = "END", .Value = "2000 1 1"});
    EXPECT_EQ(ReadContextLine(), "Value of DT cannot be read: x, in /a.dat");
    NoteRead({.File = "/b.dat", .Keyword = "N", .Value = "1"});
    EXPECT_EQ(ReadContextLine(), "Last read: N : 1, in /b.dat");

    NoteRead({.File = "/list", .Keyword = "OPTIONAL", .Found = false, .Problem = ReadProblem::KeyMissing});
    NoteRead({.File = "/list", .Keyword = "IN_MODEL", .Value = "m.dat"});
    EXPECT_EQ(ReadContextLine(), "Last read: IN_MODEL : m.dat, in /list");
    NoteRead({.File = "/b.dat", .Keyword = "N", .Value = "1"});
    NoteRead({.File = "/c.dat", .Problem = ReadProblem::FileMissing});
    EXPECT_EQ(ReadContextLine(), "File not found: /c.dat");

    // Past the construction only problems are kept.
    ResetReadContext(true);
    EXPECT_EQ(ReadContextLine(), "");
    NoteRead({.File = "/b.dat", .Keyword = "N", .Value = "1"});
    EXPECT_EQ(ReadContextLine(), "");
    NoteRead({.File = "/s.srw", .Line = 5, .Values = 1, .Expected = 2, .Problem = ReadProblem::TooFewValues});
    EXPECT_EQ(ReadContextLine(), "Line 5 holds 1 value, 2 needed, in /s.srw");
}

// A file named by a recent keyword value is shown with that keyword when it is
// opened or found missing; an absent file that nothing named (a log number
// looked for, an optional file) leaves the notes alone.
TEST_F(ReadContext, KeywordValuesAndTheListNameFiles) {
    NoteRead({.File = "/study/data/Discharges_1.dat", .Keyword = "DATA_BASE_FILE", .Value = "/study/data/river.srw"});
    NoteRead({.File = "/study/data/Discharges_1.dat", .Keyword = "FLOW_COLUMN", .Value = "2"});
    NoteFileAbsent("/study/exe/Error_and_Messages_1.log");
    EXPECT_EQ(ReadContextLine(), "Last read: FLOW_COLUMN : 2, in /study/data/Discharges_1.dat");
    NoteFileAbsent("/study/data/river.srw");
    EXPECT_EQ(ReadContextLine(),
              "File not found: /study/data/river.srw, named by DATA_BASE_FILE in /study/data/Discharges_1.dat");

    NoteRead({.File = "/study/data/Discharges_1.dat", .Keyword = "DATA_BASE_FILE", .Value = "/study/data/lake.srw"});
    NoteRead({.File = "/study/data/lake.srw"});
    NoteRead({.File = "/study/data/lake.srw", .Value = "0 1 x", .Line = 4, .Problem = ReadProblem::ValueUnreadable});
    EXPECT_EQ(ReadContextLine(), "Line 4 cannot be read: 0 1 x, in /study/data/lake.srw, named by DATA_BASE_FILE in "
                                 "/study/data/Discharges_1.dat");

    // The list's own reading notes only its problems; its answer is noted.
    {
        QuietReads quiet;
        NoteRead({.File = "/study/exe/nomfich.dat", .Keyword = "IN_TIDES", .Value = "/study/Tides.dat"});
        NoteFileName("IN_TIDES", "/study/exe/nomfich.dat", "/study/Tides.dat");
        EXPECT_EQ(ReadContextLine(), "Line 4 cannot be read: 0 1 x, in /study/data/lake.srw, named by DATA_BASE_FILE "
                                     "in /study/data/Discharges_1.dat");
        NoteRead({.File = "/study/exe/nomfich.dat", .Problem = ReadProblem::FileUnreadable});
        EXPECT_EQ(ReadContextLine(), "File cannot be read: /study/exe/nomfich.dat");
    }
    NoteFileName("IN_TIDES", "/study/exe/nomfich.dat", "/study/Tides.dat");
    NoteFileAbsent("/study/Tides.dat");
    EXPECT_EQ(ReadContextLine(), "File not found: /study/Tides.dat, named by IN_TIDES in /study/exe/nomfich.dat");
}

// A check names the keyword it is about as its last look-up saw it, in the
// file given or the one it was last looked up in, whatever was read since;
// the next note replaces it, and a run past its construction keeps it.
TEST_F(ReadContext, ACheckNamesItsKeywordWhateverWasReadSince) {
    NoteFileName("IN_MODEL", "/s/exe/nomfich.dat", "/s/data/Model_1.dat");
    NoteFileName("IN_DAD3D", "/s/exe/nomfich.dat", "/s/data/Hydro_1.dat");
    const std::string model = "/s/data/Model_1.dat, named by IN_MODEL in /s/exe/nomfich.dat";
    const std::string hydro = "/s/data/Hydro_1.dat, named by IN_DAD3D in /s/exe/nomfich.dat";
    NoteRead({.File = "/s/data/Model_1.dat", .Keyword = "DT", .Value = "-60"});
    NoteRead({.File = "/s/data/Hydro_1.dat", .Keyword = "DT", .Value = "30"});
    NoteRead({.File = "/s/data/Hydro_1.dat", .Keyword = "WIND", .Found = false});
    NoteRead({.File = "/s/data/Model_1.dat", .Keyword = "SEDIMENT_QUALITY", .Found = false});
    struct Case {
        Subject Checked;
        std::string Line;
    };
    const Case cases[] = {
        {{.Keyword = "DT", .File = "/s/data/Model_1.dat", .Why = "above 0"},
         "Value of DT refused: -60 (above 0), in " + model},
        {{.Keyword = "DT"}, "Value of DT refused: 30, in " + hydro},  // the last look-up
        {{.Keyword = "WIND", .Where = "the wind"}, "Keyword WIND missing from the wind, in " + hydro},
        {{.Keyword = "FLOAT", .Value = "1", .Where = "origin a", .With = "WIND"},
         "Value of FLOAT of origin a refused: 1; WIND not given, in " + hydro},
        {{.Keyword = "DT", .File = "/s/data/Model_1.dat", .With = "DT", .WithFile = "/s/data/Hydro_1.dat"},
         "Value of DT refused: -60, in " + model + "; with DT : 30, in " + hydro},
        {{.Keyword = "CODE", .Value = "99", .Why = "accepted: 1 to 9"}, "Value of CODE refused: 99 (accepted: 1 to 9)"},
    };
    for (const Case& c : cases) {
        NoteSubject(c.Checked);
        EXPECT_EQ(ReadContextLine(), c.Line);
    }
    NoteRead({.File = "/s/data/Model_1.dat", .Keyword = "END", .Value = "x"});
    EXPECT_EQ(ReadContextLine(), "Last read: END : x, in " + model);
    ResetReadContext(true);
    NoteSubject({.Keyword = "END"});
    NoteRead({.File = "/s/data/Model_1.dat", .Keyword = "START", .Value = "y"});
    EXPECT_EQ(ReadContextLine(), "Value of END refused: x, in " + model);
}

// A reader done with its file leaves the file alone in view: a check made
// after the reading names no keyword of it. A note with a problem, a check's
// keyword, a note of another file and a file-name list's answer stay.
TEST_F(ReadContext, AFileReadToItsEndNamesNoKeywordOfIt) {
    NoteFileName("DOMAIN", "/s/exe/nomfich.dat", "/s/data/Geometry_1.dat");
    const std::string geometry = "/s/data/Geometry_1.dat, named by DOMAIN in /s/exe/nomfich.dat";
    NoteRead({.File = "/s/data/Geometry_1.dat", .Keyword = "FACES_OPTION", .Found = false});
    NoteFileRead("/s/data/Geometry_1.dat");
    EXPECT_EQ(ReadContextLine(), "Last read: " + geometry);
    NoteRead({.File = "/s/data/Geometry_1.dat", .Keyword = "LAYERS", .Value = "4"});
    NoteFileRead("/s/data/../data/Geometry_1.dat");
    EXPECT_EQ(ReadContextLine(), "Last read: " + geometry);

    NoteRead({.File = "/s/data/Geometry_1.dat", .Keyword = "LAYERS", .Value = "x",
              .Problem = ReadProblem::ValueUnreadable});
    NoteFileRead("/s/data/Geometry_1.dat");
    EXPECT_EQ(ReadContextLine(), "Value of LAYERS cannot be read: x, in " + geometry);
    NoteSubject({.Keyword = "LAYERS", .Value = "0", .Why = "above 0"});
    NoteFileRead("/s/data/Geometry_1.dat");
    EXPECT_EQ(ReadContextLine(), "Value of LAYERS refused: 0 (above 0), in " + geometry);
    NoteRead({.File = "/s/data/Surface_1.dat", .Keyword = "DT", .Value = "60"});
    NoteFileRead("/s/data/Geometry_1.dat");
    EXPECT_EQ(ReadContextLine(), "Last read: DT : 60, in /s/data/Surface_1.dat");
    NoteRead({.File = "/s/exe/nomfich.dat", .Keyword = "SURF_DAT", .Value = "/s/data/Surface_1.dat"});
    NoteFileRead("/s/exe/nomfich.dat");
    EXPECT_EQ(ReadContextLine(), "Last read: SURF_DAT : /s/data/Surface_1.dat, in /s/exe/nomfich.dat");
    // Past the construction nothing but problems is noted.
    NoteRead({.File = "/s/data/Model_1.dat", .Keyword = "DT", .Value = "60"});
    ResetReadContext(true);
    NoteFileRead("/s/data/Model_1.dat");
    EXPECT_EQ(ReadContextLine(), "");
}

// The console lines since the last read, the last 32 of them, blank ones left out.
TEST_F(ReadContext, ConsoleLinesAreThoseSinceTheLastRead) {
    NoteConsoleLine("before");
    NoteRead({.File = "/a", .Keyword = "K", .Value = "1"});
    NoteConsoleLine("one");
    NoteConsoleLine("   ");
    NoteConsoleLine("two");
    NoteSubject({.Keyword = "K"});
    EXPECT_EQ(ConsoleLinesSinceLastRead(), (std::vector<std::string>{"one", "two"}));
    for (int n = 0; n < 40; ++n) NoteConsoleLine(std::to_string(n));
    const std::vector<std::string> lines = ConsoleLinesSinceLastRead();
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.front(), "8");
    EXPECT_EQ(lines.back(), "39");
    ResetReadContext(true);
    EXPECT_TRUE(ConsoleLinesSinceLastRead().empty());
}

}  // namespace
