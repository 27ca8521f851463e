// The hydrodynamic block file: its header and blocks on framed records, the
// arrays they are read into and written from, and the in-memory store of the
// blocks a run plays back.
#include "hydrofile/HydrodynamicFile.h"

#include "foundation/Allocate.h"
#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>

namespace ModuleHydrodynamicFile {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
namespace HM = ModuleHorizontalMap;
using F = HydrodynamicFileObject;

namespace {

// Text("ReadsBlock", "ERR01") gives "ReadsBlock - ModuleHydrodynamicFile - ERR01".
std::string Text(std::string_view routine, std::string_view number) {
    return std::string(routine) + " - ModuleHydrodynamicFile - " + std::string(number);
}

// ---------------------------------------------------------------------------
// The field section: six arrays over a computed domain w, X faces up to
// JUB + 1 and Y faces up to IUB + 1, an element present when the version is 1
// or the map holds 1 at the cell on the face's upper side.

template <class Map>
bool Selected(int version, const Map& map, int i, int j) {
    // With version 1 the map is not touched, so it may be empty or not yet filled. Callers that
    // must visit every cell pass 1 for this reason.
    return version == 1 || map(i, j) == 1;
}

// Two opposite corners are enough because the bounds form a rectangle. The range must not be
// empty, which callers test for themselves.
template <class A>
bool Covers2D(const A& a, int ilb, int iub, int jlb, int jub) {
    return a.Contains(ilb, jlb) && a.Contains(iub, jub);
}
// extraI and extraJ widen the upper corner for face arrays, which need one row or column more than
// the cells.
template <class A>
bool Covers3D(const A& a, const Size3D& w, int extraI, int extraJ) {
    return a.Contains(w.ILB, w.JLB, w.KLB) && a.Contains(w.IUB + extraI, w.JUB + extraJ, w.KUB);
}

// Whether every array (and the map, where it is read) holds the domain.
template <class Map, class L, class R, class I>
bool Covers(const Size3D& w, int version, const Map& map, const L& level, const R& fx, const R& fy, const R& dq,
            const I& fu, const I& fv) {
    if (w.IUB < w.ILB || w.JUB < w.JLB) return true;  // nothing to walk
    // The map is checked over the cells only, without the extra faces, because Walk3D clamps its
    // map indices to the domain.
    if (version != 1 && !Covers2D(map, w.ILB, w.IUB, w.JLB, w.JUB)) return false;
    if (!Covers2D(level, w.ILB, w.IUB, w.JLB, w.JUB)) return false;
    // Without layers the 3D walks visit nothing, so only the water level had to fit.
    if (w.KUB < w.KLB) return true;
    return Covers3D(fx, w, 0, 1) && Covers3D(fy, w, 1, 0) && Covers3D(dq, w, 0, 0) && Covers3D(fu, w, 0, 1) &&
           Covers3D(fv, w, 1, 0);
}

template <class Map, class A, class Visit>
bool Walk2D(const Size3D& w, int version, const Map& map, A& a, Visit&& visit) {
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (Selected(version, map, i, j) && !visit(a(i, j))) return false;
    return true;
}

template <class Map, class A, class Visit>
bool Walk3D(const Size3D& w, int version, const Map& map, A& a, int extraI, int extraJ, Visit&& visit) {
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + extraJ; ++j)
            for (int i = w.ILB; i <= w.IUB + extraI; ++i)
                if (Selected(version, map, std::min(i, w.IUB), std::min(j, w.JUB)) && !visit(a(i, j, k)))
                    return false;
    return true;
}

// Walks the six fields in file order; visit(field, element) for every
// element present, fieldDone(field) after each field. Returns 0 when all
// went well, else the field (1 to 6) whose visit or end failed. Arrays that
// do not hold the domain fail at field 1 before anything is visited.
template <class Map, class L, class R, class I, class Visit, class Done>
int WalkSection(const Size3D& w, int version, const Map& map, L& level, R& fx, R& fy, R& dq, I& fu, I& fv,
                Visit&& visit, Done&& fieldDone) {
    // One check before the walk covers all six arrays, so the loops below can index without
    // testing bounds.
    if (!Covers(w, version, map, level, fx, fy, dq, fu, fv)) return 1;
    // Binds a field number to the caller's visit, so that the walks need not know which field they
    // are in. It holds visit by reference and is used only during this call.
    auto at = [&](int field) { return [&visit, field](auto& e) { return visit(field, e); }; };
    // fieldDone runs only after a complete walk of the field, and a failure of either returns that
    // field's number.
    if (!Walk2D(w, version, map, level, at(1)) || !fieldDone(1)) return 1;
    if (!Walk3D(w, version, map, fx, 0, 1, at(2)) || !fieldDone(2)) return 2;
    if (!Walk3D(w, version, map, fy, 1, 0, at(3)) || !fieldDone(3)) return 3;
    if (!Walk3D(w, version, map, dq, 0, 0, at(4)) || !fieldDone(4)) return 4;
    if (!Walk3D(w, version, map, fu, 0, 1, at(5)) || !fieldDone(5)) return 5;
    if (!Walk3D(w, version, map, fv, 1, 0, at(6)) || !fieldDone(6)) return 6;
    return 0;
}

// For walks that have nothing to finish after a field.
constexpr auto NoCheck = [](int) { return true; };

// The record of a time: six 4-byte reals.
std::array<float, 6> TimeRecord(const ModuleTime::DateTime& t) {
    std::array<float, 6> r{};
    // The order of the six values must match the SetDate call in ReadTime.
    ModuleTime::ExtractDate(t, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    return r;
}

// Takes one record of six floats, 24 bytes. On failure t keeps its former value, since the date is
// set only after a good read.
bool ReadTime(int unit, ModuleTime::DateTime& t) {
    std::array<float, 6> r{};
    if (ReadRecord(unit, r.data(), sizeof r) != RecordRead::Ok) return false;
    ModuleTime::SetDate(t, r[0], r[1], r[2], r[3], r[4], r[5]);
    return true;
}

// Writes the six fields, flushing after each: 0, or the failing field.
template <class Map, class L, class R, class I>
int WriteSection(int unit, const Size3D& w, int version, const Map& map, L& level, R& fx, R& fy, R& dq, I& fu,
                 I& fv) {
    // The writer keeps whether a write was refused: the field it happened
    // in ends the walk.
    RecordWriter records(unit);
    // Returns 1 with nothing written when an array does not hold the domain. Otherwise a refusal
    // shows at the flush that follows the field: one in the middle of field 2 returns 2.
    return WalkSection(
        w, version, map, level, fx, fy, dq, fu, fv,
        [&](int, const auto& e) {
            // The visit reports success for each element, because the writer remembers a refusal
            // until the flush.
            records.Add(e);
            return true;
        },
        [&](int) { return records.Flush() && platform::FlushUnit(unit); });
}

// The current-block or initial-field arrays of the reader, as one group.
struct ReaderArrays {
    // Holds references, so a group must not outlive its record. Current and Initial fill it by
    // position, and the two fluxes share a type, as do the two faces: a swapped pair would still
    // compile.
    Array2D<float>& Level;
    Array3D<double>& FluxX;
    Array3D<double>& FluxY;
    Array3D<double>& Discharge;
    Array3D<int>& FacesU;
    Array3D<int>& FacesV;
};
ReaderArrays Current(F& o) {
    return {o.WaterLevel, o.WaterFluxX, o.WaterFluxY, o.DischargeFlow, o.ComputeFacesU, o.ComputeFacesV};
}
ReaderArrays Initial(F& o) {
    return {o.InitialWaterLevel,    o.InitialWaterFluxX,    o.InitialWaterFluxY,
            o.InitialDischargeFlow, o.InitialComputeFacesU, o.InitialComputeFacesV};
}

// Reading, counting, gathering and scattering all pass through here with the same work size,
// version and file map. That is what keeps their element order equal, so none of the three may
// change while stored blocks are in use.
template <class Visit, class Done>
int WalkReader(F& o, const ReaderArrays& a, Visit&& visit, Done&& done) {
    return WalkSection(o.WorkSize, o.IN_FILE_VERSION, o.FileWaterPoints2D, a.Level, a.FluxX, a.FluxY, a.Discharge,
                       a.FacesU, a.FacesV, std::forward<Visit>(visit), std::forward<Done>(done));
}

// Reads the field section into the arrays: 0, or the first failing field.
int ReadSection(F& o, const ReaderArrays& a) {
    // Each element is a record of its own. Elements the map leaves out are not in the file, and
    // their array values stay as they were.
    return WalkReader(
        o, a, [&](int, auto& e) { return ReadValueRecord(o.InputUnit, e) == RecordRead::Ok; }, NoCheck);
}

using Counts = std::array<std::size_t, 7>;  // elements of fields 1 to 6

// How many elements of each field the section holds.
Counts CountSection(F& o) {
    // Index 0 stays unused, so that field numbers serve directly as indices. Only positions are
    // counted, not values, so the result holds for the initial fields and for every block. With 2
    // by 2 cells, one layer and version 1 the counts are 4, 6, 6, 4, 6 and 6.
    Counts n{};
    WalkReader(
        o, Current(o),
        [&](int field, auto&) {
            ++n[field];
            return true;
        },
        NoCheck);
    return n;
}

// The elements of the arrays as the field section selects them.
StoredBlock Gather(F& o, const ReaderArrays& a, const Counts& n) {
    // The vectors get exactly the size in n, which must come from CountSection for the same map
    // and version.
    StoredBlock b;
    const AllocationStop stop = AllocationStop::Plain(Text("StartEncoding", "ERR03"));
    AllocateOrStop(b.WaterLevel, n[1], 0.0f, stop);
    AllocateOrStop(b.WaterFluxX, n[2], 0.0, stop);
    AllocateOrStop(b.WaterFluxY, n[3], 0.0, stop);
    AllocateOrStop(b.DischargeFlow, n[4], 0.0, stop);
    AllocateOrStop(b.ComputeFacesU, n[5], 0, stop);
    AllocateOrStop(b.ComputeFacesV, n[6], 0, stop);
    // One running position per field. The first element of a field goes to index 0 of its vector,
    // so the packed order is the walk order.
    Counts at{};
    WalkReader(
        o, a,
        [&](int field, const auto& e) {
            const std::size_t x = at[field]++;
            switch (field) {
                case 1: if (x < b.WaterLevel.size()) b.WaterLevel[x] = static_cast<float>(e); break;
                case 2: if (x < b.WaterFluxX.size()) b.WaterFluxX[x] = static_cast<double>(e); break;
                case 3: if (x < b.WaterFluxY.size()) b.WaterFluxY[x] = static_cast<double>(e); break;
                case 4: if (x < b.DischargeFlow.size()) b.DischargeFlow[x] = static_cast<double>(e); break;
                case 5: if (x < b.ComputeFacesU.size()) b.ComputeFacesU[x] = static_cast<int>(e); break;
                default: if (x < b.ComputeFacesV.size()) b.ComputeFacesV[x] = static_cast<int>(e); break;
            }
            return true;
        },
        NoCheck);
    return b;
}

// Puts a stored block back into the arrays; false when it does not hold the
// elements the section asks for.
bool Scatter(F& o, const StoredBlock& b, const ReaderArrays& a) {
    // The reverse of Gather: the same walk hands out the stored elements in the order in which
    // they were packed.
    Counts at{};
    return WalkReader(
               o, a,
               [&](int field, auto& e) {
                   using T = std::remove_reference_t<decltype(e)>;
                   // A position past the end of the vector makes the visit false and ends the
                   // walk. Elements placed before that point have already replaced the old ones.
                   const std::size_t x = at[field]++;
                   switch (field) {
                       case 1: return x < b.WaterLevel.size() && (e = static_cast<T>(b.WaterLevel[x]), true);
                       case 2: return x < b.WaterFluxX.size() && (e = static_cast<T>(b.WaterFluxX[x]), true);
                       case 3: return x < b.WaterFluxY.size() && (e = static_cast<T>(b.WaterFluxY[x]), true);
                       case 4: return x < b.DischargeFlow.size() && (e = static_cast<T>(b.DischargeFlow[x]), true);
                       case 5: return x < b.ComputeFacesU.size() && (e = static_cast<T>(b.ComputeFacesU[x]), true);
                       default: return x < b.ComputeFacesV.size() && (e = static_cast<T>(b.ComputeFacesV[x]), true);
                   }
               },
               NoCheck) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing.

void WriteHeader(HydrodynamicFileObject& o, const BlockFields* InitialFields) {
    // ReportError with FATAL ends the run, so the code after a call of fail can rely on the step
    // having succeeded.
    auto fail = [](std::string_view number) { ReportError(FATAL, INTERNAL, Text("WriteHeader", number)); };
    int stat = 0;
    // The water points are borrowed from the horizontal map under a read lock, and this callback
    // is how the view goes back.
    LentView<HM::MapView> lent(HeaderOf(o.ObjHorizontalMap), [&](HM::MapView& view) {
        int s = 0;
        HM::UngetHorizontalMap(o.ObjHorizontalMap, view, &s);
        if (s != SUCCESS_) fail("ERR13");
    });
    if (InitialFields)
        lent.Take([&](HM::MapView& view) {
            // Preset to a failing value, so that only a status actually set to success passes.
            stat = -1;
            HM::GetWaterPoints2D(o.ObjHorizontalMap, view, &stat);
            if (stat != SUCCESS_) fail("ERR00");
        });
    // Domain and map are chosen by the same condition and must stay a pair: the map of the model
    // grid goes with the window, the integrated map with the integrated cells.
    const Size3D w = InitialFields ? o.WindowWorkSize : o.IntegratedWorkSize;
    const Array2DView<const int> map = InitialFields ? *lent : Array2DView<const int>(o.IntegratedWaterPoints2D);

    int unit = 0;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) fail("ERR01");
    // Kept in the record because WriteBlock appends to this unit later.
    o.OutputUnit = unit;
    // The path field is blank-padded, hence the trim. Replace means that an earlier file of the
    // same name is lost.
    if (!platform::OpenUnit(unit, NewResultPath(TrimRight(o.OUT_FIELD)), platform::FileStatus::Replace,
                            platform::FileAction::Write, false, platform::FileForm::Unformatted))
        fail("ERR02");

    ModuleTime::DateTime endTime, beginTime;
    // The end comes first in this call, while the file takes the begin time first.
    ModuleTime::GetComputeTimeLimits(o.ObjTime, &endTime, &beginTime, &stat);
    if (stat != SUCCESS_) fail("ERR03");

    // Ends each part of the header. A refused write on the unit is reported with the file's name;
    // any other failure uses the given code.
    auto group = [&](bool written, std::string_view number) {
        if (written && platform::FlushUnit(unit)) return;
        if (UnitWriteFailed(unit)) StopUnitWriteFailure(unit, platform::UnitFileName(unit), "The file holds no block.");
        fail(number);
    };
    // The order from here on is time step, begin, end, map and six fields. ReadHeader expects
    // exactly this order.
    group(WriteValueRecord(unit, o.DT_HYDROFILE), "ERR04");
    group(WriteValueRecord(unit, TimeRecord(beginTime)), "ERR05");
    group(WriteValueRecord(unit, TimeRecord(endTime)), "ERR06");
    // The map goes into the file because a reader needs it to know which elements follow. Version
    // 1 stores every element and so has no map.
    if (o.OUT_FILE_VERSION > 1) {
        bool ok = Covers2D(map, w.ILB, w.IUB, w.JLB, w.JUB) || w.IUB < w.ILB || w.JUB < w.JLB;
        // The map is passed both as selector and as data. Version 1 in this call makes the walk
        // write every cell, including those that hold 0. The result is kept in ok because the
        // walk's own return value is not used.
        if (ok) Walk2D(w, 1, map, map, [&](const int& e) { return ok = WriteValueRecord(unit, e); });
        group(ok, "ERR06a");
    }

    // Indexed by the field number that WriteSection returns; entry 0 is never used, since 0 means
    // success.
    static constexpr std::array<std::string_view, 7> fieldErrors = {"", "ERR07", "ERR08", "ERR09",
                                                                     "ERR10", "ERR11", "ERR12"};
    int failed = 0;
    if (InitialFields) {
        const BlockFields& b = *InitialFields;
        failed = WriteSection(unit, w, o.OUT_FILE_VERSION, map, b.WaterLevel, b.WaterFluxX, b.WaterFluxY,
                              b.DischargeFlow, b.ComputeFacesU, b.ComputeFacesV);
    } else {
        failed = WriteSection(unit, w, o.OUT_FILE_VERSION, map, o.IntegratedWaterLevel, o.IntegratedWaterFluxX,
                              o.IntegratedWaterFluxY, o.IntegratedDischargeFlow, o.IntegratedComputeFacesU,
                              o.IntegratedComputeFacesV);
    }
    if (failed != 0) fail(fieldErrors[static_cast<std::size_t>(failed)]);
    lent.GiveBack();
}

void WriteBlock(HydrodynamicFileObject& o) {
    LentView<HM::MapView> lent(HeaderOf(o.ObjHorizontalMap), [&](HM::MapView& view) {
        int s = 0;
        HM::UngetHorizontalMap(o.ObjHorizontalMap, view, &s);
        if (s != SUCCESS_) Stop(Text("WriteBlock", "ERR02"));
    });
    // This flag decides the domain, the map and the source of the fields together. With
    // integration the model's map is not borrowed at all.
    const bool integrated = o.SPACE_INTEGRATION;
    if (!integrated)
        lent.Take([&](HM::MapView& view) {
            int s = -1;
            HM::GetWaterPoints2D(o.ObjHorizontalMap, view, &s);
            if (s != SUCCESS_) Stop(Text("WriteBlock", "ERR01"));
        });
    const Size3D w = integrated ? o.IntegratedWorkSize : o.WindowWorkSize;
    const Array2DView<const int> map = integrated ? Array2DView<const int>(o.IntegratedWaterPoints2D) : *lent;
    const int unit = o.OutputUnit;

    // The time written is CurrentTime, so the caller must have set it before the call.
    bool ok = WriteValueRecord(unit, BlockBeginMark) && WriteValueRecord(unit, TimeRecord(o.CurrentTime));
    int failed = 0;
    if (integrated) {
        failed = WriteSection(unit, w, o.OUT_FILE_VERSION, map, o.IntegratedWaterLevel, o.IntegratedWaterFluxX,
                              o.IntegratedWaterFluxY, o.IntegratedDischargeFlow, o.IntegratedComputeFacesU,
                              o.IntegratedComputeFacesV);
    } else {
        // Gathers views, not data: the arrays behind the six Out views must still exist at this
        // point.
        const BlockFields b{o.OutWaterLevel, o.OutWaterFluxX, o.OutWaterFluxY,
                            o.OutDischargeFlow, o.OutComputeFacesU, o.OutComputeFacesV};
        failed = WriteSection(unit, w, o.OUT_FILE_VERSION, map, b.WaterLevel, b.WaterFluxX, b.WaterFluxY,
                              b.DischargeFlow, b.ComputeFacesU, b.ComputeFacesV);
    }
    // The end mark is written only when everything before it went well, so a block that carries
    // the mark has all its fields. The flush then hands the whole block to the unit.
    ok = ok && failed == 0 && WriteValueRecord(unit, BlockEndMark) && platform::FlushUnit(unit);
    // Tells a refused write, which gets a message naming the file, from other failures such as
    // arrays that do not hold the domain, which end with ERR03.
    if (!ok && UnitWriteFailed(unit))
        StopUnitWriteFailure(unit, platform::UnitFileName(unit), "The file holds the blocks written before this one.");
    if (!ok) Stop(Text("WriteBlock", "ERR03"));
    lent.GiveBack();
}

// ---------------------------------------------------------------------------
// Reading.

void ReadHeader(HydrodynamicFileObject& o) {
    auto fail = [](std::string_view number) { Stop(Text("ReadHeader", number)); };
    const int unit = o.InputUnit;
    // Reading starts at the first record whatever was read before, so the header can be read again
    // on an open unit.
    if (!platform::RewindUnit(unit)) fail("ERR01.");
    float dt = 0.0f;
    if (ReadValueRecord(unit, dt) != RecordRead::Ok) fail("ERR03.");
    // The spacing of the blocks in time; StartEncoding divides by it to find how many blocks to
    // keep.
    o.FileDT = dt;
    if (!ReadTime(unit, o.FileBeginTime)) fail("ERR04.");
    if (!ReadTime(unit, o.FileEndTime)) fail("ERR05.");
    const Size3D& w = o.WorkSize;
    // The version comes from the options, not from the file, and it must agree with the version
    // the file was written with, or the records are taken for the wrong fields.
    if (o.IN_FILE_VERSION > 1) {
        bool ok = Covers2D(o.FileWaterPoints2D, w.ILB, w.IUB, w.JLB, w.JUB) || w.IUB < w.ILB || w.JUB < w.JLB;
        // The map is filled while it also serves as selector. This works because version 1 in the
        // call keeps Selected from looking at it.
        if (ok)
            Walk2D(w, 1, o.FileWaterPoints2D, o.FileWaterPoints2D,
                   [&](int& e) { return ok = ReadValueRecord(unit, e) == RecordRead::Ok; });
        if (!ok) fail("ERR05a");
    }
    static constexpr std::array<std::string_view, 7> fieldErrors = {"", "ERR06.", "ERR07.", "ERR08.",
                                                                     "ERR09.", "ERR10.", "ERR11."};
    // Must follow the map, because FileWaterPoints2D decides which elements the file holds. With
    // an unfilled map too few records would be taken.
    if (const int failed = ReadSection(o, Initial(o)); failed != 0) fail(fieldErrors[static_cast<std::size_t>(failed)]);
}

void ReadsBlock(HydrodynamicFileObject& o) {
    const int unit = o.InputUnit;
    int mark = 0;
    // A wrong mark means that the unit does not stand at the start of a block, for example after a
    // section read with another map.
    if (ReadValueRecord(unit, mark) != RecordRead::Ok || mark != BlockBeginMark) Stop(Text("ReadsBlock", "ERR01"));
    ModuleTime::DateTime stamp;  // the reader takes a block's time from its place
    // The time is read although it is not used, because its record lies between the mark and the
    // fields.
    if (!ReadTime(unit, stamp) || ReadSection(o, Current(o)) != 0) Stop(Text("ReadsBlock", "ERR03"));
    mark = 0;
    // Checks the element count as well: if the block holds more elements than the walk took, the
    // next record is an element and not 654.
    if (ReadValueRecord(unit, mark) != RecordRead::Ok || mark != BlockEndMark) Stop(Text("ReadsBlock", "ERR02"));
}

// ---------------------------------------------------------------------------
// Arrays.

void AllocateVariablesInput(HydrodynamicFileObject& o) {
    const Bounds<2> b2 = BoundsOf(Size2D{o.Size.ILB, o.Size.IUB, o.Size.JLB, o.Size.JUB});
    const Bounds<3> b3 = BoundsOf(o.Size);
    auto stop = [](std::string_view number) { return AllocationStop::Plain(Text("AllocateVariablesInput", number)); };
    // Everything is released first, so a second call starts again with fresh arrays.
    for (auto* a : {&o.WaterLevel, &o.InitialWaterLevel}) a->Deallocate();
    for (auto* a : {&o.WaterFluxX, &o.WaterFluxY, &o.DischargeFlow, &o.InitialWaterFluxX, &o.InitialWaterFluxY,
                    &o.InitialDischargeFlow})
        a->Deallocate();
    for (auto* a : {&o.ComputeFacesU, &o.ComputeFacesV, &o.InitialComputeFacesU, &o.InitialComputeFacesV})
        a->Deallocate();
    // The new map starts at 0. With a version above 1 no element is selected until ReadHeader has
    // filled it.
    o.FileWaterPoints2D.Deallocate();
    // Closed faces carry no water: the fluxes and flows start at 0.
    AllocateOrStop({
        AllocationRow(o.WaterLevel, b2, NullReal, stop("ERR01.")),
        AllocationRow(o.InitialWaterLevel, b2, NullReal, stop("ERR02.")),
        AllocationRow(o.WaterFluxX, b3, 0.0, stop("ERR03.")),
        AllocationRow(o.WaterFluxY, b3, 0.0, stop("ERR04.")),
        AllocationRow(o.DischargeFlow, b3, 0.0, stop("ERR05.")),
        AllocationRow(o.ComputeFacesU, b3, 0, stop("ERR06.")),
        AllocationRow(o.ComputeFacesV, b3, 0, stop("ERR07.")),
        AllocationRow(o.InitialWaterFluxX, b3, 0.0, stop("ERR08.")),
        AllocationRow(o.InitialWaterFluxY, b3, 0.0, stop("ERR09.")),
        AllocationRow(o.InitialDischargeFlow, b3, 0.0, stop("ERR10.")),
        AllocationRow(o.InitialComputeFacesU, b3, 0, stop("ERR11.")),
        AllocationRow(o.InitialComputeFacesV, b3, 0, stop("ERR12.")),
        AllocationRow(o.FileWaterPoints2D, b2, 0, stop("ERR12a")),
    });
}

void AllocateVariablesOutput(HydrodynamicFileObject& o) {
    // Without integration the blocks are written straight from the model's views, and no arrays
    // are needed.
    if (!o.SPACE_INTEGRATION) return;
    const Size3D& s = o.IntegratedSize;
    const Bounds<2> b2 = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
    const Bounds<3> b3 = BoundsOf(s);
    // The float marker is widened, so the double arrays hold the same value as the water level
    // array.
    const double nullReal8 = static_cast<double>(NullReal);
    auto stop = [](std::string_view number) { return AllocationStop::Plain(Text("AllocateVariablesOutput", number)); };
    o.IntegratedWaterLevel.Deallocate();
    for (auto* a : {&o.IntegratedWaterFluxX, &o.IntegratedWaterFluxY, &o.IntegratedDischargeFlow}) a->Deallocate();
    for (auto* a : {&o.IntegratedComputeFacesU, &o.IntegratedComputeFacesV}) a->Deallocate();
    o.IntegratedWaterPoints2D.Deallocate();
    AllocateOrStop({
        AllocationRow(o.IntegrationRowStart, ILine(s), NullInt, stop("ERR07.")),
        AllocationRow(o.IntegrationColumnStart, JLine(s), NullInt, stop("ERR08.")),
        AllocationRow(o.IntegratedBathymetry, b2, NullReal, stop("ERR08a.")),
        AllocationRow(o.IntegratedWaterLevel, b2, NullReal, stop("ERR09.")),
        AllocationRow(o.IntegratedWaterFluxX, b3, nullReal8, stop("ERR10.")),
        AllocationRow(o.IntegratedWaterFluxY, b3, nullReal8, stop("ERR11.")),
        AllocationRow(o.IntegratedDischargeFlow, b3, nullReal8, stop("ERR12.")),
        AllocationRow(o.IntegratedComputeFacesU, b3, 0, stop("ERR13.")),
        AllocationRow(o.IntegratedComputeFacesV, b3, 0, stop("ERR14.")),
        AllocationRow(o.IntegratedWaterPoints2D, b2, 0, stop("ERR15.")),
    });
}

// ---------------------------------------------------------------------------
// The block store.

void StartEncoding(HydrodynamicFileObject& o) {
    // The blocks a run reads after the header: a whole M2 cycle up to the
    // block before the wrap, or the run's span rounded up to whole blocks.
    const double dt = static_cast<double>(o.FileDT);
    double n = 0.0;
    double blocks = 0.0;
    if (o.IN_FILE_TYPE == M2_Tide_type) {
        // With a time step of 3600 s this is trunc(44730 / 3600 + 1) = trunc(13.425) = 13 blocks.
        n = std::trunc(static_cast<double>(M2Period) / dt + 1.0);
        blocks = n;
    } else {
        ModuleTime::DateTime endTime, beginTime;
        int stat = -1;
        ModuleTime::GetComputeTimeLimits(o.ObjTime, &endTime, &beginTime, &stat);
        if (stat != SUCCESS_) Stop(Text("StartEncoding", "ERR01"));
        const double span = ModuleTime::TimeMinusTime(endTime, beginTime);
        // Here n serves only the check below, while blocks sets how many are read. A span of 7200
        // s at 3600 s gives n = 3 and 2 blocks; 9000 s gives n = 3 and 3 blocks.
        n = std::trunc(span / dt + 1.0);
        blocks = std::ceil(span / dt);
    }
    // Written as a negation so that a NaN stops too, as when both span and time step are 0.
    if (!(n >= 1.0)) ReportError(FATAL, INTERNAL, Text("StartEncoding", "ERR02"));

    // One count serves all blocks, because the selection depends on the map and the domain and not
    // on the values.
    const Counts counts = CountSection(o);
    // The current block is read through; the run sees it as the file reader
    // leaves it, untouched until its first advance.
    const Array2D<float> level = o.WaterLevel;
    // ReadsBlock overwrites the current arrays, so they are saved here and put back after the
    // loop.
    const Array3D<double> fluxX = o.WaterFluxX, fluxY = o.WaterFluxY, discharge = o.DischargeFlow;
    const Array3D<int> facesU = o.ComputeFacesU, facesV = o.ComputeFacesV;
    // Emptied first, so that starting again does not append to an earlier store.
    o.StoredBlocks.clear();
    // The header's fields become stored block 1, which shifts every block of the file up by one
    // number.
    o.StoredBlocks.push_back(Gather(o, Initial(o), counts));
    // The store ends with the file: an end right after a block's end mark.
    for (double b = 1.0; b <= blocks; b += 1.0) {
        // Fewer blocks than planned are accepted here. A block that breaks off in the middle is
        // not: ReadsBlock stops on it.
        if (platform::UnitAtEnd(o.InputUnit)) break;
        ReadsBlock(o);
        o.StoredBlocks.push_back(Gather(o, Current(o), counts));
    }
    o.WaterLevel = level;
    o.WaterFluxX = fluxX;
    o.WaterFluxY = fluxY;
    o.DischargeFlow = discharge;
    o.ComputeFacesU = facesU;
    o.ComputeFacesV = facesV;
    // Numbers count from 1 and the initial fields hold number 1, so the first block of the file is
    // number 2.
    o.CurrentStoredBlock = 2;
}

// Loads the stored block that CurrentStoredBlock names and moves the number on. With 2 it takes
// element 1 of the vector and leaves 3. Nothing here wraps the number, so a caller that replays
// the store must set it back before it passes the last block.
void ReadMemoryBlock(HydrodynamicFileObject& o) {
    const int n = o.CurrentStoredBlock;
    // The order of the tests matters: a number below 1 is refused before the conversion to an
    // unsigned type, and the vector is indexed only after the size test.
    if (n < 1 || static_cast<std::size_t>(n) > o.StoredBlocks.size() ||
        !Scatter(o, o.StoredBlocks[static_cast<std::size_t>(n) - 1], Current(o)))
        ReportError(FATAL, INTERNAL, Text("ReadMemoryBlock", "ERR01"));
    ++o.CurrentStoredBlock;
}

}  // namespace ModuleHydrodynamicFile
