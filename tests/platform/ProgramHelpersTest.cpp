// The program finds its helpers (tidra_batch, tidra_notepad) beside itself,
// where the build and an installation put them: a build tree copied and moved
// as a whole starts the helpers of the tree it is in, never those of the tree
// it was built or copied in.
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

using ProgramHelpers = TempDirTest;

TEST_F(ProgramHelpers, ABuildTreeCopiedAndMovedAsAWholeStartsItsOwnHelpers) {
    const fs::path build = fs::canonical(TIDRA_BUILD_DIR);
    const fs::path program = fs::canonical(TIDRA_PROGRAM);
    // The build's program and helpers, each where the build put it, in a
    // tree of their own; the probe stands where the program stands and asks
    // the process services as the program does.
    const auto place = [&](const fs::path& root, const fs::path& file) {
        const fs::path to = root / fs::relative(fs::canonical(file), build);
        fs::create_directories(to.parent_path());
        fs::copy_file(file, to);
        return to;
    };
    for (const char* file : {TIDRA_PROGRAM, TIDRA_BATCH_PROGRAM, TIDRA_NOTEPAD_PROGRAM}) place(Dir() / "old", file);
    const fs::path folder = fs::relative(program.parent_path(), build);
    fs::copy_file(HELPER_PATHS_PROBE, Dir() / "old" / folder / "helper_paths_probe");
    fs::rename(Dir() / "old", Dir() / "new");
    // The tree it was copied in keeps helpers that cannot be started.
    for (const char* file : {TIDRA_BATCH_PROGRAM, TIDRA_NOTEPAD_PROGRAM}) {
        const fs::path left = Dir() / "old" / fs::relative(fs::canonical(file), build);
        fs::create_directories(left.parent_path());
        WriteFile(left, "not a program\n");
        fs::permissions(left, fs::perms::owner_read | fs::perms::owner_write);
    }

    const fs::path tree = fs::canonical(Dir() / "new" / folder);
    EXPECT_EQ(CommandOutput("'" + (tree / "helper_paths_probe").string() + "' 2>/dev/null"),
              "folder " + tree.string() + "\nnotepad " + (tree / "tidra_notepad").string() + "\nbatch " +
                  (tree / "tidra_batch").string() + "\nnotepad ended with 2\nbatch ended with 2\n");
}

// In the build the helpers are beside the program, where the process services
// of a test program look for them too.
TEST_F(ProgramHelpers, TheBuildPutsThemBesideTheProgram) {
    const fs::path folder = fs::canonical(TIDRA_PROGRAM).parent_path();
    EXPECT_EQ(fs::canonical(TIDRA_BATCH_PROGRAM).parent_path(), folder);
    EXPECT_EQ(fs::canonical(TIDRA_NOTEPAD_PROGRAM).parent_path(), folder);
    EXPECT_EQ(fs::path(platform::HelperFolder()), folder);
    EXPECT_EQ(fs::path(platform::ProgramForName("notepad")), folder / "tidra_notepad");
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test
