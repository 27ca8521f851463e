// The data file an editor's OK writes: whole or not at all, in the file the
// path leads to.
#include "editors/DataFileWriting.h"

#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

class DataFileWriting : public TempDirTest {
protected:
    // A data file of many keyword lines, far longer than the one there before.
    static void WriteMany(int unit) {
        for (int n = 0; n < 2000; ++n) ModuleEnterData::WriteDataLineString(unit, "KEY_" + std::to_string(n), std::string_view("value"));
    }
};

// A file system that refuses the new lines (here a limit on the size of files,
// RLIMIT_FSIZE, as a full disk): the stop of the editors, and the old file
// keeps every byte, never a file cut part way.
TEST_F(DataFileWriting, ANewFileTheDiskRefusesLeavesTheOldOneWhole) {
    const std::string old = "DT : 60\nEND : 2000 1 1 1 0 0\n";
    WriteFile("Model_1.dat", old);
    {
        FileSizeLimit limit(4096);
        EXPECT_STOP(ModuleDialogTools::WriteDataFile("Model_1.dat", WriteMany), "Cant write file Model_1.dat");
    }
    EXPECT_EQ(ReadFile("Model_1.dat"), old);
    ModuleDialogTools::WriteDataFile("Model_1.dat", WriteMany);
    EXPECT_NE(ReadFile("Model_1.dat").find("KEY_1999"), std::string::npos);
}

// Written into the file a link leads to, with its mode: the link stays a link.
TEST_F(DataFileWriting, ALinkedFileIsWrittenInPlaceWithItsMode) {
    WriteFile("target.dat", "DT : 60\n");
    fs::permissions("target.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target.dat", "Model_1.dat");
    ModuleDialogTools::WriteDataFile("Model_1.dat", [](int unit) { ModuleEnterData::WriteDataLineString(unit, "DT", std::string_view("30")); });
    EXPECT_TRUE(fs::is_symlink("Model_1.dat"));
    EXPECT_NE(ReadFile("target.dat").find("30"), std::string::npos);
    EXPECT_EQ(fs::status("target.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace tidra::test
