// What an HDF4 result file holds once closed: the object's count against the
// library's own count of the file's objects, the dimensions shared by data
// sets of one shape, the closing of a file that holds no more instants, and
// the quiet close while a stop unwinds.
#include "hdf/HDFOutput.h"

#include "HDFOutputFileTest.h"
#include "HDFOutputTestReader.h"
#include "foundation/EnterDataErrors.h"
#include "hdf/HDF5.h"
#include "platform/PendingFiles.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>
#include <functional>

inline namespace TIDRA_FILE_ID {

using namespace ModuleHDFOutput;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
namespace hdf4 = tidra::test::hdf4;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr float Fill = -9.9e15f;
const char* const FileName = "TransientHydrodynamics_7.hdf";

class ModuleHDFOutputFileUse : public tidra::test::HDFOutputFileTest {
protected:
    ModuleHDFOutputFileUse() : HDFOutputFileTest(FileName) {}

    // The cells 1..3 x 1..2 x 1..2.
    void Window() {
        SetHDFOutputParameters(obj, {.FillValue = Fill, .ILB = 1, .IUB = 3, .JLB = 1, .JUB = 2, .KLB = 1, .KUB = 2});
    }
    // Output instant n into "Instant", then a level field into "WaterLevel".
    void Instant(int n, bool attributes = true) {
        int stat = -1;
        SetHDFOutputParameters(obj, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = n,
                                     .DataSetName = "NotDefined", .Units = "--"});
        if (attributes)
            HDFWriteInstant(obj, 3600.0f * n, {2003, 6, 2, n % 24, 0, 0}, 5, 30, 1.25f, &stat);
        else
            HDFWriteInstant(obj, 3600.0f * n, {2003, 6, 2, n % 24, 0, 0}, std::nullopt, std::nullopt, std::nullopt,
                            &stat);
        EXPECT_EQ(stat, 0);
        SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .DataSetName = "NotDefined",
                                     .Units = "m"});
        HDFWriteScalar2D(obj, Level(static_cast<float>(n)), &stat);
        EXPECT_EQ(stat, 0);
    }
    // After the second instant, as if the file were nearly full: the third
    // instant fits, a fourth not (the second measures what one takes).
    void AsIfNearlyFull() {
        const HDFFileUse instant = obj->Use - obj->Instants.AtStart;
        const int shift = MaxFileReferences - 2 * instant.References + 1 - obj->Use.References;
        obj->Use.References += shift;
        obj->Instants.AtStart.References += shift;
    }
    static Array2D<float> Level(float value) {
        Array2D<float> a(0, 4, 0, 3);
        a.Fill(value);
        return a;
    }
    static Array3D<float> Field3D(float value) {
        Array3D<float> a(0, 4, 0, 3, 0, 3);
        a.Fill(value);
        return a;
    }
    // The reference numbers counted, then the file closed.
    HDFFileUse CloseCounted() {
        const HDFFileUse counted = obj->Use;
        Close();
        return counted;
    }
    std::string MessageLog() { return tidra::test::ReadFile(ModuleEnterData::MessageLogName()); }
    static int Occurrences(const std::string& whole, const std::string& text) {
        int n = 0;
        for (std::size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1)) ++n;
        return n;
    }
};

// The count of every writer against the library's count of the closed file.
TEST_F(ModuleHDFOutputFileUse, CountEqualsTheLibrarysReferences) {
    struct Case {
        std::string name;
        std::function<void()> write;
    };
    const std::vector<Case> cases{
        {"nothing written", [] {}},
        {"grid with layers",
         [&] {
             Window();
             Array2D<float> depth(1, 3, 1, 2);
             depth.Fill(10.0f);
             Array1D<float> xx(1, 3), yy(1, 4);
             HDFWriteGrid(obj, depth, xx, yy, {}, {}, 2);
         }},
        {"instants with and without their optional attributes",
         [&] {
             Window();
             Instant(1);
             Instant(2, false);
             Instant(3);
         }},
        {"3-D fields and velocity pairs",
         [&] {
             Window();
             for (int n = 1; n <= 2; ++n) {
                 SetHDFOutputParameters(obj, {.VGroupName = "Horizontal Velocity", .VGroupClass = "HorizontalVelocity",
                                              .OutputNumber = n, .DataSetName = "NotDefined", .Units = "m/s"});
                 HDFWriteHorizontalVelocity(obj, Field3D(1.0f), Field3D(2.0f));
                 SetHDFOutputParameters(obj, {.VGroupName = "Velocity Modulus", .DataSetName = "NotDefined"});
                 HDFWriteScalar3D(obj, Field3D(3.0f));
                 // A window one layer taller makes one dimension more.
                 SetHDFOutputParameters(obj, {.VGroupName = "TopCellsZ", .DataSetName = "NotDefined", .KLB = 0});
                 HDFWriteScalar3D(obj, Field3D(4.0f));
                 SetHDFOutputParameters(obj, {.KLB = 1});
             }
         }},
        {"groups and particles",
         [&] {
             int parent = 0, child = 0;
             HDFCreateVG(obj, "Origin", parent);
             HDFCreateVG(obj, "Child", child, parent);
             HDFInsertVGtoVG(obj, parent, child);
             Array1D<float> positions(1, 4);
             for (int n : {1, 2}) HDFWriteParticleData(obj, parent, n, "XPos", "m", positions);
             Array3D<float> traj(1, 2, 1, 2, 1, 3);
             const std::vector<std::string> names{"X", "Y"}, units{"m", "m"};
             for (int n : {1, 2}) HDFWriteParticleTraj(obj, traj, names, units, 3, n, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int create = 0;
        GetHDFFileAccess(nullptr, nullptr, &create);
        if (!obj) HDFOpenFile(obj, obj, FileName, create);
        c.write();
        const HDFFileUse counted = CloseCounted();
        hdf4::File file(FileName);
        EXPECT_EQ(counted.References, file.ReferenceCount());
        EXPECT_EQ(counted.DataSets, file.DataSetCount());
    }
}

// Data sets of one shape share their dimensions, named by axis and extent;
// sizes and order are those of the data set.
TEST_F(ModuleHDFOutputFileUse, DataSetsOfOneShapeShareNamedDimensions) {
    Window();
    for (int n = 1; n <= 2; ++n) {
        SetHDFOutputParameters(obj, {.VGroupName = "Temperature", .OutputNumber = n, .DataSetName = "NotDefined"});
        HDFWriteScalar3D(obj, Field3D(1.0f));
    }
    Instant(1);
    Close();
    hdf4::File file(FileName);
    const std::vector<hdf4::DataSet> sets = file.DataSetsOf(*file.FindGroup("Temperature"));
    ASSERT_EQ(sets.size(), 2u);
    for (const hdf4::DataSet& d : sets) {
        EXPECT_EQ(d.Dims, (std::vector<int>{2, 3, 2}));
        EXPECT_EQ(d.DimNames, (std::vector<std::string>{"J2", "I3", "K2"}));
    }
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel"))[0].DimNames, (std::vector<std::string>{"J2", "I3"}));
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant"))[0].DimNames, std::vector<std::string>{"I6"});
    // hdp reads the file and lists the names.
    const std::string dump = tidra::test::CommandOutput(std::string("hdp dumpsds -h -n Temperature_1 ") + FileName);
    EXPECT_THAT(dump, HasSubstr("Dim2: Name=K2"));
}

// Without a plan the instant before is the measure of the next: the file that
// would not hold it is closed before it, with the warning; what follows goes
// nowhere and the file holds the instants written.
TEST_F(ModuleHDFOutputFileUse, FileClosesBeforeAnInstantThatWouldNotFit) {
    Window();
    Instant(1);
    Instant(2);
    AsIfNearlyFull();
    Instant(3);
    EXPECT_TRUE(obj->FileOpen);
    Output().Clear();
    Instant(4);
    EXPECT_FALSE(obj->FileOpen);
    // Without a twin no file holds the later instants.
    const std::string warning = HDFFullFileWarning(FileName, 3);
    EXPECT_EQ(warning, "HDF4 file TransientHydrodynamics_7.hdf holds the output instants up to 3; the later "
                       "instants are not kept - ModuleHDFOutput");
    EXPECT_EQ(HDFFullFileWarning(FileName, 3, "TransientHydrodynamics_7.hdf5"),
              "HDF4 file TransientHydrodynamics_7.hdf holds the output instants up to 3; the HDF5 file "
              "TransientHydrodynamics_7.hdf5 holds them all - ModuleHDFOutput");
    EXPECT_THAT(Output().Out(), HasSubstr(warning));
    EXPECT_THAT(MessageLog(), HasSubstr(warning));
    // The file is closed already and can be read while its holder stays.
    {
        hdf4::File file(FileName);
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant")).size(), 3u);
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), 3u);
    }
    Output().Clear();
    Instant(5);
    EXPECT_EQ(Output().Out(), "");
    int stat = -1;
    HDFCloseFile(obj, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(obj, nullptr);
}

// Any other write that would not fit closes the file before it: the file is
// never lost to a write past what it can hold.
TEST_F(ModuleHDFOutputFileUse, WriteThatWouldNotFitClosesTheFile) {
    Window();
    Instant(1);
    obj->Use.References = MaxFileReferences - 5;
    SetHDFOutputParameters(obj, {.VGroupName = "Volume Created", .DataSetName = "NotDefined"});
    int stat = -1;
    HDFWriteScalar2D(obj, Level(1.0f), &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_FALSE(obj->FileOpen);
    EXPECT_THAT(MessageLog(), HasSubstr(HDFFullFileWarning(FileName, 1)));
    Close();
    hdf4::File file(FileName);
    EXPECT_FALSE(file.FindGroup("Volume Created"));
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), 1u);
}

// A plan gives the instants the file holds, with room kept for the end
// fields; more planned instants warn at once, and the file takes no instant
// after the last one it holds, nor any write but the end's, which still fit.
// The first instant makes its groups and costs more.
TEST_F(ModuleHDFOutputFileUse, PlanWarnsAtOnceAndHoldsWhatItSaid) {
    Window();
    const HDFOutputPlan plan{.InstantGroup = "Instant",
                             .Amplitude = true,
                             .HighWater = true,
                             .Instant = {{"WaterLevel", 2, {3, 2, 2}}},
                             .End = {{"Volume Created", 2, {3, 2, 2}}}};
    int held = -1, stat = -1;
    HDFPlanOutput(obj, plan, 10, &held, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_GT(held, 10);
    EXPECT_EQ(MessageLog(), "");
    const HDFInstantRecord planned = obj->Instants;
    EXPECT_GT(planned.First.References, planned.Next.References);

    // The first instant, the next and the end fields take what the plan said.
    HDFFileUse before = obj->Use;
    Instant(1);
    EXPECT_EQ(obj->Use - before, planned.First);
    before = obj->Use;
    Instant(2);
    EXPECT_EQ(obj->Use - before, planned.Next);
    before = obj->Use;
    SetHDFOutputParameters(obj, {.VGroupName = "Volume Created", .DataSetName = "NotDefined"});
    HDFWriteScalar2D(obj, Level(1.0f));
    EXPECT_EQ(obj->Use - before, planned.End);

    // As if the file were nearly full: three more instants and the end fields.
    obj->Use.References = MaxFileReferences - planned.End.References - 3 * planned.Next.References;
    HDFPlanOutput(obj, plan, 5, &held);
    EXPECT_EQ(held, 3);
    const std::string warning = HDFFullFileWarning(FileName, 5);
    EXPECT_THAT(MessageLog(), HasSubstr(warning));
    for (int n = 3; n <= 6; ++n) Instant(n);
    EXPECT_TRUE(obj->Instants.Over);
    // Given once: the file that takes its last instant says no more.
    EXPECT_EQ(Occurrences(MessageLog(), warning), 1) << MessageLog();
    // A write before the end would take the end's room: it goes nowhere.
    SetHDFOutputParameters(obj, {.VGroupName = "Elsewhere", .DataSetName = "NotDefined"});
    HDFWriteScalar2D(obj, Level(1.0f));
    // The end's writes use the room kept for them.
    HDFBeginEndOutput(obj, &stat);
    EXPECT_EQ(stat, 0);
    SetHDFOutputParameters(obj, {.VGroupName = "Volume Created", .DataSetName = "NotDefined"});
    HDFWriteScalar2D(obj, Level(1.0f));
    EXPECT_LE(obj->Use.References, MaxFileReferences);
    EXPECT_TRUE(obj->FileOpen);
    Close();
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant")).size(), 5u);
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Volume Created")).size(), 2u);
    EXPECT_FALSE(file.FindGroup("Elsewhere"));
}

// Writes that the plan counts among the end's but that come between the
// instants (the statistics of a day, when the day is over) take the room kept
// for them, also once the file holds no more instants; the room kept shrinks
// by what they used, so that the instants and the end's own writes still fit.
TEST_F(ModuleHDFOutputFileUse, KeptWritesUseTheEndRoomAlsoAfterTheLastInstant) {
    Window();
    const HDFOutputPlan plan{.InstantGroup = "Instant",
                             .Amplitude = true,
                             .HighWater = true,
                             .Instant = {{"WaterLevel", 2, {3, 2, 2}}},
                             .End = {{"Daily", 3, {3, 2, 2}},
                                     {"Daily", 3, {3, 2, 2}},
                                     {"Volume Created", 2, {3, 2, 2}}}};
    HDFPlanOutput(obj, plan, 3);
    auto day = [&](int n) {
        int stat = -1;
        HDFBeginKeptOutput(obj, &stat);
        EXPECT_EQ(stat, 0);
        SetHDFOutputParameters(obj, {.VGroupName = "Daily", .DataSetName = "day_" + std::to_string(n)});
        HDFWriteScalar3D(obj, Field3D(static_cast<float>(n)), &stat);
        EXPECT_EQ(stat, 0);
        stat = -1;
        HDFEndKeptOutput(obj, &stat);
        EXPECT_EQ(stat, 0);
    };
    Instant(1);
    const HDFFileUse kept = obj->Instants.End;
    HDFFileUse before = obj->Use;
    day(1);
    EXPECT_EQ(obj->Instants.End, kept - (obj->Use - before));
    EXPECT_GT(obj->Use.References, before.References);

    // As if the file were nearly full: one more instant and what is kept.
    obj->Use.References = MaxFileReferences - obj->Instants.End.References - obj->Instants.Next.References;
    Instant(2);
    Instant(3);
    EXPECT_TRUE(obj->Instants.Over);
    // The next day ends after the last instant: its room was kept.
    day(2);
    // A write the plan did not count would take the end's room: it goes nowhere.
    SetHDFOutputParameters(obj, {.VGroupName = "Elsewhere", .DataSetName = "NotDefined"});
    HDFWriteScalar2D(obj, Level(1.0f));
    HDFBeginEndOutput(obj);
    SetHDFOutputParameters(obj, {.VGroupName = "Volume Created", .DataSetName = "NotDefined"});
    HDFWriteScalar2D(obj, Level(1.0f));
    EXPECT_EQ(obj->Use.References, MaxFileReferences);
    EXPECT_TRUE(obj->FileOpen);
    Close();
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant")).size(), 2u);
    std::vector<std::string> days;
    for (const auto& d : file.DataSetsOf(*file.FindGroup("Daily"))) days.push_back(d.Name);
    EXPECT_EQ(days, (std::vector<std::string>{"day_1", "day_2"}));
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Volume Created")).size(), 1u);
    EXPECT_FALSE(file.FindGroup("Elsewhere"));
}

// While a stop unwinds, the file is closed whatever holds it: what was
// written is readable at once, later writes go nowhere, and the holders let
// the object go as usual.
TEST_F(ModuleHDFOutputFileUse, QuietCloseKeepsWhatWasWritten) {
    HDFOutputObject* second = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, second, FileName, create);
    ASSERT_EQ(obj->Header.Users, 2);
    Window();
    Instant(1);
    HDFCloseFileQuietly(obj);
    HDFCloseFileQuietly(obj);
    {
        hdf4::File file(FileName);
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), 1u);
    }
    Instant(2);
    int reference = 0, stat = -1;
    GetHDFSDSReference(obj, "WaterLevel_1", reference, &stat);
    EXPECT_EQ(reference, -1);
    HDFCloseFile(second, &stat);
    EXPECT_EQ(stat, 0);
    Close();
    EXPECT_EQ(obj, nullptr);
    hdf4::File file(FileName);
    EXPECT_EQ(file.DataSetCount(), 2);
    EXPECT_EQ(MessageLog(), "");
}

// When a stop ends the program, every file still open is closed the same
// way: what was written is readable; a file its holders closed is left alone.
TEST_F(ModuleHDFOutputFileUse, StopClosesEveryOpenFile) {
    Window();
    Instant(1);
    HDFCloseOpenFilesQuietly();
    {
        hdf4::File file(FileName);
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), 1u);
    }
    Close();
    EXPECT_EQ(obj, nullptr);
    HDFCloseOpenFilesQuietly();
    EXPECT_EQ(MessageLog(), "");
}

// ---------------------------------------------------------------------------
// The HDF5 twin.

class ModuleHDFOutputTwin : public ModuleHDFOutputFileUse {
protected:
    static constexpr const char* TwinName = "TransientHydrodynamics_7.hdf5";
    void OpenTwin() {
        int stat = -1;
        HDFOpenTwin(obj, FileName, &stat);
        ASSERT_EQ(stat, 0);
        EXPECT_EQ(HDFTwinName(obj), TwinName);
    }
    // The twin's objects as h5dump lists them.
    static std::string Listing() { return tidra::test::CommandOutput(std::string("h5dump -n ") + TwinName + " 2>&1"); }
    // A 2-D data set of the twin over the window 1..3 x 1..2.
    static Array2D<float> Read2D(const std::string& group, const std::string& name, int ilb = 1, int iub = 3,
                                 int jlb = 1, int jub = 2) {
        int id = 0, stat = -1;
        int create = 0, readWrite = 0;
        ModuleHDF5::GetHDF5FileAccess(&create, &readWrite);
        ModuleHDF5::ConstructHDF5(id, TwinName, readWrite);
        ModuleHDF5::HDF5SetLimits(id, ilb, iub, jlb, jub);
        Array2D<float> values(ilb, iub, jlb, jub);
        ModuleHDF5::HDF5ReadDataR4(id, group, name, {}, values, {}, std::nullopt, &stat);
        EXPECT_EQ(stat, 0) << group << "/" << name;
        ModuleHDF5::KillHDF5(id);
        return values;
    }
};

// Every write of the file goes to its twin in the layout of the hydrodynamic
// HDF5 file, also the instants the HDF4 file no longer holds; the warning of
// the full file names the twin and is given once.
TEST_F(ModuleHDFOutputTwin, HoldsEveryWriteOfItsFile) {
    OpenTwin();
    Window();
    Array2D<float> depth(1, 3, 1, 2);
    depth.Fill(10.0f);
    Array1D<float> xx(1, 3), yy(1, 4);
    for (int j = 1; j <= 3; ++j) xx(j) = 100.0f * static_cast<float>(j);
    for (int i = 1; i <= 4; ++i) yy(i) = 10.0f * static_cast<float>(i);
    HDFWriteGrid(obj, depth, xx, yy, {}, {}, 2);
    Instant(1);
    SetHDFOutputParameters(obj, {.VGroupName = "Horizontal Velocity", .VGroupClass = "HorizontalVelocity",
                                 .DataSetName = "NotDefined", .Units = "m/s"});
    HDFWriteHorizontalVelocity(obj, Field3D(1.0f), Field3D(2.0f));
    // A fixed name written twice into one group (HDF4 keeps both).
    for (float v : {5.0f, 6.0f}) {
        SetHDFOutputParameters(obj, {.VGroupName = "Average", .DataSetName = "salinity_1", .Units = "psu"});
        HDFWriteScalar3D(obj, Field3D(v));
    }
    Instant(2);
    AsIfNearlyFull();
    Instant(3);
    Output().Clear();
    for (int n = 4; n <= 6; ++n) Instant(n);
    EXPECT_FALSE(obj->FileOpen);
    const std::string warning = HDFFullFileWarning(FileName, 3, TwinName);
    EXPECT_EQ(Occurrences(Output().Out(), warning), 1) << Output().Out();
    EXPECT_EQ(Occurrences(MessageLog(), warning), 1) << MessageLog();
    Close();

    {
        hdf4::File file(FileName);
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), 3u);
    }
    const std::string names = Listing();
    for (const char* path : {"/Grid/Bathymetry", "/Grid/ConnectionX", "/Grid/ConnectionY",
                             "/Results/Horizontal Velocity/Velocity - X/Velocity - X_00001",
                             "/Results/Horizontal Velocity/Velocity - Y/Velocity - Y_00001",
                             "/Results/Average/salinity_1", "/Results/Average/salinity_1_2"})
        EXPECT_THAT(names, HasSubstr(std::string("dataset    ") + path + "\n")) << path;
    EXPECT_EQ(Occurrences(names, "dataset    /Time/Time_"), 6) << names;
    EXPECT_EQ(Occurrences(names, "dataset    /Results/WaterLevel/WaterLevel_"), 6) << names;
    EXPECT_THAT(names, HasSubstr("/Results/WaterLevel/WaterLevel_00006"));

    // The values, dates, units and extremes of what the HDF4 file did not take.
    const Array2D<float> level = Read2D("/Results/WaterLevel", "WaterLevel_00005");
    for (float v : level) EXPECT_EQ(v, 5.0f);
    float minimum = 0.0f, maximum = 0.0f;
    std::string units;
    ModuleHDF5::GetHDF5ItemAttributes(TwinName, "/Results/WaterLevel", "WaterLevel_00005", ModuleHDF5::HDF5ItemDataSet,
                                      minimum, maximum, units);
    EXPECT_EQ(minimum, 5.0f);
    EXPECT_EQ(maximum, 5.0f);
    EXPECT_EQ(tidra::Trim(units), "m");
    const std::string time = tidra::test::CommandOutput(std::string("h5dump -d /Time/Time_00004 ") + TwinName);
    EXPECT_THAT(time, HasSubstr("2003, 6, 2, 4, 0, 0")) << time;
    const Array2D<float> corners = Read2D("/Grid", "ConnectionX", 1, 4, 1, 3);
    EXPECT_EQ(corners(4, 3), 300.0f);
}

// A stop closes the twin with its file: what was written is readable, and
// later writes go nowhere.
TEST_F(ModuleHDFOutputTwin, StopClosesTheTwin) {
    OpenTwin();
    Window();
    Instant(1);
    HDFCloseOpenFilesQuietly();
    Instant(2);
    const std::string names = Listing();
    EXPECT_THAT(names, HasSubstr("/Results/WaterLevel/WaterLevel_00001"));
    EXPECT_THAT(names, Not(HasSubstr("WaterLevel_00002")));
    Close();
    EXPECT_EQ(obj, nullptr);
}

// While a run holds its new files, the twin is made beside the old one, which
// keeps its bytes until the run can go on.
TEST_F(ModuleHDFOutputTwin, MadeBesideTheOldOneWhileARunHoldsItsFiles) {
    tidra::test::WriteFile(TwinName, "the last run's twin");
    platform::HoldNewFiles();
    OpenTwin();
    Window();
    Instant(1);
    EXPECT_EQ(tidra::test::ReadFile(TwinName), "the last run's twin");
    const std::vector<platform::PendingFile> pending = platform::PendingFiles();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Place, TwinName);
    ASSERT_TRUE(platform::CommitPendingFiles());
    Instant(2);
    Close();
    EXPECT_THAT(Listing(), HasSubstr("/Results/WaterLevel/WaterLevel_00002"));
}

// What a run of writes that the system refused at last gave: the stop's text
// and context, and the last instant written whole.
struct Refused {
    std::string Text;
    std::string Context = "none";
    int Written = 0;
};

// Output instants of a time and a field of 100 x 100 values that do not
// compress (about 40 KB an instant) until a write fails.
Refused WriteUntilRefused(HDFOutputObject*& o) {
    Refused r;
    Array2D<float> field(1, 100, 1, 100);
    unsigned value = 12345;
    for (std::size_t n = 0; n < field.Size(); ++n)
        field.Data()[n] = static_cast<float>((value = value * 1103515245u + 12345u) >> 8);
    try {
        for (int n = 1; n < 40; ++n) {
            SetHDFOutputParameters(o, {.VGroupName = "Instant", .VGroupClass = "Instant", .OutputNumber = n,
                                       .DataSetName = "NotDefined", .Units = "--"});
            HDFWriteInstant(o, 3600.0f * n, {2003, 6, 2, n % 24, 0, 0});
            SetHDFOutputParameters(o, {.VGroupName = "Field", .VGroupClass = "Scalar", .DataSetName = "NotDefined",
                                       .Units = "m", .ILB = 1, .IUB = 100, .JLB = 1, .JUB = 100});
            HDFWriteScalar2D(o, field);
            r.Written = n;
        }
    } catch (const tidra::StopError& stop) {
        r.Text = stop.Text();
        r.Context = stop.Context();
    }
    return r;
}

std::string RefusedText(const std::string& file, const std::string& reason, int written) {
    return "Cannot write " + file + ": " + reason +
           ". The result files hold the output instants written before it (this one up to instant " +
           std::to_string(written) + ").";
}

// A write the system refuses stops on the file, the system's reason and the
// last instant the file holds whole, with no "Last read" line. On a full disk
// (a small tmpfs the test mounts, root only) the disk is asked before the
// library writes, and once the stop closes the files the file holds every
// instant written before, its list of data sets whole.
TEST_F(ModuleHDFOutputFileUse, FullDiskStopsOnTheFileAndKeepsWhatItHolds) {
    tidra::test::SmallDisk disk(fs::current_path() / "disk", 256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs root to mount a small file system";
    HDFOutputObject* full = nullptr;
    int create = 0;
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(full, full, "disk/Result.hdf", create);
    const Refused r = WriteUntilRefused(full);
    EXPECT_GT(r.Written, 1);
    EXPECT_EQ(r.Text,
              RefusedText((fs::current_path() / "disk/Result.hdf").string(), "No space left on device", r.Written));
    EXPECT_EQ(r.Context, "");
    HDFCloseOpenFilesQuietly();
    HDFCloseFile(full);
    {
        hdf4::File file("disk/Result.hdf");
        EXPECT_GE(static_cast<int>(file.DataSetsOf(*file.FindGroup("Instant")).size()), r.Written);
        EXPECT_GE(static_cast<int>(file.DataSetsOf(*file.FindGroup("Field")).size()), r.Written);
    }
    const std::string listed = tidra::test::CommandOutput("hdp dumpsds -h disk/Result.hdf 2>&1; echo rc=$?");
    EXPECT_THAT(listed, HasSubstr("Variable Name = Field_" + std::to_string(r.Written) + "\n"));
    EXPECT_THAT(listed, HasSubstr("rc=0"));
}

// Past a limit on the size of the files (RLIMIT_FSIZE) the library's own
// write fails: the stop names the file and the reason all the same. The HDF4
// library is not sound after a write of its own failed (a later write to
// another file may crash it), so the writes run in a child process, which
// tells what it saw through a pipe.
class ModuleHDFOutputLibraryFailure : public ModuleHDFOutputFileUse {};

TEST_F(ModuleHDFOutputLibraryFailure, WriteTheLibraryFailsStopsOnTheFileAndItsReason) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        Refused r;
        {
            tidra::test::FileSizeLimit limit(256 * 1024);
            r = WriteUntilRefused(obj);
        }
        HDFCloseOpenFilesQuietly();
        const std::string said = r.Text + "\n" + r.Context + "\n" + std::to_string(r.Written);
        const bool told = ::write(pipe[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    const std::size_t first = said.find('\n'), second = said.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << said;
    Refused r{said.substr(0, first), said.substr(first + 1, second - first - 1), std::stoi(said.substr(second + 1))};
    EXPECT_GT(r.Written, 1);
    EXPECT_EQ(r.Text, RefusedText((fs::current_path() / FileName).string(), "File too large", r.Written));
    EXPECT_EQ(r.Context, "");
}

}  // namespace
