// The box instance: construction and sharing, the accessors and releases,
// the kill with the modules it shares, the file names, and the instance
// contract with the module's lock texts.
#include "BoxDifFixtures.h"

#include "support/InstanceContract.h"

#include <filesystem>

namespace tidra::test {
// Builds box instances from small keyword files written into the current directory and checks what
// each routine leaves behind: the handle, the status, the user and reader counts, the exact stop
// text. The grid modules in grid_ are shared, so several tests take their user counts before a
// start and compare them after the kill or the stop. Input files must be written before the start
// that reads them, and a lent view must be returned before the last kill. The closing part adapts
// the module's routines to the generic instance contract.
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;

// One box over rows 2 to 6 and columns 2 to 5, all five layers.
std::string OneBox() { return KeywordBoxFile({Rectangle(2, 2, 5, 6)}); }

class ModuleBoxDifInstance : public BoxDifTest {};

TEST_F(ModuleBoxDifInstance, StartSharesTheGridAndTheLastKillGivesItBack) {
    const std::vector<int> before = grid_.Users();
    // Minus one is no expected result, so the 0 checked later proves that the call itself wrote
    // the status.
    int stat = -1;
    WriteFile("boxes.dat", OneBox());
    BoxDifHandle first = nullptr;
    Start(first, {}, &stat);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stat, 0);
    // Each grid module gains exactly one user, whatever its count was before, because the instance
    // holds every one of them once.
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(grid_.Users()[n], before[n] + 1) << "module " << n;
    int ready = 0;
    BD::Ready(first, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(first->Header.Users, 1);
    // The name is kept padded to NameLength, so it is trimmed before the comparison and its full
    // length is checked separately.
    EXPECT_EQ(TrimRight(first->FileName), "boxes.dat");
    EXPECT_EQ(first->FileName.size(), BD::NameLength);
    EXPECT_EQ(first->ObjHDF, nullptr);
    EXPECT_TRUE(IsBlank(first->OutputFileName));
    // Size has one more cell than WorkSize at both ends of each direction: 1 to 8 becomes 0 to 9,
    // and 1 to 5 becomes 0 to 6.
    EXPECT_EQ(first->Size, (Size3D{0, 9, 0, 9, 0, 6}));
    EXPECT_EQ(first->WorkSize, (Size3D{1, 8, 1, 8, 1, 5}));
    EXPECT_EQ(first->LastTime.Day, 1.0f);
    EXPECT_EQ(first->CurrentTime.Year, ModuleTime::NullTimeValue);
    // The views lent during construction were given back.
    EXPECT_EQ(grid_.Bathymetry->Header.Readers, 0);
    EXPECT_EQ(first->Bathymetry.Data(), nullptr);
    EXPECT_EQ(first->ObjEnterData, nullptr);

    // A holder that passes a handle only joins: the box file it names is not read.
    BoxDifHandle second = nullptr;
    stat = -1;
    // The first argument is the instance to join and the second is the slot to fill. The join
    // raises only the instance's own count from 1 to 2; the grid modules stay at one extra user,
    // since they are held per instance and not per holder.
    BD::StartBoxDif(first, second, grid_.Bathymetry, grid_.Geometry, grid_.Clock, grid_.Map, grid_.HorizontalMap,
                    grid_.Grid, std::nullopt, "missing.dat", std::nullopt, nullptr, nullptr, std::nullopt, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Header.Users, 2);
    EXPECT_EQ(TrimRight(first->FileName), "boxes.dat");
    EXPECT_EQ(grid_.Users()[0], before[0] + 1);

    // The first kill of two gives up only that holder's handle.
    stat = -1;
    // The caller's slot is set to null although the object lives on, which is why first can still
    // be used below.
    BD::KillBoxDif(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->Header.Users, 1);
    BD::Ready(first, ready);
    EXPECT_EQ(ready, IDLE_);

    // This holder is the last one, so the object goes and every grid module returns to the count
    // taken at the start.
    BD::KillBoxDif(first, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(grid_.Users(), before);
    stat = -1;
    // A second kill through the same slot finds it null and only reports that; it stops nothing
    // and touches no count.
    BD::KillBoxDif(first, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// Sharing comes from passing an existing handle, not from naming the same file: two starts with
// null slots read boxes.dat separately. Killing one must leave the other usable, which the box
// count read from b shows.
TEST_F(ModuleBoxDifInstance, HoldersOfNullHandlesGetInstancesOfTheirOwn) {
    WriteFile("boxes.dat", OneBox());
    BoxDifHandle a = nullptr, b = nullptr;
    Start(a);
    Start(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Header.Users, 1);
    BD::KillBoxDif(a);
    EXPECT_EQ(a, nullptr);
    int n2 = 0;
    int stat = -1;
    // The count of 3D boxes is not asked for here: a null pointer for it is accepted and the
    // status is still 0.
    BD::GetNumberOfBoxes(b, &n2, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(n2, 1);
    BD::KillBoxDif(b);
}

TEST_F(ModuleBoxDifInstance, AccessorsLendUnderReadLocksAndRefuseOtherStates) {
    // Rectangle takes first column, first row, last column, last row. The second box covers
    // columns and rows 6 to 8 and shares no cell with the first, so both counts are 2.
    BoxDifHandle h = StartOn(KeywordBoxFile({Rectangle(2, 2, 5, 6), Rectangle(6, 6, 8, 8)}));
    ASSERT_NE(h, nullptr);
    int n2 = 0, n3 = 0, stat = -1;
    BD::GetNumberOfBoxes(h, &n2, &n3, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(n2, 2);
    EXPECT_EQ(n3, 2);
    // The counts are returned by value, so no reader stays behind and no release is owed.
    EXPECT_EQ(h->Header.Readers, 0);

    // All three flags start as true, so the call must clear each of them for a null handle.
    bool exists = true, read = true, write = true;
    BD::GetBoxDifStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);

    // Write-locked: nothing lent, nothing counted.
    BD::Write_Lock(h);
    BD::Boxes2DView map;
    BD::GetBoxes2D(h, map, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(map.Data(), nullptr);
    BD::GetNumberOfBoxes(h, &n2, &n3, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    BD::Write_Unlock(h);

    // Idle: a release refuses and leaves the readers.
    BD::UngetBoxDif2D(h, map, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(h->Header.Readers, 0);

    // Two loans of the same array show that readers are counted: 0, 1, 2 on the way up, and the
    // instance is idle only after both are returned.
    BD::Boxes3DView one, two;
    BD::GetBoxes3D(h, one, &stat);
    EXPECT_EQ(stat, 0);
    BD::GetBoxes3D(h, two, &stat);
    EXPECT_EQ(h->Header.Readers, 2);
    BD::GetBoxDifStatus(h, &exists, &read, &write);
    EXPECT_TRUE(exists && read && !write);
    // The view points at the instance's own storage with the same bounds. Nothing is copied, so it
    // must not be used after its release, which nulls it.
    EXPECT_EQ(one.Data(), h->Boxes3D.Data());
    EXPECT_EQ(one.GetBounds(), h->Boxes3D.GetBounds());
    BD::UngetBoxDif3D(h, one, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(one.Data(), nullptr);
    // The second release brings the count from 1 to 0, and only then does Ready report idle again.
    BD::UngetBoxDif3D(h, two, &stat);
    int ready = 0;
    BD::Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);

    BD::GetBoxes2D(h, map, &stat);
    // Cell (2, 2) is a corner of the first rectangle and so carries box number 1. The lower bound
    // of 0 shows that the view covers Size and not only WorkSize.
    EXPECT_EQ(map(2, 2), 1);
    EXPECT_EQ(map.LBound(1), 0);
    BD::UngetBoxDif2D(h, map, &stat);

    // The box matrix runs from 0 to M with the name of the last property, padded.
    BD::BoxMatrixView matrix;
    std::string name;
    // The name is set directly, with two leading blanks, to show that the accessor moves it to the
    // left: 8 letters followed by 120 blanks.
    h->PropertyName = "  salinity";
    BD::GetBoxMatrix(h, matrix, &name, &stat);
    EXPECT_EQ(stat, 0);
    // With two boxes the matrix has 3 x 3 entries, index 0 included.
    EXPECT_EQ(matrix.GetBounds(), (Bounds<2>{{0, 0}, {2, 2}}));
    EXPECT_EQ(matrix(1, 2), NullReal);
    EXPECT_EQ(name, CutPad("salinity", 128));
    // The matrix goes back through the same release as the 2D map, by its own view type.
    BD::UngetBoxDif2D(h, matrix, &stat);
    EXPECT_EQ(stat, 0);
    BD::KillBoxDif(h);
    EXPECT_EQ(h, nullptr);
}

// The last kill needs the write lock, which a reader blocks. The stop must leave the instance
// whole, so that the view can still be returned and the kill repeated.
TEST_F(ModuleBoxDifInstance, TheLastKillWhileAMapIsLentStops) {
    BoxDifHandle h = StartOn(OneBox());
    BoxDifHandle other = nullptr;
    BD::StartBoxDif(h, other, grid_.Bathymetry, grid_.Geometry, grid_.Clock, grid_.Map, grid_.HorizontalMap,
                    grid_.Grid);
    BD::Boxes2DView map;
    BD::GetBoxes2D(h, map);
    int stat = -1;
    BD::KillBoxDif(other, &stat);  // another holder remains
    EXPECT_EQ(stat, 0);
    // Earlier screen output is dropped, because the text below is compared as a whole.
    Output().Clear();
    EXPECT_STOP(BD::KillBoxDif(h, &stat), "Subroutine Write_Lock; module ModuleBoxDif. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. \n");
    // The handle and its one user survive the stop; without them the loan could not be given back.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Header.Users, 1);
    BD::UngetBoxDif2D(h, map);
    BD::KillBoxDif(h, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleBoxDifInstance, WithoutAClockTheStartStops) {
    WriteFile("boxes.dat", OneBox());
    const std::vector<int> before = grid_.Users();
    BoxDifHandle h = nullptr;
    // The null clock makes the start stop. The slot stays null and no grid module keeps an extra
    // user, so nothing of the partial start is left to release.
    EXPECT_STOP(BD::StartBoxDif(h, h, grid_.Bathymetry, grid_.Geometry, nullptr, grid_.Map, grid_.HorizontalMap,
                                grid_.Grid, 1.0f, "boxes.dat"),
                "SUBROUTINE StartBoxDif; Module ModuleBoxDif. ERR16.");
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(grid_.Users(), before);
}

// The decision rests on whether the list is allocated, not on whether a pointer was passed: both
// starts pass a valid pointer, but none has no elements.
TEST_F(ModuleBoxDifInstance, RateNamesAskForRateSeriesOnlyWhenAllocated) {
    WriteFile("boxes.dat", OneBox());
    WriteFile("nomfich.dat", "ROOT_SRT : ./\n");
    const BD::NameList none;
    // Bounds 1 to 2 hold two names of 128 characters each, which gives NumberOfRates its value of
    // 2.
    BD::NameList two(Bounds<1>{{1}, {2}}, std::string(128, ' '));
    two(1) = CutPad("N", 128);
    two(2) = CutPad("P", 128);
    BoxDifHandle a = nullptr, b = nullptr;
    Start(a, {.RateNames = &none});
    Start(b, {.RateNames = &two});
    EXPECT_FALSE(a->RateSeries);
    EXPECT_TRUE(b->RateSeries);
    EXPECT_EQ(b->NumberOfRates, 2);
    BD::KillBoxDif(a);
    BD::KillBoxDif(b);
}

TEST_F(ModuleBoxDifInstance, TheExternalFluxesSwitchReplacesTheFilesChoice) {
    const std::string file = KeywordBoxFile({Rectangle(2, 2, 5, 6)}, "CALC_EXTERNAL_FLUXES : 1\n");
    // The file says 1 and the argument says false; the argument wins.
    BoxDifHandle h = StartOn(file, {.ExternalFluxes = false});
    EXPECT_FALSE(h->ExternalFluxes);
    BD::KillBoxDif(h);
}

// ---------------------------------------------------------------------------
// The box file and the box HDF file: given, or from the file-name list.

class ModuleBoxDifFileNames : public BoxDifTest {};

// Only when neither name is given is nomfich.dat consulted, and then it supplies both. The HDF
// file exists from the start on, but the outside reader is run after the kill, which closes it.
TEST_F(ModuleBoxDifFileNames, NeitherNameTakesBothFromTheListAndTheKillClosesTheHdfFile) {
    WriteFile("boxes.dat", OneBox());
    WriteFile("nomfich.dat", "IN_BOX1 : boxes.dat\nOUT_BOX : boxes.hdf\n");
    BoxDifHandle h = nullptr;
    Start(h, {.BoxFileName = std::nullopt});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TrimRight(h->FileName), "boxes.dat");
    EXPECT_EQ(TrimRight(h->OutputFileName), "boxes.hdf");
    EXPECT_NE(h->ObjHDF, nullptr);
    EXPECT_TRUE(std::filesystem::exists("boxes.hdf"));
    BD::KillBoxDif(h);
    // Closed: an outside reader takes it as an HDF file.
    EXPECT_NE(CommandOutput("hdp list boxes.hdf 2>&1").find("File: boxes.hdf"), std::string::npos);
}

// OUT_BOX is optional: without it the start succeeds and simply writes no HDF file, whereas a list
// without IN_BOX1 stops the start.
TEST_F(ModuleBoxDifFileNames, WithoutOutBoxThereIsNoHdfFile) {
    WriteFile("boxes.dat", OneBox());
    WriteFile("nomfich.dat", "IN_BOX1 : boxes.dat\n");
    BoxDifHandle h = nullptr;
    Start(h, {.BoxFileName = std::nullopt});
    EXPECT_EQ(h->ObjHDF, nullptr);
    EXPECT_TRUE(IsBlank(h->OutputFileName));
    BD::KillBoxDif(h);
}

TEST_F(ModuleBoxDifFileNames, AnOutputNameCreatesTheFileWithoutTheList) {
    WriteFile("boxes.dat", OneBox());
    BoxDifHandle h = nullptr;
    // The blanks around the name are removed before it is padded to 128 characters. No nomfich.dat
    // is written in this test, so success shows that the list was not needed.
    Start(h, {.OutputFileName = "  out.hdf "});
    EXPECT_EQ(h->OutputFileName, CutPad("out.hdf", 128));
    EXPECT_NE(h->ObjHDF, nullptr);
    BD::KillBoxDif(h);
    EXPECT_NE(CommandOutput("hdp list out.hdf 2>&1").find("File: out.hdf"), std::string::npos);
}

TEST_F(ModuleBoxDifFileNames, StopsOfTheNames) {
    WriteFile("boxes.dat", OneBox());
    struct Case {
        const char* Name;
        // Without a value, the case runs with no nomfich.dat at all.
        std::optional<std::string> Nomfich;
        BoxStart Start;
        std::string Stop;
        // The whole expected screen output; an empty text means that nothing may be printed.
        std::string Screen;
    };
    const std::vector<Case> cases{
        {"no IN_BOX1", "OUT_BOX : boxes.hdf\n", {.BoxFileName = std::nullopt},
         "Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR04.", "\n There is no definition of Boxes data file.\n"},
        {"no file list", std::nullopt, {.BoxFileName = std::nullopt},
         "Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR01.", ""},
        // An output name alone consults no list: there is no box file to open.
        {"output name alone", "IN_BOX1 : boxes.dat\n", {.BoxFileName = std::nullopt, .OutputFileName = "out.hdf"},
         "Subroutine ReadBoxData; Module ModuleBoxDif. ERR01.", ""},
    };
    const std::vector<int> before = grid_.Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A list left by the previous case would otherwise be found by the case that must run
        // without one.
        std::filesystem::remove("nomfich.dat");
        if (c.Nomfich) WriteFile("nomfich.dat", *c.Nomfich);
        Output().Clear();
        BoxDifHandle h = nullptr;
        EXPECT_STOP(Start(h, c.Start), c.Stop);
        // Each stop must undo what the start had taken, or the next case would begin with wrong
        // counts.
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(Output().Out(), c.Screen);
        EXPECT_EQ(grid_.Users(), before);
    }
}

// ---------------------------------------------------------------------------
// The instance contract: each instance is built on a grid of its own, which
// it alone holds, so that its last kill frees everything.

BoxDifHandle ConstructAlone() {
    // The local grid holds its modules until Release. That call has to follow the start: the
    // instance must have joined them first, and afterwards it is their only holder.
    BoxGrid grid;
    grid.Build();
    WriteFile("boxes.dat", OneBox());
    BoxDifHandle h = nullptr;
    BD::StartBoxDif(h, h, grid.Bathymetry, grid.Geometry, grid.Clock, grid.Map, grid.HorizontalMap, grid.Grid, 1.0f,
                    "boxes.dat");
    grid.Release();
    return h;
}

// The template arguments bind the module's state, kill and lock routines; the functions below
// supply what differs between modules, namely how to build, join and leave an instance and which
// texts it stops with.
struct BoxDifContract
    : ModuleRoutines<BoxDifHandle, BD::Ready, BD::KillBoxDif, BD::Write_Lock, BD::Write_Unlock, BD::Read_Lock,
                     BD::Read_Unlock, BD::BoxDifLocks> {
    static Handle Construct() { return ConstructAlone(); }
    static bool Associate(Handle h, Handle& n, int* STAT) {
        // Handled here because the call below reads the module handles out of h, which a null
        // handle does not have.
        if (!h) {
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        // The instance's own modules are passed back to it and every optional argument is left
        // out, since joining needs no file.
        BD::StartBoxDif(h, n, h->ObjBathymetry, h->ObjGeometry, h->ObjTime, h->ObjMap, h->ObjHorizontalMap,
                        h->ObjHorizontalGrid, std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr,
                        std::nullopt, STAT);
        return true;
    }
    static bool Deassociate(Handle& h) {
        int stat = -1;
        BD::DeassociateAppBoxDif(h, &stat);
        // The status is compared only when the handle is null after the call; for a live instance
        // this adapter checks nothing itself.
        if (!h) { EXPECT_EQ(stat, NOT_CONSTRUCTED_); }
        return true;
    }
    // These are the literal texts of the module, so spelling and trailing blanks count.
    // Read_Unlock uses ERR02 for two different conditions, and only the screen message tells them
    // apart.
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; module ModuleBoxDif. ";
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppBoxDif" + m + "ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

// BoxDifContract needs no qualifier here, because the members of an inline namespace are visible
// in the one around it.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleBoxDif, InstanceContract, BoxDifContract);

}  // namespace tidra::test
