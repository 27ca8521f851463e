// The notes of what the readers read last: the line a stop shows, which note
// wins, and which file-name list key or keyword named the file.
#include "platform/ReadContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace platform;

namespace {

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

}  // namespace
