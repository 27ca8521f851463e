/*
 * Checks how a file name is looked up by keyword in the list nomfich.dat, how a dated name is put
 * together when the keyword is missing, and how the list's path is set. The list cases write a
 * list into a temporary folder, call ReadFileName and compare its status and its name,
 * blank-padded to the field's length. With a time and an extension, a missing keyword leads on to
 * ROOT, then RAIZ, and the result has the form that CreateName gives when tested alone. Each
 * look-up needs its list written first, since the list is read afresh per call.
 */
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <filesystem>

using namespace ModuleEnterData;
using ModuleTime::DateTime;
using tidra::CutPad;
using tidra::test::Date;
using tidra::test::ReadFile;
using tidra::test::TempDirTest;
using tidra::test::WriteFile;

inline namespace TIDRA_FILE_ID {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class ModuleEnterDataFileList : public TempDirTest {
protected:
    std::string MessageLog() { return ReadFile(MessageLogName()); }
};

TEST_F(ModuleEnterDataFileList, StoredPathWithBlanks) {
    // The first line has a blank inside the path and ends in a carriage return and line feed. The
    // name must keep the blank and lose the line ending.
    WriteFile("nomfich.dat", "IN_MODEL                : ..\\data\\model 1.dat\r\nIN_BATIM : bath.dat\n");
    std::string name;
    int stat = -1;
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, CutPad("..\\data\\model 1.dat", 128));
    ReadFileName("IN_BATIM", name, 128, "Bathymetry file not found", nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, CutPad("bath.dat", 128));
    EXPECT_FALSE(platform::IsFileOpen("nomfich.dat"));

    // Every call sees the list as it then stands.
    WriteFile("nomfich.dat", "IN_MODEL : other.dat\n");
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(name, CutPad("other.dat", 128));
}

TEST_F(ModuleEnterDataFileList, MissingKeywordWithoutDatedName) {
    WriteFile("nomfich.dat", "IN_MODEL : model.dat\n");
    // Starting from a known text shows that a failed look-up overwrites the name with asterisks
    // instead of leaving it.
    std::string name = "untouched";
    int stat = -1;
    ReadFileName("IN_HYDRO", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::KEYWORD_NOT_FOUND_ERR_);
    EXPECT_EQ(name, CutPad("************", 128));
    // Without a message the caller deals with the missing keyword alone, so the log stays silent.
    // The same look-up with a message, below, logs it once.
    EXPECT_EQ(Count(MessageLog(), "IN_HYDRO"), 0);

    ReadFileName("IN_HYDRO", name, 128, "Hydrodynamic data file not found", nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::KEYWORD_NOT_FOUND_ERR_);
    EXPECT_EQ(Count(MessageLog(), "Hydrodynamic data file not found"), 1);

    // A time without an extension asks for no dated name.
    const DateTime t = Date(2002, 1, 1, 6, 0, 0);
    ReadFileName("IN_HYDRO", name, 128, std::nullopt, &t, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::KEYWORD_NOT_FOUND_ERR_);
}

TEST_F(ModuleEnterDataFileList, DatedNameFromRootOrRaiz) {
    const DateTime t = Date(2002, 1, 1, 6, 0, 0);
    std::string name;
    int stat = -1;
    // With both keywords in the list, ROOT wins over RAIZ. The stamp is year, month, day and hour
    // in two digits each, so 2002-01-01 06h gives 02010106.
    WriteFile("nomfich.dat", "ROOT : ..\\res\\\nRAIZ : elsewhere\\\n");
    ReadFileName("OUT_DESC", name, 128, std::nullopt, &t, "hyt", &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, CutPad("..\\res\\02010106.hyt", 128));

    WriteFile("nomfich.dat", "IN_MODEL : model.dat\nRAIZ : ..\\raiz\\\n");
    // ROOT is missing here, so RAIZ supplies the path. The blanks after "hdf" are dropped before
    // the name is padded.
    ReadFileName("OUT_DESC", name, 128, std::nullopt, &t, "hdf  ", &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, CutPad("..\\raiz\\02010106.hdf", 128));
    EXPECT_EQ(Count(MessageLog(), "Root path not found in nomfich."), 1);
    EXPECT_EQ(Count(MessageLog(), "ROOT"), 1);

    // Neither root keyword: the stop, after both look-ups were logged.
    WriteFile("nomfich.dat", "IN_MODEL : model.dat\n");
    // Forgets earlier console text, so that the comparison below sees what this stop printed and
    // nothing else.
    Output().Clear();
    EXPECT_STOP(ReadFileName("OUT_DESC", name, 128, std::nullopt, &t, "hdf", &stat),
                "SUBROUTINE ReadFileName; Module ModuleEnterData. ERR01");
    EXPECT_EQ(Output().Out(), "\n Keyword ROOT not found in nomfich.dat\n");
    // The log runs on through the test: one entry from the RAIZ case above, plus two from this
    // call, one for ROOT and one for RAIZ.
    EXPECT_EQ(Count(MessageLog(), "Root path not found in nomfich."), 3);
    // The list was released while the stop unwound.
    EXPECT_FALSE(platform::IsFileOpen("nomfich.dat"));
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
}

// The table fixes the stamp's rules: years 1999 and 99 both give 99, minutes and seconds are
// dropped (23:59:59 gives 23), and an hour of 10.9 is cut to 10, not rounded. Trailing blanks of
// root and extension vanish, and an empty extension still leaves the dot.
TEST(ModuleEnterDataCreateName, StampTable) {
    struct Case {
        DateTime Time;
        const char* Root;
        const char* Extension;
        const char* Expected;
    };
    const Case cases[] = {
        {Date(2002, 1, 1, 6, 0, 0), "..\\res\\", "hyt", "..\\res\\02010106.hyt"},
        {Date(2000, 12, 31, 0, 0, 0), "r/", "hdf", "r/00123100.hdf"},
        {Date(1999, 7, 4, 23, 59, 59), "r/   ", "ext   ", "r/99070423.ext"},
        {Date(2010, 3, 9, 10.9f, 30, 0), "", "", "10030910."},
        {Date(99, 1, 2, 3, 0, 0), "", "x", "99010203.x"},
    };
    for (const auto& c : cases) {
        std::string name;
        CreateName(name, 128, c.Root, c.Extension, c.Time);
        EXPECT_EQ(name, CutPad(c.Expected, 128)) << c.Expected;
    }
    // A null date gives asterisks, not a crash.
    DateTime null;
    ModuleTime::NullTime(null);
    std::string name;
    CreateName(name, 20, "", "x", null);
    // Eight asterisks stand in for the eight digits, so the dot and the extension keep their
    // places.
    EXPECT_EQ(name, CutPad("********.x", 20));
}

TEST(ModuleEnterDataCreateName, RootTooLongStops) {
    tidra::test::CaptureOutput capture;
    std::string name = "kept";
    const DateTime t = Date(2002, 1, 1, 0, 0, 0);
    CreateName(name, 20, "abcdefg", "hdf", t);  // exactly 20 characters
    // The text takes 7 + 8 + 1 + 3 = 19 places, and a blank fills the field of 20.
    EXPECT_EQ(name, "abcdefg02010100.hdf ");
    // One more character in both root and extension makes 8 + 8 + 1 + 4 = 21, which no longer fits
    // into 20, so the call stops instead of cutting the name.
    EXPECT_STOP(CreateName(name, 20, "abcdefgh", "hdfx", t), "SUBROUTINE CreateName; Module ModuleEnterData. ERR01.");
    EXPECT_EQ(capture.Out(), "\n Root too long. \n");
}

// Tests both sides of the limit: 129 characters stop, 128 fill the field with no padding. The
// second look-up also shows that the stop left the list readable.
TEST_F(ModuleEnterDataFileList, StoredPathLongerThanFieldStops) {
    WriteFile("nomfich.dat", "IN_MODEL : " + std::string(129, 'p') + "\n");
    std::string name;
    EXPECT_STOP(ReadFileName("IN_MODEL", name, 128), "GetData (ReadString_New); ModuleEnter_Data. ERR04.");
    WriteFile("nomfich.dat", "IN_MODEL : " + std::string(128, 'p') + "\n");
    int stat = -1;
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(name, std::string(128, 'p'));
}

TEST_F(ModuleEnterDataFileList, NoListGivesStatus3AndCreatesNothing) {
    std::string name = "untouched";
    const DateTime t = Date(2002, 1, 1, 0, 0, 0);
    // The second round would meet an empty list, and so another status, if the first had created
    // the file while trying to open it.
    for (int call = 0; call < 2; ++call) {
        int stat = -1;
        ReadFileName("IN_MODEL", name, 128, "message", &t, "hdf", &stat);
        EXPECT_EQ(stat, tidra::FILE_NOT_FOUND_ERR_);
        EXPECT_EQ(name, "untouched");
    }
    EXPECT_FALSE(std::filesystem::exists("nomfich.dat"));
}

TEST_F(ModuleEnterDataFileList, SetNomfichPath) {
    EXPECT_EQ(NomfichPath(), CutPad("nomfich.dat", 128));
    // An asterisk means "keep the present path", be it the default here or the folder set further
    // down.
    SetNomfichPath("*   ");
    EXPECT_EQ(NomfichPath(), CutPad("nomfich.dat", 128));

    std::filesystem::create_directory("model2");
    WriteFile("model2/nomfich.dat", "IN_MODEL : nested.dat\n");
    WriteFile("nomfich.dat", "IN_MODEL : top.dat\n");
    SetNomfichPath("model2   ");
    EXPECT_EQ(NomfichPath(), CutPad("model2/nomfich.dat", 128));
    std::string name;
    int stat = -1;
    ReadFileName("IN_MODEL", name, 128, std::nullopt, nullptr, std::nullopt, &stat);
    EXPECT_EQ(name, CutPad("nested.dat", 128));
    SetNomfichPath("*");
    EXPECT_EQ(NomfichPath(), CutPad("model2/nomfich.dat", 128));

    // The folder takes 120 places and "/nomfich.dat" another 12, together 132. The path is cut at
    // 128, which loses ".dat" without a stop.
    const std::string directory(120, 'd');
    SetNomfichPath(directory);
    EXPECT_EQ(NomfichPath(), directory + "/nomfich");
}

}  // namespace
