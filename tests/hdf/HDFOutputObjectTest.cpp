// The HDF4 output object: opening and closing, holders, write parameters, the
// fixed codes and names. The lock texts, the status answers and the holder
// counts are the instance contract's (HDFContractTest.cpp).
#include "hdf/HDFOutput.h"

#include "HDFOutputTestReader.h"
#include "foundation/Text.h"
#include "platform/PendingFiles.h"
#include "support/TestSupport.h"

#include <filesystem>

// Follows an HDF4 output object from open to close and checks what it holds at each step: the
// holder count, the write parameters, the lock state and the file on disk. Opening with a null
// handle makes the object and its file, while opening through an existing handle shares the same
// object, so each holder has to give up its own handle. Failures either come back as a status
// number or stop the call with a text, and the tests fix which applies. Two tests also switch on
// the holding of new files, where a result is first made under a temporary name and moved into
// place on commit. Tests work in a temporary directory, since file names are relative.
inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::test::TempDirTest;

class ModuleHDFOutputObject : public TempDirTest {};

// The null arguments skip the read and write codes, so a caller can ask for just the one it needs.
int CreateCode() {
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    return create;
}

TEST_F(ModuleHDFOutputObject, NewObjectStartsUnsetAndIdle) {
    HDFOutputObject* obj = nullptr;
    int stat = -1;
    // The same null handle is passed as the source and the result, which asks for a new object.
    // The blanks around the name are removed before it is stored at its fixed width of 132.
    HDFOpenFile(obj, obj, "  Results_1.hdf  ", CreateCode(), &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->Header.Users, 1);
    EXPECT_EQ(obj->FileName, tidra::CutPad("Results_1.hdf", 132));
    // Window limits and the file identifier start at the same "not set" number, whereas the fill
    // value starts at zero and the text fields as 64 blanks.
    for (int limit : {obj->ILB, obj->IUB, obj->JLB, obj->JUB, obj->KLB, obj->KUB, obj->SDSID}) EXPECT_EQ(limit, -99999);
    EXPECT_EQ(obj->FillValue, 0.0f);
    EXPECT_EQ(obj->DataSetName, std::string(64, ' '));
    EXPECT_TRUE(obj->ParticleGroups.empty());
    int ready = 0;
    Ready(obj, ready);
    EXPECT_EQ(ready, 9);

    HDFCloseFile(obj, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(obj, nullptr);
    // The library's own signature test on the closed file shows that a valid HDF4 file results
    // even when no data set was written.
    EXPECT_TRUE(Hishdf("Results_1.hdf"));
}

TEST_F(ModuleHDFOutputObject, SecondOpenAddsAHolderWithoutTouchingAFile) {
    HDFOutputObject* obj = nullptr;
    HDFOutputObject* second = nullptr;
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    HDFOutputObject* object = obj;
    int stat = -1;
    // Because the source handle already refers to an object, the name and access code have no
    // effect and the count rises to 2.
    HDFOpenFile(obj, second, "ignored.hdf", CreateCode(), &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, object);
    EXPECT_EQ(object->Header.Users, 2);
    EXPECT_FALSE(std::filesystem::exists("ignored.hdf"));
    // Both handles must be closed. The first close lowers the count from 2 to 1, and the second
    // ends the object.
    HDFCloseFile(obj);
    HDFCloseFile(second);
}

TEST_F(ModuleHDFOutputObject, CloseOfAnObjectWithoutUsersReturns12) {
    HDFOutputObject* obj = nullptr;
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    // This second pointer does not count as a holder. It keeps the object reachable after the real
    // handle has been cleared.
    HDFOutputObject* copy = obj;
    // Deassociating lowers the count to zero and clears the handle, but unlike a close it neither
    // ends the object nor closes its file.
    DeassociateHDFObj(obj);
    EXPECT_EQ(obj, nullptr);
    int stat = -1;
    HDFCloseFile(copy, &stat);
    // Closing with no holders is refused with 12. The count stays at 0 instead of going negative,
    // and the handle is left alone.
    EXPECT_EQ(stat, 12);
    EXPECT_EQ(copy->Header.Users, 0);
    // Associating raises the count to 1 again, which the final close needs in order to succeed and
    // release the file.
    AssociateHDFObj(copy, obj);
    EXPECT_EQ(obj->Header.Users, 1);
    HDFCloseFile(obj, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleHDFOutputObject, AssociateAndDeassociateGivenNoObject) {
    HDFOutputObject* none = nullptr;
    HDFOutputObject object;
    // The target starts out pointing at a real object, so finding it null afterwards proves that
    // it was overwritten.
    HDFOutputObject* copy = &object;
    AssociateHDFObj(none, copy);  // copies the null handle, without any check
    EXPECT_EQ(copy, nullptr);
    EXPECT_STOP(DeassociateHDFObj(none), "Subroutine DeassociateHDFObj; ModuleHDFOutput. ERR01.");
    EXPECT_EQ(Output().Out(), "");
}

// A result file the system refuses to make stops on the file and the
// system's reason; a file to read that does not open stops after two lines.
// Neither leaves an object.
TEST_F(ModuleHDFOutputObject, FileThatCannotBeOpenedStopsAndLeavesNoObject) {
    HDFOutputObject* obj = nullptr;
    const std::string name = "missing_directory/Results_1.hdf";
    // The stop text gives the full path, made from the current directory and the name, although
    // the caller passed a relative one.
    EXPECT_STOP(HDFOpenFile(obj, obj, name, CreateCode()),
                "Cannot create " + std::filesystem::current_path().string() + "/" + name +
                    ": No such file or directory.");
    EXPECT_EQ(obj, nullptr);
    // A failed create prints nothing before stopping. This has to be checked before the read
    // attempt below, which does print.
    EXPECT_EQ(Output().Out(), "");
    int read = 0;
    GetHDFFileAccess(&read);
    EXPECT_STOP(HDFOpenFile(obj, obj, name, read), "Error opening HDF File " + name);
    EXPECT_EQ(obj, nullptr);
    // The printed line carries the name padded to 132 characters, while the stop text above has it
    // without padding.
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{" Error opening HDF File " + tidra::CutPad(name, 132),
                                        " File open by any other application or no disk access?"}));
}

// While the run holds its new files, a result file is made beside the one of
// the run before, which keeps its bytes; put in its place, the open file goes
// on being written through the library and reads whole under its name.
TEST_F(ModuleHDFOutputObject, ANewFileOfAHeldRunIsMadeBesideAndWrittenOnInItsPlace) {
    // The old content is plain text on purpose, so it cannot be confused with a newly made HDF
    // file.
    tidra::test::WriteFile("Results_1.hdf", "the run before");
    // Holding must be switched on before the open, because the choice between the final and the
    // temporary name is made when the file is created.
    platform::HoldNewFiles();
    HDFOutputObject* obj = nullptr;
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(tidra::test::ReadFile("Results_1.hdf"), "the run before");
    EXPECT_TRUE(Hishdf("Results_1.hdf.tidra-new"));
    // The commit happens while the library still has the file open. The writes that follow go
    // through the identifier obtained before the move.
    ASSERT_TRUE(platform::CommitPendingFiles());
    EXPECT_FALSE(std::filesystem::exists("Results_1.hdf.tidra-new"));

    int32 dims[1] = {3};
    const float level[3] = {0.5f, 0.25f, -0.125f};
    int32 start[1] = {0};
    // The library reports failure as -1. A later write to such an identifier would be meaningless,
    // hence the assertion that ends the test.
    const int32 set = SDcreate(obj->SDID, "Level", DFNT_FLOAT32, 1, dims);
    ASSERT_NE(set, -1);
    // The null stride asks for consecutive elements. The cast is needed because the library takes
    // a non-const pointer even for writing.
    EXPECT_EQ(SDwritedata(set, start, nullptr, dims, const_cast<float*>(level)), 0);
    // Access to the data set ends before the file is closed, so that its data and description are
    // written out.
    SDendaccess(set);
    HDFCloseFile(obj);
    // A separate command-line reader opens the file by name after the close, so the check does not
    // depend on state kept in this process. The three values are exact in binary and print without
    // rounding.
    const std::string dump = tidra::test::CommandOutput("hdp dumpsds -n Level Results_1.hdf 2>&1");
    EXPECT_NE(dump.find("Variable Name = Level"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0.500000 0.250000 -0.125000"), std::string::npos) << dump;
}

// A file that could not take the place of the one there stops before any
// file is made, naming it and the system's reason.
TEST_F(ModuleHDFOutputObject, ANewFileOfAHeldRunThatCannotTakeItsPlaceStopsWithTheReason) {
    platform::HoldNewFiles();
    // A directory under the result's name is something a file cannot be moved over, which makes
    // the later replacement impossible from the start.
    std::filesystem::create_directory("Results_1.hdf");
    HDFOutputObject* obj = nullptr;
    const std::string dir = std::filesystem::current_path().string();
    EXPECT_STOP(HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode()),
                "Cannot replace " + dir +
                    "/Results_1.hdf: Is a directory. The result files of the run before are kept as they were.");
    // The backslash in the given name appears as a slash in the message, so names written with
    // either separator lead to the same path.
    EXPECT_STOP(HDFOpenFile(obj, obj, "missing\\Results_1.hdf", CreateCode()),
                "Cannot make " + dir +
                    "/missing/Results_1.hdf: No such file or directory. The result files of the run before are kept "
                    "as they were.");
    // No name makes no file beside the folder either.
    EXPECT_STOP(HDFOpenFile(obj, obj, "  ", CreateCode()), "Error opening HDF File ");
    EXPECT_EQ(obj, nullptr);
    // The refused opens must not stay registered, or a later commit would try to move files that
    // were not made.
    EXPECT_TRUE(platform::PendingFiles().empty());
    platform::DiscardPendingFiles();
    // A default iterator marks the end, so equality means the directory is empty and no file was
    // placed inside it.
    EXPECT_EQ(std::filesystem::directory_iterator("Results_1.hdf"), std::filesystem::directory_iterator());
    EXPECT_FALSE(std::filesystem::exists("Results_1.hdf.tidra-new"));
    // A blank name plus the temporary suffix would give exactly this name, so its absence shows
    // that the blank name was refused early.
    EXPECT_FALSE(std::filesystem::exists(".tidra-new"));
}

TEST_F(ModuleHDFOutputObject, ReadAccessOpensAnExistingFile) {
    HDFOutputObject* obj = nullptr;
    // Read access needs a file that is already there, so one is made and closed first.
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    HDFCloseFile(obj);
    int read = 0;
    GetHDFFileAccess(&read);
    int stat = -1;
    HDFOpenFile(obj, obj, "Results_1.hdf", read, &stat);
    EXPECT_EQ(stat, 0);
    ASSERT_NE(obj, nullptr);
    // The library signals a failed open with -1, so any other value means that the read access got
    // a real identifier.
    EXPECT_NE(obj->SDID, -1);
    HDFCloseFile(obj, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleHDFOutputObject, ParametersAreStoredLeftAdjustedAndCutTo64) {
    HDFOutputObject* obj = nullptr;
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    int stat = -1;
    // Two values test the adjustment: leading blanks move out of the data set name, and 70
    // characters of units are cut to 64. The six limits differ from each other, so a mixed-up pair
    // would show.
    SetHDFOutputParameters(obj,
                           {.VGroupName = "WaterLevel",
                            .VGroupClass = "Scalar",
                            .OutputNumber = 3,
                            .DataCode = 4,
                            .DataSetName = "  NotDefined",
                            .Units = std::string(70, 'u'),
                            .FillValue = -9.9e15f,
                            .ILB = 1,
                            .IUB = 10,
                            .JLB = 2,
                            .JUB = 8,
                            .KLB = 3,
                            .KUB = 5},
                           &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(obj->VGroupName, tidra::CutPad("WaterLevel", 64));
    EXPECT_EQ(obj->VGroupClass, tidra::CutPad("Scalar", 64));
    EXPECT_EQ(obj->OutputNumber, 3);
    EXPECT_EQ(obj->DataCode, 4);
    EXPECT_EQ(obj->DataSetName, tidra::CutPad("NotDefined", 64));
    EXPECT_EQ(obj->Units, std::string(64, 'u'));
    EXPECT_EQ(obj->FillValue, -9.9e15f);
    EXPECT_EQ((std::array<int, 6>{obj->ILB, obj->IUB, obj->JLB, obj->JUB, obj->KLB, obj->KUB}),
              (std::array<int, 6>{1, 10, 2, 8, 3, 5}));

    // Absent parameters keep their values.
    SetHDFOutputParameters(obj, {.OutputNumber = 4}, &stat);
    EXPECT_EQ(obj->OutputNumber, 4);
    EXPECT_EQ(obj->VGroupName, tidra::CutPad("WaterLevel", 64));
    EXPECT_EQ(obj->IUB, 10);
    HDFCloseFile(obj);
}

TEST_F(ModuleHDFOutputObject, ParametersOfABusyObjectAreRefused) {
    HDFOutputObject* obj = nullptr;
    HDFOpenFile(obj, obj, "Results_1.hdf", CreateCode());
    int stat = -1;
    // A write lock answers 8, where a read lock on the grid write answers 7. The refusal covers
    // the whole call, so neither the name nor the limit changes.
    Write_Lock(obj);
    SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .ILB = 1}, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_EQ(obj->VGroupName, std::string(64, ' '));
    EXPECT_EQ(obj->ILB, -99999);
    Write_Unlock(obj);

    HDFOutputObject* none = nullptr;
    // A null handle is reported as status 1 and does not stop the program when a status is asked
    // for.
    SetHDFOutputParameters(none, {.ILB = 1}, &stat);
    EXPECT_EQ(stat, 1);
    HDFCloseFile(obj);
}

TEST_F(ModuleHDFOutputObject, SingleFieldSettersStoreWithoutLock) {
    HDFOutputObject object;
    HDFOutputObject* obj = &object;
    // The lock is set by hand to show that these setters ignore it, in contrast to the combined
    // call, which refuses a locked object.
    object.Header.WriteLock = true;
    SetHDFVGroupName(obj, " Grid");
    SetHDFVGroupClass(obj, "Auxilary");
    SetHDFDataSetName(obj, "POSP2D_XX");
    SetHDFUnits(obj, "m");
    SetHDFOutputNumber(obj, 5);
    SetHDFDataCode(obj, 2);
    SetHDFFillValue(obj, -99.0f);
    // Six different numbers make a setter that stores into the wrong limit visible.
    SetHDFILB(obj, 1);
    SetHDFIUB(obj, 2);
    SetHDFJLB(obj, 3);
    SetHDFJUB(obj, 4);
    SetHDFKLB(obj, 5);
    SetHDFKUB(obj, 6);
    EXPECT_EQ(object.VGroupName, tidra::CutPad("Grid", 64));
    EXPECT_EQ(object.VGroupClass, tidra::CutPad("Auxilary", 64));
    EXPECT_EQ(object.DataSetName, tidra::CutPad("POSP2D_XX", 64));
    EXPECT_EQ(object.Units, tidra::CutPad("m", 64));
    EXPECT_EQ(object.OutputNumber, 5);
    EXPECT_EQ(object.DataCode, 2);
    EXPECT_EQ(object.FillValue, -99.0f);
    EXPECT_EQ((std::array<int, 6>{object.ILB, object.IUB, object.JLB, object.JUB, object.KLB, object.KUB}),
              (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ModuleHDFOutputObject, FixedCodes) {
    int first = -1, second = -1, read = 0, write = 0, create = 0;
    // Both start at -1 because the expected first constant is 0, which a zero start could not tell
    // from an untouched variable.
    GetHDFConstants(&first, &second);
    GetHDFFileAccess(&read, &write, &create);
    EXPECT_EQ((std::array<int, 5>{first, second, read, write, create}), (std::array<int, 5>{0, 4, 1, 2, 4}));
}

TEST_F(ModuleHDFOutputObject, NamesTableFillsEachRequestedOutput) {
    std::string scalar, instantKind, notDefined, instantName, fluxX, poscZ, last;
    // The length of the string passed in decides the result. An empty string receives the full
    // name, but one with a length acts as a fixed field: 10 characters cut the name to "Residual
    // V", and 20 pad "Oleo" with blanks.
    std::string residual(10, ' ');
    std::string padded(20, ' ');
    GetHDFNames({.Scalar = &scalar,
                 .Instant = &instantKind,
                 .NotDefined = &notDefined,
                 .ResidualVerticalVelocity = &residual,
                 .POSC3D_ZZ = &poscZ,
                 .InstantName = &instantName,
                 .WaterFluxX = &fluxX,
                 .Oleo = &padded,
                 .BaroclinicVertVelocity = &last});
    EXPECT_EQ(scalar, "Scalar");
    EXPECT_EQ(instantKind, "Instant");
    // Two separate requests share the text "Instant", so the names in the table are not unique.
    EXPECT_EQ(instantName, "Instant");
    EXPECT_EQ(notDefined, "NotDefined");
    EXPECT_EQ(residual, "Residual V");
    EXPECT_EQ(poscZ, "POSC3D_ZZ");
    // The double blank belongs to the name. Readers that look it up must match it exactly.
    EXPECT_EQ(fluxX, "Water Flux  - X");
    EXPECT_EQ(padded, tidra::CutPad("Oleo", 20));
    EXPECT_EQ(last, "Baroclinic Vert. Velocity");
}

}  // namespace
