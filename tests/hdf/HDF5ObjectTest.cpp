// The HDF5 result-file instance: identifiers, users, files, limits and locks
// (the lock texts and status answers are the instance contract's, in
// HDFContractTest.cpp).
#include "hdf/HDF5.h"

#include "foundation/Arrays.h"
#include "platform/PendingFiles.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHDF5;

inline namespace TIDRA_FILE_ID {

class ModuleHDF5Object : public TempDirTest {};

// True when the file is an HDF5 file holding the object at path.
bool FileHolds(const std::string& file, const std::string& path) {
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f < 0) return false;
    const htri_t found = H5Lexists(f, path.c_str(), H5P_DEFAULT);
    H5Fclose(f);
    return found > 0;
}

TEST_F(ModuleHDF5Object, IdentifiersUsersAndKillByLastUser) {
    int first = 0, second = 0, stat = -1;
    ConstructHDF5(first, "One.h5", HDF5_CREATE_, &stat);
    EXPECT_EQ(stat, 0);
    ConstructHDF5(second, "Two.h5   ", HDF5_CREATE_);  // trailing blanks leave the name
    EXPECT_GT(first, 0);  // 1 when the program's first file (each test runs alone under ctest)
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(std::filesystem::exists("Two.h5"));

    // A second holder of instance 2: no file work, whatever the access code.
    int shared = second;
    ConstructHDF5(shared, "Other.h5", 77, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(shared, second);
    EXPECT_FALSE(std::filesystem::exists("Other.h5"));
    EXPECT_EQ(LocateObjHDF5(second).Header.Users, 2);

    KillHDF5(shared, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(shared, second);  // only one user less: the identifier stays
    EXPECT_EQ(LocateObjHDF5(second).Header.Users, 1);
    HDF5CreateGroup(second, "/StillOpen", &stat);
    EXPECT_EQ(stat, 0);

    const int killed = second;
    KillHDF5(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(FileHolds("Two.h5", "/StillOpen"));  // closed, so complete on disk
    EXPECT_STOP(Ready(killed), "ModuleHDF5 - LocateObjHDF5 - ERR01");

    // Numbers are never handed out twice: the next file does not reuse the killed one's.
    int third = 0;
    ConstructHDF5(third, "Three.h5", HDF5_CREATE_);
    EXPECT_EQ(third, killed + 1);
    EXPECT_GT(LocateObjHDF5(first).FileID, 0);
    KillHDF5(third);
    KillHDF5(first);
}

// A kill that finds no user left closes the file and frees the instance as
// the last user's would.
TEST_F(ModuleHDF5Object, KillWithoutUsersClosesLikeTheLastUser) {
    int id = 0, stat = -1;
    ConstructHDF5(id, "Lone.h5", HDF5_CREATE_);
    HDF5CreateGroup(id, "/Kept", &stat);
    LocateObjHDF5(id).Header.Users = 0;
    KillHDF5(id, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(FileHolds("Lone.h5", "/Kept"));
}

TEST_F(ModuleHDF5Object, KilledEarlierInstanceNeverLendsItsNumberToALiveOne) {
    int a = 0, b = 0, c = 0;
    ConstructHDF5(a, "A.h5", HDF5_CREATE_);
    ConstructHDF5(b, "B.h5", HDF5_CREATE_);
    KillHDF5(a);
    ConstructHDF5(c, "C.h5", HDF5_CREATE_);
    EXPECT_NE(c, b);
    HDF5CreateGroup(c, "/InC");
    HDF5CreateGroup(b, "/InB");
    KillHDF5(b);
    KillHDF5(c);
    EXPECT_TRUE(FileHolds("C.h5", "/InC"));
    EXPECT_FALSE(FileHolds("C.h5", "/InB"));
    EXPECT_TRUE(FileHolds("B.h5", "/InB"));
}

TEST_F(ModuleHDF5Object, CreateTruncatesOpenKeepsAndMissingFileStops) {
    int id = 0;
    ConstructHDF5(id, "R.h5", HDF5_CREATE_);
    HDF5CreateGroup(id, "/Kept");
    KillHDF5(id);

    ConstructHDF5(id, "R.h5", HDF5_READWRITE_);
    HDF5CreateGroup(id, "/Added");
    KillHDF5(id);
    EXPECT_TRUE(FileHolds("R.h5", "/Kept"));
    EXPECT_TRUE(FileHolds("R.h5", "/Added"));

    ConstructHDF5(id, "R.h5", HDF5_CREATE_);
    KillHDF5(id);
    EXPECT_FALSE(FileHolds("R.h5", "/Kept"));

    int missing = 0;
    // A file the system refuses names the file and the system's reason.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_STOP(ConstructHDF5(missing, "Missing.h5", HDF5_READWRITE_),
                "Cannot open " + here + "/Missing.h5: No such file or directory.");
    EXPECT_EQ(missing, 0);
    EXPECT_STOP(ConstructHDF5(missing, "NoSuchDir/X.h5", HDF5_CREATE_),
                "Cannot create " + here + "/NoSuchDir/X.h5: No such file or directory.");
    // The failed constructions left no instance: their numbers name nothing.
    ConstructHDF5(id, "R.h5", HDF5_CREATE_);
    EXPECT_STOP(Ready(id - 1), "ModuleHDF5 - LocateObjHDF5 - ERR01");
    EXPECT_STOP(Ready(id - 2), "ModuleHDF5 - LocateObjHDF5 - ERR01");
    KillHDF5(id);
}

// While the run holds its new files, a file created is made beside the one of
// the run before, which keeps its bytes until the commit; in its place, the
// open file goes on being written and reads whole with h5dump. A file opened
// to be written on is the file itself.
TEST_F(ModuleHDF5Object, ACreatedFileOfAHeldRunIsMadeBesideAndWrittenOnInItsPlace) {
    int id = 0;
    ConstructHDF5(id, "Open.h5", HDF5_CREATE_);
    KillHDF5(id);
    WriteFile("R.h5", "the run before");
    platform::HoldNewFiles();
    ConstructHDF5(id, "R.h5", HDF5_CREATE_);
    int open = 0;
    ConstructHDF5(open, "Open.h5", HDF5_READWRITE_);
    HDF5CreateGroup(open, "/Added");
    KillHDF5(open);
    EXPECT_EQ(ReadFile("R.h5"), "the run before");
    EXPECT_TRUE(FileHolds("Open.h5", "/Added"));
    EXPECT_FALSE(std::filesystem::exists("Open.h5.tidra-new"));
    ASSERT_TRUE(platform::CommitPendingFiles());
    EXPECT_FALSE(std::filesystem::exists("R.h5.tidra-new"));
    HDF5CreateGroup(id, "/Written");
    KillHDF5(id);
    EXPECT_TRUE(FileHolds("R.h5", "/Written"));
    const std::string dump = CommandOutput("h5dump -H R.h5 2>&1; echo \"exit $?\"");
    EXPECT_NE(dump.find("GROUP \"Written\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("exit 0"), std::string::npos) << dump;
}

TEST_F(ModuleHDF5Object, UnknownAccessCodeOpensNoFile) {
    int id = 0, stat = -1;
    ConstructHDF5(id, "Never.h5", 3, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_GT(id, 0);
    EXPECT_FALSE(std::filesystem::exists("Never.h5"));
    hid_t file = -5;
    GetHDF5FileID(id, file, &stat);
    EXPECT_EQ(file, 0);
    EXPECT_STOP(HDF5CreateGroup(id, "/G"), "HDF5CreateGroup - ModuleHDF5 - ERR01");
    // The stop gave the write lock back, and the instance can still be killed.
    EXPECT_EQ(Ready(id), IDLE_);
    KillHDF5(id, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(id, 0);
}

TEST_F(ModuleHDF5Object, AccessCodesLimitsAndFileIdentifier) {
    int create = 0, readWrite = 0;
    GetHDF5FileAccess(&create, &readWrite);
    EXPECT_EQ(create, 1);
    EXPECT_EQ(readWrite, 2);
    GetHDF5FileAccess();  // nothing to store
    int onlyWrite = 0;
    GetHDF5FileAccess(nullptr, &onlyWrite);
    EXPECT_EQ(onlyWrite, 2);

    int id = 0, stat = -1;
    ConstructHDF5(id, "L.h5", create);
    HDF5SetLimits(id, 1, 10, 2, 20, 3, 30, &stat);
    EXPECT_EQ(stat, 0);
    HDF5SetLimits(id, {}, {}, {}, {}, 0, 5);
    const HDF5Object& obj = LocateObjHDF5(id);
    EXPECT_EQ((std::array{obj.ILB, obj.IUB, obj.JLB, obj.JUB, obj.KLB, obj.KUB}),
              (std::array{1, 10, 2, 20, 0, 5}));

    hid_t file = -1;
    GetHDF5FileID(id, file, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_GT(H5Iis_valid(file), 0);
    EXPECT_EQ(H5Iget_type(file), H5I_FILE);
    HDF5FlushMemory(id, &stat);
    EXPECT_EQ(stat, 0);
    KillHDF5(id);
}

TEST_F(ModuleHDF5Object, IdentifierZeroIsNotConstructed) {
    int id = 0, stat = -1;
    EXPECT_EQ(Ready(0), NOT_CONSTRUCTED_);
    EXPECT_EQ(Ready(-4), NOT_CONSTRUCTED_);
    KillHDF5(id, &stat);
    EXPECT_EQ(stat, 1);
    HDF5SetLimits(0, 1, 2, {}, {}, {}, {}, &stat);
    EXPECT_EQ(stat, 1);
    hid_t file = 99;
    GetHDF5FileID(0, file, &stat);
    EXPECT_EQ(stat, 1);
    EXPECT_EQ(file, 99);
    stat = -1;
    HDF5FlushMemory(0, &stat);
    EXPECT_EQ(stat, 1);

    int stale = 5000;
    EXPECT_STOP(KillHDF5(stale), "ModuleHDF5 - LocateObjHDF5 - ERR01");
    EXPECT_STOP(HDF5SetLimits(7000, 1), "ModuleHDF5 - LocateObjHDF5 - ERR01");
}

TEST_F(ModuleHDF5Object, LockedInstanceReturnsItsStatusAndChangesNothing) {
    int id = 0, stat = -1;
    ConstructHDF5(id, "K.h5", HDF5_CREATE_);
    HDF5Object& obj = LocateObjHDF5(id);
    Array1D<float> values(1, 3);
    HDF5SetLimits(id, 1, 3);

    struct Case {
        bool Write, Read;
        int Expected;
    };
    for (const Case c : {Case{true, false, 8}, Case{false, true, 7}, Case{true, true, -99}}) {
        obj.Header.WriteLock = c.Write;
        obj.Header.ReadLock = c.Read;
        EXPECT_EQ(Ready(id), c.Expected);
        stat = 0;
        HDF5SetLimits(id, 5, 6, {}, {}, {}, {}, &stat);
        EXPECT_EQ(stat, c.Expected);
        stat = 0;
        HDF5FlushMemory(id, &stat);
        EXPECT_EQ(stat, c.Expected);
        stat = 0;
        HDF5CreateGroup(id, "/G", &stat);
        EXPECT_EQ(stat, c.Expected);
        stat = 0;
        HDF5WriteDataR4(id, "/G", "V", "m", values, {}, {}, {}, &stat);
        EXPECT_EQ(stat, c.Expected);
        stat = 0;
        HDF5ReadDataR4(id, "/G", "V", values, {}, {}, {}, &stat);
        EXPECT_EQ(stat, c.Expected);
        stat = 0;
        const int box[] = {1};
        Array1D<float> one(1, 1);
        HDF5ReadHyperSlab(id, "/G", "V", box, box, one, {}, {}, &stat);
        EXPECT_EQ(stat, c.Expected);
    }
    EXPECT_EQ(obj.ILB, 1);
    EXPECT_EQ(obj.IUB, 3);

    // Kill by the last user takes the write lock, so a locked instance stops.
    obj.Header.ReadLock = false;
    obj.Header.WriteLock = true;
    EXPECT_STOP(KillHDF5(id), "Write_Lock - ModuleHDF5 - ERR02");
    obj.Header.WriteLock = false;

    // With another holder, kill only lowers the count, whatever the locks.
    int other = id;
    ConstructHDF5(other, "", HDF5_CREATE_);
    obj.Header.WriteLock = true;
    KillHDF5(other, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(obj.Header.Users, 1);
    obj.Header.WriteLock = false;

    KillHDF5(id, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_FALSE(FileHolds("K.h5", "/G"));
}

struct LockCase {
    const char* Name;
    bool Write, Read;
    int Readers;
    std::function<void(HDF5Object&)> Call;
    std::vector<std::string> Lines;
    const char* Stop;
};

// Each misuse on its own is the instance contract's; here two checks fail at
// once and the one tested first gives the text.
TEST_F(ModuleHDF5Object, LockChecksComeInTheirOrder) {
    const LockCase cases[] = {
        {"write on both", true, true, 1, ModuleHDF5::Write_Lock,
         {" FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK."}, "Write_Lock - ModuleHDF5 - ERR02"},
        {"read unlock unlocked", true, false, 0, ModuleHDF5::Read_UnLock, {"", " FATAL_ error. Number of readers.  "},
         "Read_UnLock - ModuleHDF5 - ERR01"},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HDF5Object obj;
        obj.Header.WriteLock = c.Write;
        obj.Header.ReadLock = c.Read;
        obj.Header.Readers = c.Readers;
        Output().Clear();
        EXPECT_STOP(c.Call(obj), c.Stop);
        EXPECT_EQ(Output().OutLines(), c.Lines);
    }
}

}  // namespace
