// ModuleStatistic: instance list, construction, the statistics data file,
// accessors, locks, the lent arrays of an update and destruction.
#include "hdf/Statistic.h"

#include "foundation/Allocate.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <list>
#include <span>

namespace ModuleStatistic {

namespace ED = ModuleEnterData;
using tidra::Bounds;

namespace {

// The list is created on the first call. A std::list keeps references to its elements valid while
// other instances are added or removed, which the methods rely on when they hold a
// StatisticObject& for their whole run.
std::list<StatisticObject>& Instances() {
    static std::list<StatisticObject> instances;
    return instances;
}

// Identifiers come from a counter and are never handed out twice while the
// program runs.
int g_lastInstanceID = 0;

// An identifier of 0 or less means no instance and gives a null header without a search. A
// positive one must be in the list: LocateObjStatistic stops the program otherwise, so a stale
// positive identifier does not come back as null.
tidra::InstanceHeader* HeaderOfID(int StatisticID) {
    return StatisticID > 0 ? &LocateObjStatistic(StatisticID).Header : nullptr;
}

// Builds the stop text with the routine first, for example "ConstructStatistic - ModuleStatistic -
// ERR01", and does not go through the data file's error report as KeywordError does.
void Fail(std::string_view Routine, std::string_view Code) {
    std::string text(Routine);
    text += " - ModuleStatistic - ";
    text += Code;
    tidra::Stop(text);
}

// Used for failures tied to the data file. The module comes before the routine here, for example
// "ModuleStatistic - ReadDataFile - ERR01", the reverse of the order in Fail.
void KeywordError(std::string_view Routine, std::string_view Code) {
    ED::ReportError(ED::FATAL, ED::KEYWORD, "ModuleStatistic - " + std::string(Routine) + " - " + std::string(Code));
}

constexpr std::string_view Client = "ModuleStatistic";

// Shared by the allocations of this module, so the stop text tells that an array could not be
// allocated but not which one.
tidra::AllocationStop AllocationFailure() {
    return tidra::AllocationStop::Plain("AllocateStatistic - ModuleStatistic - ERR01");
}

// Grows a table to 1:n keeping its entries.
template <class T>
void Grow(Array1D<T>& table, int n, const T& fill) {
    // The table must already hold 1 to n-1. For n = 3, entries 1 and 2 are copied and entry 3
    // keeps the fill value; for n = 1 nothing is copied, so an empty table may be passed.
    Array1D<T> grown;
    tidra::AllocateOrStop(grown, Bounds<1>{{1}, {n}}, fill, AllocationFailure());
    for (int m = 1; m < n; ++m) grown(m) = table(m);
    table = std::move(grown);
}

// Prepares one kind (global, daily or monthly) for its first update. The caller passes the third
// index range because it counts model layers for method 1 but layer definitions for method 2.
void AllocateKind(StatisticKind& kind, const StatisticObject& s, int klb, int kub) {
    kind.RunPeriod = 0.0f;
    kind.OutputNumber = 1;
    // The accumulation period starts at the clock's time at construction, so CurrentTime must be
    // set before this runs.
    kind.LastCalculation = s.CurrentTime;
    const tidra::AllocationStop fail = AllocationFailure();
    if (s.Method == Value3DStat3D || s.Method == Value3DStatLayers) {
        // The minimum starts at 9.9e15 and the other arrays at -9.9e15: an ordinary field value
        // lies below the first and above the second, so it can replace either extreme.
        const Bounds<3> b{{s.Size.ILB, s.Size.JLB, klb}, {s.Size.IUB, s.Size.JUB, kub}};
        tidra::AllocateOrStop({tidra::AllocationRow(kind.Minimum, b, LargeReal, fail),
                               tidra::AllocationRow(kind.Maximum, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.Average, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.SquareAverage, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.StandardDeviation, b, -LargeReal, fail)});
    } else if (s.Method == Value2DStat2D) {
        // A 2-D field has no third index, so klb and kub play no part here and the separate 2D
        // arrays are filled instead of the 3-D ones.
        const Bounds<2> b{{s.Size.ILB, s.Size.JLB}, {s.Size.IUB, s.Size.JUB}};
        tidra::AllocateOrStop({tidra::AllocationRow(kind.Minimum2D, b, LargeReal, fail),
                               tidra::AllocationRow(kind.Maximum2D, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.Average2D, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.SquareAverage2D, b, -LargeReal, fail),
                               tidra::AllocationRow(kind.StandardDeviation2D, b, -LargeReal, fail)});
    }
}

// Accepts SUCCESS_ alone. Callers set their status to UNDEFINED_ERR_ before each call, so a callee
// that leaves it untouched counts as failed instead of inheriting the success of the call before.
void CheckStat(int stat, std::string_view Routine, std::string_view Code) {
    if (stat != tidra::SUCCESS_) Fail(Routine, Code);
}

}  // namespace

// ---------------------------------------------------------------------------
// Instance list and status.

StatisticObject& LocateObjStatistic(int StatisticID) {
    // Linear search by identifier. The reference stays good until the instance itself is removed,
    // by the last KillStatistic or by a construction that stops.
    for (StatisticObject& s : Instances())
        if (s.InstanceID == StatisticID) return s;
    // There is no null result: callers use the reference unchecked. Code that may hold an
    // identifier of 0 has to go through HeaderOfID or Ready first.
    tidra::Stop("ModuleStatistic - LocateObjStatistic - ERR01");
}

// Derives the state from the instance header. An identifier of 0 or less has a null header and
// reads as NOT_CONSTRUCTED_, which both construction and destruction test for.
int Ready(int StatisticID) { return tidra::ReadyState(HeaderOfID(StatisticID)); }

// The table of lock messages is built once, on the first call, by the lambda below and then shared
// by the locks, accessors and scoped locks of all instances.
const tidra::LockTexts& StatisticLocks() {
    static const tidra::LockTexts texts = [] {
        tidra::LockTexts t = tidra::MakeLockTexts({.Module = "ModuleStatistic",
                                                   .StopForm = "{routine} - {module} - ERR{nn}",
                                                   .WriteUnlock = "Write_UnLock",
                                                   .ReadUnlock = "Read_UnLock",
                                                   .ErrorWord = "FATAL_ error."});
        t.WriteLockTestsReadFirst = true;
        // The lock routines take an instance record: there is no call without one.
        for (tidra::LockCheck c : {tidra::LockCheck::WriteLockNoInstance, tidra::LockCheck::WriteUnlockNoInstance,
                                   tidra::LockCheck::ReadLockNoInstance, tidra::LockCheck::ReadUnlockNoInstance})
            t[c] = {};
        // The write lock and unlock write their line without an empty line before it.
        for (tidra::LockCheck c : {tidra::LockCheck::WriteLockReadLocked, tidra::LockCheck::WriteLockWriteLocked,
                                   tidra::LockCheck::WriteUnlockNotWriteLocked, tidra::LockCheck::WriteUnlockReadLocked})
            t[c].EmptyLineFirst = false;
        t[tidra::LockCheck::WriteUnlockReadLocked].Explanation =
            "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK.  ";
        // The read unlock has its three stop texts written out, numbered ERR01 to ERR03 in the
        // order not read-locked, write-locked, negative reader count.
        t[tidra::LockCheck::ReadUnlockNotReadLocked].StopText = "Read_UnLock - ModuleStatistic - ERR01";
        t[tidra::LockCheck::ReadUnlockWriteLocked].StopText = "Read_UnLock - ModuleStatistic - ERR02";
        t[tidra::LockCheck::ReadUnlockNegativeReaders].StopText = "Read_UnLock - ModuleStatistic - ERR03";
        return t;
    }();
    return texts;
}

// These four wrappers tie the general lock routines to the instance's header and this module's
// messages. They take the object itself, so the caller must have located it already.
void Write_Lock(StatisticObject& Statistic) { tidra::Write_Lock(Statistic.Header, StatisticLocks()); }
void Write_UnLock(StatisticObject& Statistic) { tidra::Write_Unlock(Statistic.Header, StatisticLocks()); }
void Read_Lock(StatisticObject& Statistic) { tidra::Read_Lock(Statistic.Header, StatisticLocks()); }
void Read_UnLock(StatisticObject& Statistic) { tidra::Read_Unlock(Statistic.Header, StatisticLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void ConstructStatistic(int& StatisticID, ModuleMap::MapHandle& ObjMap, ModuleGeometry::GeometryHandle& ObjGeometry,
                        ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                        ModuleBathymetry::BathymetryHandle& ObjBathymetry, ModuleTime::ComputeTimeHandle ObjTime,
                        ModuleHDFOutput::HDFOutputHandle& ObjHDF, std::string_view DataFile,
                        std::string_view OutputFile, std::string_view Name, int* STAT) {
    // A new instance is built only for an identifier of 0 or less, so callers must initialise it.
    // For an existing instance the other arguments are ignored, and the extra holder must be
    // matched by its own KillStatistic.
    if (Ready(StatisticID) != tidra::NOT_CONSTRUCTED_) {
        ++LocateObjStatistic(StatisticID).Header.Users;
        tidra::SetStat(STAT, tidra::SUCCESS_);
        return;
    }
    StatisticObject& s = Instances().emplace_back();
    // Incremented before use, so the first instance gets 1 and 0 stays free to mean "no instance".
    s.InstanceID = ++g_lastInstanceID;
    s.Header.Users = 1;
    s.Name = tidra::CutPad(Name, NameLength);
    // Copied by value for the discard step: it removes the list element by this number and must
    // not read the number from the element being destroyed.
    const int instanceID = s.InstanceID;
    // A construction that stops leaves no instance behind and gives up the
    // holds it took.
    bool outputHandedOut = false;
    // Declared before the write lock on purpose. Locals are destroyed in reverse order, so on a
    // stop the lock lets go of the header first and only then does this step remove the instance
    // holding it.
    tidra::ScopeExit discard([instanceID, &ObjHDF, &outputHandedOut] {
        // The caller came with a null handle and may already have been given the new output. It is
        // cleared because the release below gives up the instance's hold on that output.
        if (outputHandedOut) ObjHDF = nullptr;
        StatisticObject& o = LocateObjStatistic(instanceID);
        // The output goes first, then the map before the geometry, grids and bathymetry it was
        // constructed from, and the clock last. KillStatistic releases in the same order.
        tidra::ReleaseQuietly(o.ObjHDF, [](auto& h, int* st) { ModuleHDFOutput::HDFCloseFile(h, st); });
        tidra::ReleaseQuietly(o.ObjMap, [](auto& h, int* st) { ModuleMap::KillMap(h, st); });
        tidra::ReleaseQuietly(o.ObjGeometry, [](auto& h, int* st) { ModuleGeometry::KillGeometry(h, st); });
        tidra::ReleaseQuietly(o.ObjHorizontalMap,
                              [](auto& h, int* st) { ModuleHorizontalMap::KillHorizontalMap(h, st); });
        tidra::ReleaseQuietly(o.ObjHorizontalGrid,
                              [](auto& h, int* st) { ModuleHorizontalGrid::KillHorizontalGrid(h, st); });
        tidra::ReleaseQuietly(o.ObjBathymetry,
                              [](auto& h, int* st) { ModuleBathymetry::DeassociateObjBathymetry(h, st); });
        tidra::ReleaseQuietly(o.ObjTime, [](auto& h, int* st) { ModuleTime::KillComputeTime(h, st); });
        // Must stay the last step, since o refers to the element that is erased here.
        Instances().remove_if([instanceID](const StatisticObject& x) { return x.InstanceID == instanceID; });
    });
    tidra::ScopedWriteLock lock(s.Header, StatisticLocks());

    int stat = tidra::UNDEFINED_ERR_;
    // The instance takes its own handle on the clock. The limits and current time read next come
    // through that handle, and the current time later becomes the start of every accumulation
    // period.
    ModuleTime::AssociateComputeTime(ObjTime, s.ObjTime, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR01");
    stat = tidra::UNDEFINED_ERR_;
    ModuleTime::GetComputeTimeLimits(s.ObjTime, &s.EndTime, &s.BeginTime, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR02");
    stat = tidra::UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(s.ObjTime, s.CurrentTime, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR03");

    // The caller's objects are shared: each must exist.
    if (!ObjBathymetry) Fail("ConstructStatistic", "ERR04");
    // Each association below gives the instance a handle of its own, which is released separately
    // from the caller's. The null test comes first, with its own error number per object.
    ModuleBathymetry::AssociateBathymetry(ObjBathymetry, s.ObjBathymetry);
    if (!ObjHorizontalGrid) Fail("ConstructStatistic", "ERR05");
    ModuleHorizontalGrid::AssociateHorizontalGrid(ObjHorizontalGrid, s.ObjHorizontalGrid);
    if (!ObjHorizontalMap) Fail("ConstructStatistic", "ERR06");
    ModuleHorizontalMap::AssociateHorizontalMap(ObjHorizontalMap, s.ObjHorizontalMap);
    if (!ObjGeometry) Fail("ConstructStatistic", "ERR07");
    ModuleGeometry::AssociateGeometry(ObjGeometry, s.ObjGeometry);
    if (!ObjMap) Fail("ConstructStatistic", "ERR08");
    stat = tidra::UNDEFINED_ERR_;
    // Comes after the other associations because it is passed the instance's own geometry,
    // bathymetry, grid, horizontal map and clock handles. A null map and a failed construction
    // share ERR08.
    ModuleMap::ConstructMap(ObjMap, s.ObjMap, s.ObjGeometry, s.ObjBathymetry, s.ObjHorizontalGrid,
                            s.ObjHorizontalMap, s.ObjTime, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR08");

    int create = 0;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    // Recorded before the open, while ObjHDF still shows what the caller passed. The flag decides
    // below whether the handle is handed out, and in the discard step whether it is cleared again.
    outputHandedOut = ObjHDF == nullptr;
    stat = tidra::UNDEFINED_ERR_;
    ModuleHDFOutput::HDFOpenFile(ObjHDF, s.ObjHDF, tidra::TrimRight(OutputFile), create, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR08a");
    // A new output is handed to the caller too, so that its next statistics share the file.
    if (outputHandedOut) ObjHDF = s.ObjHDF;

    stat = tidra::UNDEFINED_ERR_;
    // The sizes must be known before the data file is read: Read_Layer uses the vertical WorkSize
    // for its defaults and range tests, and AllocateStatistic takes its array bounds from Size.
    ModuleGeometry::GetGeometrySize(s.ObjGeometry, &s.Size.ILB, &s.Size.IUB, &s.Size.JLB, &s.Size.JUB, &s.Size.KLB,
                                    &s.Size.KUB, &s.WorkSize.ILB, &s.WorkSize.IUB, &s.WorkSize.JLB,
                                    &s.WorkSize.JUB, &s.WorkSize.KLB, &s.WorkSize.KUB, &stat);
    CheckStat(stat, "ConstructStatistic", "ERR09");

    // Reading comes before allocation because the file sets the method, the kinds that are on and
    // the numbers of layers and classes, and these decide which arrays exist and how large they
    // are.
    ReadDataFile(s, DataFile);
    AllocateStatistic(s);

    // The caller's identifier is set only once everything has succeeded; a construction that stops
    // leaves it as it was.
    StatisticID = s.InstanceID;
    // The lock is given back while the discard step is still armed, so a stop raised by the
    // release still removes the instance.
    lock.Release();
    discard.Release();
    // Results the run writes: the end of a run says when it wrote none.
    ModuleEnterData::NoteOutputAsked();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void ReadDataFile(StatisticObject& s, std::string_view DataFile) {
    int stat = tidra::UNDEFINED_ERR_;
    // Opens the data file as a buffer held in the object, so that Construct_Layers and Read_Layer
    // read from the same one. It is closed again before this method ends.
    ED::ConstructEnterData(tidra::TrimRight(DataFile), s.ObjEnterData, nullptr, 1, &stat);
    if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR01");
    ED::EnterDataHandle ed = s.ObjEnterData;
    // The file is closed also when a read stops.
    tidra::ScopeExit close([&s] {
        if (!s.ObjEnterData) return;
        // Only while a stop unwinds: the block lock is given back first, and
        // a failure of the release itself is not raised a second time.
        try {
            if (s.ObjEnterData->BlockLock) {
                s.ObjEnterData->BlockLock = false;
                s.ObjEnterData->BlockClientNumber = tidra::NullInt;
            }
            int ignored = 0;
            ED::KillEnterData(s.ObjEnterData, &ignored);
        } catch (...) {
        }
    });
    int flag = 0;
    // Without the keyword the method is 1, statistics per cell of a 3-D field. It is read first
    // because it decides at the end whether layer blocks are needed.
    ED::GetData(s.Method, ed, flag,
                {.SearchType = ED::FromFile, .Keyword = "METHOD_STATISTIC", .Default = Value3DStat3D, .Client = Client},
                &stat);
    if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR08");
    // The order of this table fixes the error numbers: the counter starts at 2, so the global,
    // daily and monthly switches report 2, 3 and 4. A new entry in the middle would shift them.
    const std::pair<bool*, std::string_view> kinds[] = {
        {&s.Global.ON, "GLOBAL_STATISTIC"}, {&s.Daily.ON, "DAILY_STATISTIC"}, {&s.Monthly.ON, "MONTHLY_STATISTIC"}};
    int code = 2;
    for (const auto& [on, keyword] : kinds) {
        ED::GetData(*on, ed, flag,
                    {.SearchType = ED::FromFile, .Keyword = keyword, .Default = false, .Client = Client}, &stat);
        if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", tidra::ErrText(code));
        ++code;
    }

    // Class blocks: the last one defines the classes.
    s.Classification.ON = false;
    s.Classification.Classes.Deallocate();
    s.Classification.Frequency.Deallocate();
    s.Classification.Frequency2D.Deallocate();
    int client = 0;
    // Runs until no further block is found. Each block found replaces the class count and table of
    // the one before, so limits from several blocks are not merged.
    for (;;) {
        bool found = false;
        int first = 0, last = 0;
        ED::ExtractBlockFromBuffer(ed, client, "<BeginClass>", "<EndClass>", found, &first, &last, &stat);
        if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR05");
        if (!found) break;
        StatisticClasses& c = s.Classification;
        c.ON = true;
        c.NumberOfClasses = last - first - 1;
        tidra::AllocateOrStop(c.Classes, Bounds<2>{{1, 1}, {c.NumberOfClasses, 2}}, 0.0f, AllocationFailure());
        for (int k = 1; k <= c.NumberOfClasses; ++k) {
            float limits[2] = {0.0f, 0.0f};
            ED::GetData(std::span<float>(limits), ed, flag, {.LineNumber = first + k}, &stat);
            // A count other than two is reported as a read status of its own.
            if (stat != tidra::SUCCESS_ && stat != tidra::VALUE_READ_ERR_)
                tidra::Stop("ModuleStatistic - ReadDataFile - ERR07");
            if (stat == tidra::VALUE_READ_ERR_ || flag != 2) tidra::Stop("ModuleStatistic - ReadDataFile - ERR06");
            // Column 1 receives the first value of the line and column 2 the second, so the lower
            // limit has to be written first in the file.
            c.Classes(k, 1) = limits[0];
            c.Classes(k, 2) = limits[1];
        }
    }
    // Gives back the block lock held under this client number. Construct_Layers starts its own
    // block search with a new client number, so this has to happen before it is called.
    ED::Block_Unlock(ed, client, &stat);
    if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR06");

    if (s.Classification.ON) {
        // Read only when there are classes; without them the percentile keeps its initial 0 and
        // the keyword is not looked at.
        ED::GetData(s.Classification.Percentile, ed, flag,
                    {.SearchType = ED::FromFile, .Keyword = "PERCENTILE", .Default = 90.0f, .Client = Client}, &stat);
        if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR07");
    }
    // Runs while the buffer is still open and after the class search has given up its block lock.
    if (s.Method == Value3DStatLayers) Construct_Layers(s);

    // The guard is dismissed before the regular close, so the file is not closed twice and a
    // failing close is reported as ERR14 instead of being swallowed by the guard.
    close.Release();
    ED::KillEnterData(s.ObjEnterData, &stat);
    if (stat != tidra::SUCCESS_) KeywordError("ReadDataFile", "ERR14");
}

void Construct_Layers(StatisticObject& s) {
    ED::EnterDataHandle ed = s.ObjEnterData;
    int stat = tidra::UNDEFINED_ERR_;
    // The class search has already gone through the buffer to its end. Without the rewind, layer
    // blocks standing before that point would not be found.
    ED::RewindBuffer(ed, &stat);
    int client = 0;
    int n = 0;
    StatisticLayers& L = s.Layers;
    for (;;) {
        bool found = false;
        ED::ExtractBlockFromBuffer(ed, client, "<beginlayer>", "<endlayer>", found, nullptr, nullptr, &stat);
        // This status gets its own message and stop text, apart from the other failures of the
        // search, which stop with ERR03.
        if (stat == tidra::BLOCK_END_ERR_) {
            tidra::WriteEmptyLine();
            tidra::WriteLine("Error calling ExtractBlockFromBuffer. ");
            tidra::Stop("Construct_Layers; ModuleStatistic. ERR02");
        } else if (stat != tidra::SUCCESS_) {
            tidra::Stop("Construct_Layers; ModuleStatistic. ERR03");
        }
        if (!found) break;
        ++n;
        // The five tables grow together, one entry per block, so that index n exists in each of
        // them when Read_Layer stores its values. The number of definitions need not be known
        // beforehand.
        Grow(L.Definition, n, 0);
        Grow(L.MinLayer, n, 0);
        Grow(L.MaxLayer, n, 0);
        Grow(L.MinDepth, n, 0.0f);
        Grow(L.MaxDepth, n, 0.0f);
        Read_Layer(s, n);
    }
    // Set only after the last block. It becomes the third array bound in AllocateStatistic and the
    // upper limit for n in GetStatisticLayerDef.
    L.Number = n;
    ED::Block_Unlock(ed, client, &stat);
    if (stat != tidra::SUCCESS_) tidra::Stop("Subroutine Construct_Layers; ModuleStatistic. ERR01.");
    // Averaging by layers needs at least one definition.
    if (n == 0) KeywordError("Read_Layer", "ERR09");
}

// Reads definition n from the block that Construct_Layers has just extracted. The searches use
// FromBlock, so the method depends on that block still being the current one.
void Read_Layer(StatisticObject& s, int n) {
    ED::EnterDataHandle ed = s.ObjEnterData;
    StatisticLayers& L = s.Layers;
    int flag = 0, stat = tidra::UNDEFINED_ERR_;
    ED::GetData(L.Definition(n), ed, flag,
                {.SearchType = ED::FromBlock, .Keyword = "LAYER_DEFINITION", .Default = Depth, .Client = Client},
                &stat);
    if (stat != tidra::SUCCESS_) KeywordError("Read_Layer", "ERR01");
    // Without MIN_LAYER and MAX_LAYER the definition spans the whole vertical WorkSize, so a block
    // that only sets LAYER_DEFINITION to 2 passes the range tests below.
    ED::GetData(L.MinLayer(n), ed, flag,
                {.SearchType = ED::FromBlock, .Keyword = "MIN_LAYER", .Default = s.WorkSize.KLB, .Client = Client},
                &stat);
    if (stat != tidra::SUCCESS_) KeywordError("Read_Layer", "ERR02");
    ED::GetData(L.MaxLayer(n), ed, flag,
                {.SearchType = ED::FromBlock, .Keyword = "MAX_LAYER", .Default = s.WorkSize.KUB, .Client = Client},
                &stat);
    if (stat != tidra::SUCCESS_) KeywordError("Read_Layer", "ERR03");
    // The depth limits default to 0 and 10000. They are read for both definition codes, as the
    // layer limits are, so every table has a value at n.
    ED::GetData(L.MinDepth(n), ed, flag,
                {.SearchType = ED::FromBlock, .Keyword = "MIN_DEPTH", .Default = 0.0f, .Client = Client}, &stat);
    if (stat != tidra::SUCCESS_) KeywordError("Read_Layer", "ERR04");
    ED::GetData(L.MaxDepth(n), ed, flag,
                {.SearchType = ED::FromBlock, .Keyword = "MAX_DEPTH", .Default = 10000.0f, .Client = Client},
                &stat);
    if (stat != tidra::SUCCESS_) KeywordError("Read_Layer", "ERR05");

    if (L.Definition(n) != Depth && L.Definition(n) != Layer) KeywordError("Read_Layer", "ERR06");
    // Layer numbers are tested only when the definition is by layer; for a definition by depth
    // they are stored untested.
    if (L.Definition(n) == Layer) {
        // Both ends belong to the range. With KLB = 1 and KUB = 10, layers 1 and 10 are accepted
        // while 0 and 11 stop the program.
        auto inside = [&](int k) { return k >= s.WorkSize.KLB && k <= s.WorkSize.KUB; };
        if (!inside(L.MinLayer(n))) KeywordError("Read_Layer", "ERR07");
        if (!inside(L.MaxLayer(n))) KeywordError("Read_Layer", "ERR08");
    }
}

// Allocates only what the data file asked for. The method, the ON switches, the number of layers
// and the class count must be final, because the bounds are taken from them once.
void AllocateStatistic(StatisticObject& s) {
    const tidra::AllocationStop fail = AllocationFailure();
    if (s.Method == Value3DStatLayers) {
        StatisticLayers& L = s.Layers;
        // The third index of these arrays is the number of the layer definition, not a model
        // layer.
        const Bounds<3> b{{s.Size.ILB, s.Size.JLB, 1}, {s.Size.IUB, s.Size.JUB, L.Number}};
        tidra::AllocateOrStop({tidra::AllocationRow(L.MinDepthField, b, 0.0f, fail),
                               tidra::AllocationRow(L.MaxDepthField, b, 0.0f, fail),
                               tidra::AllocationRow(L.MaxLayerField, b, 0.0f, fail),
                               tidra::AllocationRow(L.MinLayerField, b, 0.0f, fail),
                               tidra::AllocationRow(L.Value, b, -LargeReal, fail),
                               tidra::AllocationRow(L.WaterPoints, b, LargeInt, fail)});
        // Copies the single limits of each definition to every column. The fields are kept per
        // column because ModifyStatisticLayer can replace them with maps that vary in space.
        for (int n = 1; n <= L.Number; ++n)
            for (int j = s.Size.JLB; j <= s.Size.JUB; ++j)
                for (int i = s.Size.ILB; i <= s.Size.IUB; ++i) {
                    L.MinDepthField(i, j, n) = L.MinDepth(n);
                    L.MaxDepthField(i, j, n) = L.MaxDepth(n);
                    // Layer numbers are stored as floats alongside the depth limits, so code that
                    // uses them as indices has to convert them back.
                    L.MaxLayerField(i, j, n) = static_cast<float>(L.MaxLayer(n));
                    L.MinLayerField(i, j, n) = static_cast<float>(L.MinLayer(n));
                }
    }
    // For method 2 the statistics are held per definition. With 2 definitions and KLB to KUB of 0
    // to 11, the third index of the kinds and frequencies runs from 1 to 2 instead of 0 to 11.
    const int klb = s.Method == Value3DStatLayers ? 1 : s.Size.KLB;
    const int kub = s.Method == Value3DStatLayers ? s.Layers.Number : s.Size.KUB;
    for (StatisticKind* kind : {&s.Global, &s.Daily, &s.Monthly})
        if (kind->ON) AllocateKind(*kind, s, klb, kub);
    StatisticClasses& c = s.Classification;
    if (c.ON) {
        // Class frequencies accumulate over time like the kinds do, so they too start with an
        // empty period at the clock's current time and with arrays of zeros.
        c.LastCalculation = s.CurrentTime;
        c.RunPeriod = 0.0f;
        if (s.Method == Value3DStat3D || s.Method == Value3DStatLayers)
            tidra::AllocateOrStop(
                c.Frequency,
                Bounds<4>{{s.Size.ILB, s.Size.JLB, klb, 1}, {s.Size.IUB, s.Size.JUB, kub, c.NumberOfClasses}}, 0.0f,
                fail);
        else if (s.Method == Value2DStat2D)
            tidra::AllocateOrStop(c.Frequency2D,
                                  Bounds<3>{{s.Size.ILB, s.Size.JLB, 1}, {s.Size.IUB, s.Size.JUB, c.NumberOfClasses}},
                                  0.0f, fail);
    }
}

// ---------------------------------------------------------------------------
// Accessors.

void GetStatisticMethod(int StatisticID, int& Method, int* STAT) {
    // The header is looked up before the lock is tried, so an identifier of 0 or less reaches the
    // copy routine as a null header, while an unknown positive one stops in the lookup.
    tidra::InstanceHeader* header = HeaderOfID(StatisticID);
    tidra::CopyUnderReadLock(header, StatisticLocks(), STAT,
                             [&] { Method = LocateObjStatistic(StatisticID).Method; });
}

void GetStatisticMethods(int StatisticID, int* Value3DStat3D_, int* Value3DStatLayers_, int* Value2DStat2D_,
                         int* Depth_, int* Layer_, int* STAT) {
    // The codes are constants, the same for all instances, yet they are handed out under the read
    // lock like instance data, so the call still needs a constructed instance.
    tidra::CopyUnderReadLock(HeaderOfID(StatisticID), StatisticLocks(), STAT, [&] {
        tidra::HandOutCodes({{Value3DStat3D_, Value3DStat3D},
                             {Value3DStatLayers_, Value3DStatLayers},
                             {Value2DStat2D_, Value2DStat2D},
                             {Depth_, Depth},
                             {Layer_, Layer}});
    });
}

// The number stays 0 unless the method is 2, since only Construct_Layers sets it.
void GetStatisticLayersNumber(int StatisticID, int& Number, int* STAT) {
    tidra::CopyUnderReadLock(HeaderOfID(StatisticID), StatisticLocks(), STAT,
                             [&] { Number = LocateObjStatistic(StatisticID).Layers.Number; });
}

void GetStatisticLayerDef(int StatisticID, int n, int& Definition, int* STAT) {
    tidra::InstanceHeader* header = HeaderOfID(StatisticID);
    // The test needs a header, so an identifier of 0 is reported through its status and not as a
    // bad n. With 3 definitions, n = 0 and n = 4 are refused; with none, every n is.
    if (header && (n < 1 || n > LocateObjStatistic(StatisticID).Layers.Number)) {
        tidra::SetStat(STAT, tidra::UNDEFINED_ERR_);
        return;
    }
    tidra::CopyUnderReadLock(header, StatisticLocks(), STAT,
                             [&] { Definition = LocateObjStatistic(StatisticID).Layers.Definition(n); });
}

// The two overloads differ only in the rank of the view. Each takes the view by reference and
// passes it on with the instance's header.
void UngetStatistic(int StatisticID, Array2DView<const float>& View, int* STAT) {
    tidra::GiveBackView(HeaderOfID(StatisticID), View, STAT, StatisticLocks());
}

void UngetStatistic(int StatisticID, Array3DView<const float>& View, int* STAT) {
    tidra::GiveBackView(HeaderOfID(StatisticID), View, STAT, StatisticLocks());
}

// ---------------------------------------------------------------------------
// The arrays an update reads from other modules.

void ReadLockExternalVar(StatisticObject& s) {
    // Refreshes the object's copy of the clock's time before borrowing the arrays, so that the
    // time and the arrays belong to the same update. Pair each call with ReadUnLockExternalVar.
    int stat = tidra::UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(s.ObjTime, s.CurrentTime, &stat);
    CheckStat(stat, "ReadLockExternalVar", "ERR01");
    stat = tidra::UNDEFINED_ERR_;
    ModuleMap::GetWaterPoints3D(s.ObjMap, s.WaterPoints3D, &stat);
    CheckStat(stat, "ReadLockExternalVar", "ERR02");
    stat = tidra::UNDEFINED_ERR_;
    ModuleHorizontalMap::GetWaterPoints2D(s.ObjHorizontalMap, s.WaterPoints2D, &stat);
    CheckStat(stat, "ReadLockExternalVar", "ERR03");
    stat = tidra::UNDEFINED_ERR_;
    // Of the distances the geometry offers, only the layer thickness is borrowed; the others are
    // passed as null.
    ModuleGeometry::GetGeometryDistances(s.ObjGeometry, nullptr, nullptr, &s.LayerThickness, nullptr, nullptr,
                                         nullptr, nullptr, &stat);
    CheckStat(stat, "ReadLockExternalVar", "ERR04");
}

// Gives back the three views borrowed by ReadLockExternalVar, in the order they were taken. The
// current time needs no return because it is a copy in the object, and it keeps its value.
void ReadUnLockExternalVar(StatisticObject& s) {
    int stat = tidra::UNDEFINED_ERR_;
    ModuleMap::UngetMap3D(s.ObjMap, s.WaterPoints3D, &stat);
    CheckStat(stat, "ReadUnLockExternalVar", "ERR01");
    stat = tidra::UNDEFINED_ERR_;
    ModuleHorizontalMap::UngetHorizontalMap(s.ObjHorizontalMap, s.WaterPoints2D, &stat);
    CheckStat(stat, "ReadUnLockExternalVar", "ERR02");
    stat = tidra::UNDEFINED_ERR_;
    ModuleGeometry::UngetGeometry3Dreal4(s.ObjGeometry, s.LayerThickness, &stat);
    CheckStat(stat, "ReadUnLockExternalVar", "ERR03");
}

// ---------------------------------------------------------------------------
// Destruction.

void KillStatistic(int& StatisticID, int* STAT) {
    if (Ready(StatisticID) == tidra::NOT_CONSTRUCTED_) {
        tidra::SetStat(STAT, tidra::NOT_CONSTRUCTED_);
        return;
    }
    StatisticObject& s = LocateObjStatistic(StatisticID);
    // With two holders, the first call lowers the count from 2 to 1 and only clears that caller's
    // identifier. Nothing is written or released until the second call finds a count of 1.
    if (s.Header.Users > 1) {
        --s.Header.Users;
        StatisticID = 0;
        tidra::SetStat(STAT, tidra::SUCCESS_);
        return;
    }
    tidra::ScopedWriteLock lock(s.Header, StatisticLocks());
    // Must come before the releases below: the results go to the output that is closed next. All
    // four selections are passed, and the kinds that are off are left out by the writer.
    WriteValuesToFile(s, true, true, true, true);
    s.Header.Users = 0;

    int stat = tidra::UNDEFINED_ERR_;
    ModuleHDFOutput::HDFCloseFile(s.ObjHDF, &stat);
    CheckStat(stat, "KillStatistic", "ERR01");
    stat = tidra::UNDEFINED_ERR_;
    // The map goes before the geometry, horizontal map, grid and bathymetry because it was
    // constructed from those handles; the clock, which it also received, goes last.
    ModuleMap::KillMap(s.ObjMap, &stat);
    CheckStat(stat, "KillStatistic", "ERR02");
    stat = tidra::UNDEFINED_ERR_;
    ModuleGeometry::KillGeometry(s.ObjGeometry, &stat);
    CheckStat(stat, "KillStatistic", "ERR03");
    stat = tidra::UNDEFINED_ERR_;
    ModuleHorizontalMap::KillHorizontalMap(s.ObjHorizontalMap, &stat);
    CheckStat(stat, "KillStatistic", "ERR04");
    stat = tidra::UNDEFINED_ERR_;
    ModuleHorizontalGrid::KillHorizontalGrid(s.ObjHorizontalGrid, &stat);
    CheckStat(stat, "KillStatistic", "ERR05");
    stat = tidra::UNDEFINED_ERR_;
    ModuleBathymetry::DeassociateObjBathymetry(s.ObjBathymetry, &stat);
    CheckStat(stat, "KillStatistic", "ERR06");
    stat = tidra::UNDEFINED_ERR_;
    ModuleTime::KillComputeTime(s.ObjTime, &stat);
    CheckStat(stat, "KillStatistic", "ERR07");

    // The header is destroyed with the instance in the next step, so the scoped lock has to forget
    // it here; otherwise its destructor would unlock a header that no longer exists.
    lock.Disown();
    // Copied first, so that the comparison does not read the identifier through s while its
    // element is being erased.
    const int id = s.InstanceID;
    Instances().remove_if([id](const StatisticObject& o) { return o.InstanceID == id; });
    StatisticID = 0;
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace ModuleStatistic
