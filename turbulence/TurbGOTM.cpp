// ModuleTurbGOTM: construction, the time step over every water column, the
// continuation file, the accessors, the holders and the locks.
#include "turbulence/TurbGOTM.h"

#include "bottom/Bottom.h"
#include "foundation/Allocate.h"
#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/NonFinite.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "surface/Surface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ModuleTurbGOTM {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace BO = ModuleBottom;
namespace ED = ModuleEnterData;
namespace GE = ModuleGeometry;
namespace GOTM = ModuleGOTM;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace MA = ModuleMap;
namespace SU = ModuleSurface;
namespace TM = ModuleTime;
using R = TurbGOTMRecord;

// ---------------------------------------------------------------------------
// Locks: the common texts, two trailing blanks after the both-flags line.

const LockTexts& TurbGOTMLocks() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // the lock functions below, which all pass the same texts.
    static const LockTexts texts = MakeLockTexts(
        {.Module = "ModuleTurbGOTM", .Deassociate = "DeassociateObjTurbGOTM", .WriteUnlockTail = "  "});
    return texts;
}

void Ready(TurbGOTMHandle ObjTurbGOTM, int& ready) { ready = ReadyState(HeaderOf(ObjTurbGOTM)); }
void Write_Lock(TurbGOTMHandle p) { tidra::Write_Lock(HeaderOf(p), TurbGOTMLocks()); }
void Write_Unlock(TurbGOTMHandle p) { tidra::Write_Unlock(HeaderOf(p), TurbGOTMLocks()); }
void Read_Lock(TurbGOTMHandle p) { tidra::Read_Lock(HeaderOf(p), TurbGOTMLocks()); }
void Read_Unlock(TurbGOTMHandle p) { tidra::Read_Unlock(HeaderOf(p), TurbGOTMLocks()); }

void GetTurbGOTMStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                            int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

namespace {

std::string StartText(int number) { return "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. " + ErrText(number) + "."; }
std::string StepText(int number) { return "Subroutine TurbGOTM; Module ModuleTurbGOTM. " + ErrText(number) + "."; }
// Adds no full stop of its own, unlike the helpers around it: the caller's text is used as it
// stands, which is why "ERR18." brings its own point and "ERR NN_1D" has none.
std::string AllocateText(std::string_view what) {
    return "Subroutine AllocateVariables; Module ModuleTurbGOTM. " + std::string(what);
}
// The prefix lacks "Sub. " here; the stop for an absent file puts it in front itself, the other
// read stops go without.
std::string ReadText(int number) { return "Read_Final_Turbulence_File; ModuleTurbGOTM. " + ErrText(number) + "."; }
std::string WriteText(int number) {
    return "Sub. Write_Final_Turbulence_File; ModuleTurbGOTM. " + ErrText(number) + ".";
}

// Turns a failed status of the construction into a stop that carries the number of the call. It
// does not return on failure, so the lines after each Check may rely on the call before it having
// succeeded.
void Check(int stat, int number) {
    if (stat != SUCCESS_) Stop(StartText(number));
}

// The stops of the construction, one per call, in the order of the calls.
enum StartCall {
    // Only this value is written out and the rest count up from it, to 21 for CloseParameters. The
    // number goes into the text of the stop, so a name inserted in the middle changes the message
    // of every later one.
    CreateRecord = 1,
    AssociateClock,
    ClockTime,
    ClockStep,
    JoinBathymetry,
    JoinHorizontalMap,
    JoinHorizontalGrid,
    JoinGeometry,
    JoinMap,
    GeometrySize,
    JoinSurface,
    JoinBottom,
    BottomRugosity,
    SurfaceRugosity,
    KeyParameters,
    KeyInitial,
    KeyFinal,
    OpenParameters,
    ReadParameters,
    Allocate,
    CloseParameters,
};

// The stops of the step after the clock: the takes, then the releases.
enum StepCall {
    // Starts at 2 because the clock's own stop in TurbGOTM is written out as ERR01.
    TakeOpenPoints = 2,
    TakeBoundaryPoints,
    TakeKFloor,
    TakeThickness,
    TakeWaterColumn,
    TakeBottomShear,
    TakeWindShear,
    GiveOpenPoints,
    GiveBoundaryPoints,
    GiveKFloor,
    GiveThickness,
    GiveWaterColumn,
    GiveBottomShear,
    GiveWindShear,
    MakeZeroWind,
    // The land points stand after the zero wind instead of beside the other takes and releases, so
    // the numbers 2 to 16 do not depend on them: a failed take gives 17, a failed release 18.
    TakeLandPoints,
    GiveLandPoints,
};

// A view lent by a module whose record is not visible here (bottom,
// surface): given back through its release at the end of the scope, the
// release's own failure stopping with the text; while a stop unwinds, given
// back without a check.
class HeldView {
public:
    using Release = std::function<void(View2D&, int*)>;
    HeldView(Release release, int failure) : release_(std::move(release)), failure_(failure) {}
    // Destructors are noexcept unless told otherwise. GiveBack can stop here by throwing, and
    // without noexcept(false) that would end the program at once instead of passing on the stop.
    ~HeldView() noexcept(false) {
        if (!held_) return;
        // A stop is already on its way up, and a second exception leaving this destructor would
        // terminate the program. The view is still handed back, but its status and anything thrown
        // are dropped so that the first stop is the one reported.
        if (Unwinding()) {
            held_ = false;
            try {
                int stat = 0;
                release_(view_, &stat);
            } catch (...) {
            }
            return;
        }
        GiveBack();
    }
    // A copy would carry the same held view and release it a second time.
    HeldView(const HeldView&) = delete;
    HeldView& operator=(const HeldView&) = delete;
    // The view was lent: from now on it is given back.
    void Hold() { held_ = true; }
    // May be called more than once: after the first call the flag is down and the destructor finds
    // nothing to do. The flag is lowered before the release, so a failing release that stops here
    // is not tried again while the stop unwinds.
    void GiveBack() {
        if (!held_) return;
        held_ = false;
        int stat = -1;
        release_(view_, &stat);
        if (stat != SUCCESS_) Stop(StepText(failure_));
    }
    // Gives a reference that can be written, so the lender fills the view in place. Getting it
    // does not mark it as held; the caller calls Hold once the lender has reported success.
    View2D& Get() { return view_; }

private:
    Release release_;
    int failure_;
    View2D view_{};
    // False until Hold, so a view whose take failed, or that was never lent, is not released.
    bool held_ = false;
};

// A column array read by the closure from index 0 (the arrays start at 0).
GOTM::ConstColumn FromZero(const Array1D<double>& a) {
    // Pointer and length both assume a lower bound of 0: with an upper bound of 11 the column
    // spans 12 values, index 0 to 11. An array with another lower bound would give a wrong length.
    return GOTM::ConstColumn(&a(0), static_cast<std::size_t>(a.UBound() + 1));
}

// Gives up the holds of a construction that stops; the record is freed.
void DiscardQuietly(TurbGOTMHandle& p) noexcept {
    if (!p) return;
    ReleaseQuietly(p->ObjTime, [](TM::ComputeTimeHandle& h, int* s) { TM::KillComputeTime(h, s); });
    ReleaseQuietly(p->ObjBathymetry, [](BAT::BathymetryHandle& h, int* s) { BAT::DeassociateObjBathymetry(h, s); });
    ReleaseQuietly(p->ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(p->ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    ReleaseQuietly(p->ObjGeometry, [](GE::GeometryHandle& h, int* s) { GE::KillGeometry(h, s); });
    ReleaseQuietly(p->ObjMap, [](MA::MapHandle& h, int* s) { MA::KillMap(h, s); });
    // This function is noexcept, so an exception that got out would terminate the program. Caught
    // here, it still lets the record be deleted and the handle cleared below.
    try {
        int stat = 0;
        if (p->ObjSurface) SU::KillSurface(p->ObjSurface, &stat);
        if (p->ObjBottom) BO::KillBottom(p->ObjBottom, &stat);
    } catch (...) {
    }
    delete p;
    p = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void StartTurbGOTM(TurbGOTMHandle& ObjTurbGOTM, TurbGOTMHandle& TurbGOTMID, TM::ComputeTimeHandle ObjTime,
                   BAT::BathymetryHandle ObjBathymetry, MA::MapHandle ObjMap, HM::HorizontalMapHandle ObjHorizontalMap,
                   HG::HorizontalGridHandle ObjHorizontalGrid, GE::GeometryHandle ObjGeometry,
                   SU::SurfaceHandle ObjSurface, BO::BottomHandle ObjBottom, bool Continuous, int* STAT) {
    // A handle that is already set means the record exists: the caller only joins it as a further
    // holder, and all the other arguments, Continuous included, are ignored.
    if (ObjTurbGOTM) {
        TurbGOTMHandle existing = ObjTurbGOTM;
        AssociateAppHolder(existing, TurbGOTMID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    TurbGOTMHandle p = nullptr;
    AllocateOrStop(1, sizeof(R), AllocationStop::Plain(StartText(CreateRecord)), [&] { p = new R(); });
    // From here to the Release near the end, any stop frees the half-built record. Both caller
    // handles are cleared as well, since they are set early and would otherwise point at deleted
    // memory.
    ScopeExit discard([&] {
        DiscardQuietly(p);
        ObjTurbGOTM = nullptr;
        TurbGOTMID = nullptr;
    });
    p->Header.Users = 0;
    // Locked before the handles are given out below, so the record is never reachable unlocked
    // while it is half built. The lock is lifted only after the parameter file is closed.
    Write_Lock(p);
    ObjTurbGOTM = p;
    TurbGOTMID = p;
    ++p->Header.Users;

    // The clock comes first because the horizontal map and the geometry are given CurrentTime when
    // they are joined.
    int stat = -1;
    TM::AssociateComputeTime(ObjTime, p->ObjTime, &stat);
    Check(stat, AssociateClock);
    TM::GetComputeCurrentTime(p->ObjTime, p->CurrentTime, &stat);
    Check(stat, ClockTime);
    TM::GetComputeTimeStep(p->ObjTime, p->DT, &stat);
    Check(stat, ClockStep);

    // The order of the joins matters: each module is given the handles that the record gained from
    // the earlier ones. The geometry needs bathymetry, grid and horizontal map, the map also needs
    // the geometry, and surface and bottom need the map.
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    BAT::STARTBATIM(bathymetry, p->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, JoinBathymetry);
    HM::HorizontalMapHandle horizontalMap = ObjHorizontalMap;
    HM::ConstructHorizontalMap(horizontalMap, p->ObjHorizontalMap, p->ObjBathymetry, p->CurrentTime, &stat);
    Check(stat, JoinHorizontalMap);
    HG::HorizontalGridHandle horizontalGrid = ObjHorizontalGrid;
    HG::ConstructHorizontalGrid(horizontalGrid, p->ObjHorizontalGrid, p->ObjBathymetry, &stat);
    Check(stat, JoinHorizontalGrid);
    GE::GeometryHandle geometry = ObjGeometry;
    GE::ConstructGeometry(geometry, p->ObjGeometry, p->ObjBathymetry, p->ObjHorizontalGrid, p->ObjHorizontalMap,
                          p->CurrentTime, std::nullopt, &stat);
    Check(stat, JoinGeometry);
    MA::MapHandle map = ObjMap;
    MA::ConstructMap(map, p->ObjMap, p->ObjGeometry, p->ObjBathymetry, p->ObjHorizontalGrid, p->ObjHorizontalMap,
                     p->ObjTime, &stat);
    Check(stat, JoinMap);
    Size3D& s = p->Size;
    Size3D& w = p->WorkSize;
    // Both sets of bounds are kept: Size dimensions the fields and the production terms, while
    // WorkSize limits the columns that are stepped and the boundary cells that are filled.
    GE::GetGeometrySize(p->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB,
                        &w.JUB, &w.KLB, &w.KUB, &stat);
    Check(stat, GeometrySize);

    SU::SurfaceHandle surface = ObjSurface;
    SU::StartSurface(surface, p->ObjSurface, p->ObjTime, p->ObjBathymetry, p->ObjHorizontalGrid, p->ObjHorizontalMap,
                     p->ObjMap, p->ObjGeometry, &stat);
    Check(stat, JoinSurface);
    BO::BottomHandle bottom = ObjBottom;
    BO::Construct_Bottom(bottom, p->ObjBottom, p->ObjMap, p->ObjBathymetry, p->ObjHorizontalGrid, p->ObjGeometry,
                         p->ObjTime, p->ObjHorizontalMap, &stat);
    Check(stat, JoinBottom);

    // Both rugosities are taken once here and stored; StepColumn hands the stored values to the
    // closure at every step and does not ask the modules again.
    BO::GetBottomRugosity(p->ObjBottom, p->BottomRugosity, &stat);
    Check(stat, BottomRugosity);
    SU::GetSurfaceRugosity(p->ObjSurface, p->SurfaceRugosity, &stat);
    Check(stat, SurfaceRugosity);

    ED::ReadFileName("TURB_GOTM", p->ParameterFile, 128, "Turbulence_eq Data Properties.", nullptr, std::nullopt,
                     &stat);
    Check(stat, KeyParameters);
    // Only a continued run asks for the initial file, so a first run may leave TURB_INI out of the
    // list.
    if (Continuous) {
        ED::ReadFileName("TURB_INI", p->InitialFile, 128, "Turbulence initial values in HDF format.", nullptr,
                         std::nullopt, &stat);
        // A first run has no father: the stop names the switch that asks for one.
        if (stat == KEYWORD_NOT_FOUND_ERR_)
            platform::NoteSubject({.Keyword = "CONTINUOUS",
                                   .Why = "a continued run starts the turbulence from the final state of the run "
                                          "before it, which the key TURB_INI of the file-name list names; this list "
                                          "holds no TURB_INI"});
        // The note above only adds an explanation for a missing key; this check is what stops, for
        // that failure and for any other.
        Check(stat, KeyInitial);
    }
    // Needed by first and continued runs alike, since KillTurbGOTM writes the final state in both
    // cases.
    ED::ReadFileName("TURB_FIN", p->FinalFile, 128, "Turbulence final values in HDF format.", nullptr, std::nullopt,
                     &stat);
    Check(stat, KeyFinal);
    // Done here, before any step, because the file itself is not written until the record is
    // killed at the end of the run.
    CheckFinalFile(Trim(p->FinalFile));

    // The parameter file must open as a keyword file; the closure then reads
    // it as its namelist file.
    ED::EnterDataHandle enterData = nullptr;
    // Covers a stop between opening the parameter file and the checked close below. Its own status
    // and exceptions are ignored so that they do not replace the stop under way. Declared after
    // the discard guard, it runs before it.
    ScopeExit dropEnterData([&] {
        if (!enterData) return;
        int ignored = 0;
        try {
            ED::KillEnterData(enterData, &ignored);
        } catch (...) {
        }
    });
    const std::string parameterFile = Trim(p->ParameterFile);
    ED::ConstructEnterData(parameterFile, enterData, nullptr, 1, &stat);
    Check(stat, OpenParameters);
    // Must come before AllocateVariables, which reads the starting values of the fields from these
    // parameters.
    GOTM::init_turbulence_parameters(p->OBJGOTMParameters, 1, parameterFile, &stat);
    Check(stat, ReadParameters);

    AllocateVariables(*p, &stat);
    Check(stat, Allocate);

    // Follows the allocation because the records are read straight into the existing fields,
    // replacing the minimum values and zeros set there, and their expected length comes from the
    // size of those fields.
    if (Continuous) Read_Final_Turbulence_File(*p);

    // The guard is let go first, so a failure of the checked close is not followed by a second
    // close of the same object.
    dropEnterData.Release();
    ED::KillEnterData(enterData, &stat);
    Check(stat, CloseParameters);
    Write_Unlock(p);
    // Let go only after the unlock: until then a stop still discards the record and clears the
    // caller's handles.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// Makes two kinds of storage: the single-precision 3D fields that persist from step to step, and
// one set of double-precision column arrays with its own closure for each thread, so that threads
// never share scratch space.
void AllocateVariables(R& t, int* STAT) {
    const GOTM::GOTMParameters& parameters = *t.OBJGOTMParameters;
    // The fields take the bounds of Size, not WorkSize, because the steps use interface
    // WorkSize.KUB + 1, one above the top layer. Size.KUB must therefore reach at least that far.
    const Bounds<3> b3 = BoundsOf(t.Size);
    const Bounds<1> b1{{t.Size.KLB}, {t.Size.KUB}};
    const AllocationStop field = AllocationStop::Plain(AllocateText("ERR18."));
    // Builds the request for one column array, filled with the null value, and puts the array's
    // name in the stop text, so a failure tells which of the five could not be made.
    auto column = [&](Array1D<double>& a, const char* name) {
        return AllocationRow(a, b1, static_cast<double>(NullReal), AllocationStop::Plain(AllocateText(std::string("ERR ") + name)));
    };
    // TKE, L and eps start at the closure's minimum values, and num and nuh at 0. The first step
    // of a new run therefore computes production terms of zero, whatever finite NN and SS it is
    // given.
    AllocateOrStop({
        AllocationRow(t.TKE, b3, static_cast<float>(parameters.K_MIN), field),
        AllocationRow(t.L, b3, static_cast<float>(parameters.L_MIN), field),
        AllocationRow(t.eps, b3, static_cast<float>(parameters.EPS_MIN), field),
        AllocationRow(t.num, b3, 0.0f, field),
        AllocationRow(t.nuh, b3, 0.0f, field),
        AllocationRow(t.P, b3, NullReal, field),
        AllocationRow(t.B, b3, NullReal, field),
        AllocationRow(t.MixingLength1, b3, NullReal, field),
        AllocationRow(t.MixingLength2, b3, NullReal, field),
    });
    // At least one set is made even if the thread count is reported as 0, because StepColumns
    // always steps its first column on the front set.
    const std::size_t threads = static_cast<std::size_t>(std::max(ThreadCount(), 1));
    AllocateOrStop(threads, sizeof(ColumnArrays), AllocationStop::Plain(AllocateText("ERR OBJGOTM")),
                   [&] {
                       // Both vectors have the same length, since the index of a taken flag is
                       // also the index of its set. The flags are replaced by a new vector because
                       // atomics can be neither copied nor moved, which a resize would require;
                       // they start as false.
                       t.Columns.resize(threads);
                       t.ColumnsTaken = std::vector<std::atomic<bool>>(threads);
                   });
    for (ColumnArrays& c : t.Columns) {
        AllocateOrStop({
            column(c.NN_1D, "NN_1D"),
            column(c.SS_1D, "SS_1D"),
            column(c.P_1D, "P_1D"),
            column(c.B_1D, "B_1D"),
            column(c.h, "h"),
        });
        AllocateOrStop(1, sizeof(GOTM::GOTMClosure), AllocationStop::Plain(AllocateText("ERR OBJGOTM")),
                       [&] { c.OBJGOTM = std::make_unique<GOTM::GOTMClosure>(); });
        // One closure, copied for each thread: its allocation is told once.
        if (&c == &t.Columns.front())
            GOTM::InitTurbulence(*c.OBJGOTM, parameters, t.Size.KLB, t.Size.KUB);
        else
            GOTM::InitTurbulenceCopy(*c.OBJGOTM, parameters, t.Size.KLB, t.Size.KUB);
        // The closures share the one parameter set owned by the record and hold only its address.
        // Replacing that set after this point would leave every closure pointing at the old one.
        c.OBJGOTM->Parameters = &parameters;
    }
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Time step.

void ComputeProductionTerms(R& t) {
    const float alpha = static_cast<float>(t.OBJGOTMParameters->ALPHA);
    const Size3D& s = t.Size;
    // Covers the whole of Size with no test for land or open points, so the NN and SS given by the
    // caller must span those bounds. Each cell depends only on itself, so the rows can run in any
    // order.
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        const auto NN = t.NN.Row(j, k), SS = t.SS.Row(j, k);
        const auto num = std::as_const(t.num).Row(j, k), nuh = std::as_const(t.nuh).Row(j, k);
        const auto P = t.P.Row(j, k), B = t.B.Row(j, k);
        for (int i = s.ILB; i <= s.IUB; ++i) {
            const float nn = NN[i];
            P[i] = (alpha * nn + SS[i]) * num[i];
            B[i] = -(nn * nuh[i]);
        }
    });
}

namespace {

// The fields lent to one step by the other modules.
struct StepInputs {
    // The members are references, so this bundle is valid only while the lent views of TurbGOTM
    // are held.
    const MA::MapView& OpenPoints3D;
    const MA::MapView& LandPoints3D;
    const GE::View2DInt& KFloor;
    const GE::View3DReal4& Thickness;
    const GE::View2DReal4& WaterColumn;
    const View2D& BottomShear;
    const View2D& WindShear;
};

// The bottom friction velocity handed to the closure at column (i, j),
// whose bottom layer is k: the bottom's shear velocity. The bottom computes
// it at the end of each hydrodynamic step, after this step in the model's
// order, so at a run's first step its field still holds the null value
// (never a shear velocity, which is not negative). There the closure takes
// the shear velocity that the bottom's formula gives for this step's
// velocities and drag, the value a run that went on through this instant
// hands it: a run that continues another starts from the same forcing, and
// a run from rest gets 0.
double BottomFrictionVelocity(const R& t, const StepInputs& in, int i, int j, int k) {
    const float computed = in.BottomShear(i, j);
    // Zero counts as computed. The null value fails the test, and so does a value that is not a
    // number, so both go on to the formula below.
    if (computed >= 0.0f) return static_cast<double>(computed);
    // Uses the caller's velocities and Chezy, which the record holds only during the step. A
    // squared speed of 0.04 with a Chezy of 0.0025 gives the root of 0.0001, a velocity of 0.01.
    const float s = BO::BottomSpeedSquared(t.VelocityU, t.VelocityV, in.LandPoints3D, i, j, k);
    return static_cast<double>(std::sqrt(s * t.Chezy(i, j)));
}

// One column (i, j) through the closure: its interfaces kb to KUB+1 copied
// into the column arrays, advanced, and copied back. Touches only the
// column arrays given and the column (i, j) of the fields.
void StepColumn(R& t, ColumnArrays& c, const StepInputs& in, int i, int j) {
    const int KUB = t.WorkSize.KUB;
    const int kb = in.KFloor(i, j);
    // Number of layers from the bottom layer to the surface. With KUB 10 and kb 3 there are 8
    // layers, and the 9 interfaces m = 0 to 8 stand for k = 3 to 11.
    const int nlev = KUB - kb + 1;
    const double depth = in.WaterColumn(i, j);
    const double u_taus = in.WindShear(i, j);
    const double u_taub = BottomFrictionVelocity(t, in, i, j, kb);

    Array1DView<double> tke, L, eps, num, nuh;
    // The five state columns are the closure's own; these views are filled here and read again
    // after the advance. The other columns belong to the set given to this function.
    GOTM::GetColumnVariables(*c.OBJGOTM, tke, L, eps, num, nuh);
    for (int m = 0; m <= nlev; ++m) {
        const int k = kb + m;
        c.NN_1D(m) = t.NN(i, j, k);
        c.SS_1D(m) = t.SS(i, j, k);
        c.P_1D(m) = t.P(i, j, k);
        c.B_1D(m) = t.B(i, j, k);
        tke(m) = t.TKE(i, j, k);
        L(m) = t.L(i, j, k);
        eps(m) = t.eps(i, j, k);
        num(m) = t.num(i, j, k);
        nuh(m) = t.nuh(i, j, k);
    }
    // Layer m lies between interfaces m - 1 and m, hence the shift by one: h(1) is the thickness
    // of layer kb and h(nlev) that of KUB. h(0) is not a layer and is not set.
    for (int m = 1; m <= nlev; ++m) c.h(m) = in.Thickness(i, j, kb + m - 1);

    GOTM::SetColumnVariables(*c.OBJGOTM, tke, L, eps, num, nuh);
    // DT is the time step read at construction; unlike the current time, it is not refreshed at
    // each step.
    GOTM::DoTurbulenceColumn(*c.OBJGOTM, nlev, static_cast<double>(t.DT), depth, u_taus, u_taub,
                             static_cast<double>(t.SurfaceRugosity), static_cast<double>(t.BottomRugosity),
                             FromZero(c.h), FromZero(c.NN_1D), FromZero(c.SS_1D), FromZero(c.P_1D), FromZero(c.B_1D));

    // Only the five state variables go back, narrowed to single precision. P and B keep the values
    // computed at the start of the step, and those are what GetTurbGOTM_Variables hands out.
    for (int m = 0; m <= nlev; ++m) {
        const int k = kb + m;
        t.TKE(i, j, k) = static_cast<float>(tke(m));
        t.L(i, j, k) = static_cast<float>(L(m));
        t.eps(i, j, k) = static_cast<float>(eps(m));
        t.num(i, j, k) = static_cast<float>(num(m));
        t.nuh(i, j, k) = static_cast<float>(nuh(m));
    }
}

// Every open inner column through the closure. The first runs alone, so that
// a stop of the closure's settings comes from it as in one plain loop; the
// rest run in blocks of rows, each block on a set of column arrays of its own.
void StepColumns(R& t, const StepInputs& in) {
    const Size3D& w = t.WorkSize;
    // The outermost rows and columns of WorkSize are left out: with ILB 1 and IUB 20, i runs from
    // 2 to 19. Open-boundary cells on that rim are filled later by OpenBoundaryColumns.
    const int iFirst = w.ILB + 1, iLast = w.IUB - 1, jLast = w.JUB - 1;
    // Tested at the top layer alone, which decides for the whole column.
    const auto open = [&](int i, int j) { return in.OpenPoints3D(i, j, w.KUB) == 1; };
    // Declared outside the search because the position found is needed afterwards: it tells the
    // blocks which column has already been done.
    int i0 = iFirst, j0 = w.JLB + 1;
    for (; j0 <= jLast; ++j0) {
        // The empty body is intended: the loop only moves i0 to the first open column of the row,
        // and leaves it at iLast + 1 when the row has none.
        for (i0 = iFirst; i0 <= iLast && !open(i0, j0); ++i0) {
        }
        if (i0 <= iLast) break;
    }
    // No open column at all, so there is nothing to step.
    if (j0 > jLast) return;
    // Uses the front set without taking its flag, which works because no block is running yet.
    StepColumn(t, t.Columns.front(), in, i0, j0);

    // A block takes a free set of arrays and gives it back when it ends, a
    // stop included. Blocks run at once on no more than the threads, so with
    // no more threads than sets a block always finds one; more threads (the
    // count raised after the construction) step the columns on one.
    const auto rows = [&](int first, int last) {
        const TakenFlag set(t.ColumnsTaken.data(), static_cast<int>(t.ColumnsTaken.size()), true);
        ColumnArrays& c = t.Columns[static_cast<std::size_t>(set.Index())];
        // Row j0 resumes just after the column already done; the others start at iFirst. If the
        // first open column was i 5 in row 3, row 3 goes on from 6 and row 4 starts at iFirst.
        // Starting at i0 again would advance that column twice in one step.
        for (int j = first; j <= last; ++j)
            for (int i = j == j0 ? i0 + 1 : iFirst; i <= iLast; ++i)
                if (open(i, j)) StepColumn(t, c, in, i, j);
    };
    if (static_cast<std::size_t>(ThreadCount()) <= t.Columns.size())
        ParallelBlocks(j0, jLast, rows);
    else
        rows(j0, jLast);
}

// num and nuh of an open-boundary column (ib, jb) from its inner neighbour,
// from the boundary cell's bottom interface to the surface.
void CopyFromInner(R& t, const GE::View2DInt& kfloor, int ib, int jb, int ii, int ji) {
    // Goes one past KUB to include the surface interface. The start is the floor of the boundary
    // cell, not that of its neighbour. TKE, L and eps are not copied, so only the two coefficients
    // follow the inner column.
    for (int k = kfloor(ib, jb); k <= t.WorkSize.KUB + 1; ++k) {
        t.num(ib, jb, k) = t.num(ii, ji, k);
        t.nuh(ib, jb, k) = t.nuh(ii, ji, k);
    }
}

void OpenBoundaryColumns(R& t, const HM::MapView& boundary, const GE::View2DInt& kfloor) {
    const Size3D& w = t.WorkSize;
    // The order of the four passes matters at the corners. Cell (IUB, JUB) is first copied from
    // (IUB - 1, JUB), which this step has not filled yet, and then overwritten in the third pass
    // from (IUB, JUB - 1), which the first pass has already filled if it is a boundary cell.
    for (int j = w.JLB; j <= w.JUB; ++j)
        if (boundary(w.IUB, j) == 1) CopyFromInner(t, kfloor, w.IUB, j, w.IUB - 1, j);
    for (int j = w.JLB; j <= w.JUB; ++j)
        if (boundary(w.ILB, j) == 1) CopyFromInner(t, kfloor, w.ILB, j, w.ILB + 1, j);
    for (int i = w.ILB; i <= w.IUB; ++i)
        if (boundary(i, w.JUB) == 1) CopyFromInner(t, kfloor, i, w.JUB, i, w.JUB - 1);
    for (int i = w.ILB; i <= w.IUB; ++i)
        if (boundary(i, w.JLB) == 1) CopyFromInner(t, kfloor, i, w.JLB, i, w.JLB + 1);
}

}  // namespace

void TurbGOTM(TurbGOTMHandle ObjTurbGOTM, const View3D& VelocityU, const View3D& VelocityV, const View3D& Density,
              const View2D& Chezy, float ReferenceDensity, const View3D& NN, const View3D& SS, int* STAT) {
    // When the gate refuses, the step returns before the lock is taken or any field is changed.
    if (!Enter(Gate::Modify, HeaderOf(ObjTurbGOTM), STAT)) return;
    R& t = *ObjTurbGOTM;
    // Held for the whole step and given back on a stop too; on the normal path it is released by
    // hand just before the status is set.
    ScopedWriteLock lock(t.Header, TurbGOTMLocks());
    int stat = -1;
    TM::GetComputeCurrentTime(t.ObjTime, t.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("TurbGOTM; ModuleTurbGOTM. ERR01.");

    // The caller's arrays are only borrowed: the record keeps views of them so that the functions
    // below can reach them through t.
    t.VelocityU = VelocityU;
    t.VelocityV = VelocityV;
    t.Density = Density;
    t.Chezy = Chezy;
    t.ReferenceDensity = ReferenceDensity;
    t.NN = NN;
    t.SS = SS;
    // Runs if a stop leaves the step early, so that the record does not keep views of arrays the
    // caller may free afterwards.
    ScopeExit dropCallerViews([&t] {
        t.VelocityU.Clear();
        t.VelocityV.Clear();
        t.Density.Clear();
        t.Chezy.Clear();
        t.NN.Clear();
        t.SS.Clear();
    });

    R* p = &t;
    // The releases are set up first and the takes follow below. Each release stops with a number
    // of its own, so the message tells which view could not be given back.
    LentView<MA::MapView> openPoints(HeaderOf(t.ObjMap), [p](MA::MapView& v) {
        int s = -1;
        MA::UngetMap3D(p->ObjMap, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveOpenPoints));
    });
    LentView<MA::MapView> landPoints(HeaderOf(t.ObjMap), [p](MA::MapView& v) {
        int s = -1;
        MA::UngetMap3D(p->ObjMap, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveLandPoints));
    });
    LentView<HM::MapView> boundaryPoints(HeaderOf(t.ObjHorizontalMap), [p](HM::MapView& v) {
        int s = -1;
        HM::UngetHorizontalMap(p->ObjHorizontalMap, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveBoundaryPoints));
    });
    LentView<GE::View2DInt> kfloor(HeaderOf(t.ObjGeometry), [p](GE::View2DInt& v) {
        int s = -1;
        GE::UngetGeometry2Dinteger(p->ObjGeometry, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveKFloor));
    });
    LentView<GE::View3DReal4> thickness(HeaderOf(t.ObjGeometry), [p](GE::View3DReal4& v) {
        int s = -1;
        GE::UngetGeometry3Dreal4(p->ObjGeometry, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveThickness));
    });
    LentView<GE::View2DReal4> waterColumn(HeaderOf(t.ObjGeometry), [p](GE::View2DReal4& v) {
        int s = -1;
        GE::UngetGeometry2Dreal4(p->ObjGeometry, v, &s);
        if (s != SUCCESS_) Stop(StepText(GiveWaterColumn));
    });
    HeldView bottomShear([p](View2D& v, int* s) { BO::UngetBottom2D(p->ObjBottom, v, s); }, GiveBottomShear);
    HeldView windShear([p](View2D& v, int* s) { SU::UngetSurface2D(p->ObjSurface, v, s); }, GiveWindShear);

    // Shared by all the takes: a failed one stops with its own number, and the guards already
    // filled return their views as the stop unwinds.
    auto taken = [](int s, int failure) {
        if (s != SUCCESS_) Stop(StepText(failure));
    };
    openPoints.Take([p, &taken](MA::MapView& v) {
        int s = -1;
        MA::GetOpenPoints3D(p->ObjMap, v, &s);
        taken(s, TakeOpenPoints);
    });
    landPoints.Take([p, &taken](MA::MapView& v) {
        int s = -1;
        MA::GetLandPoints3D(p->ObjMap, v, &s);
        taken(s, TakeLandPoints);
    });
    boundaryPoints.Take([p, &taken](HM::MapView& v) {
        int s = -1;
        HM::GetBoundaryPoints2D(p->ObjHorizontalMap, v, &s);
        taken(s, TakeBoundaryPoints);
    });
    kfloor.Take([p, &taken](GE::View2DInt& v) {
        int s = -1;
        // Only the floor is asked for; the null pointers stand for results that this step does not
        // need. The thickness and water column calls below do the same.
        GE::GetGeometryKFloor(p->ObjGeometry, &v, nullptr, nullptr, nullptr, &s);
        taken(s, TakeKFloor);
    });
    thickness.Take([p, &taken](GE::View3DReal4& v) {
        int s = -1;
        GE::GetGeometryDistances(p->ObjGeometry, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr, &s);
        taken(s, TakeThickness);
    });
    waterColumn.Take([p, &taken](GE::View2DReal4& v) {
        int s = -1;
        GE::GetGeometryWaterColumn(p->ObjGeometry, &v, nullptr, nullptr, nullptr, &s);
        taken(s, TakeWaterColumn);
    });
    stat = -1;
    BO::GetBottomShearVelocity(t.ObjBottom, bottomShear.Get(), &stat);
    taken(stat, TakeBottomShear);
    // Marked as held only after the status has been checked, so a failed take is not followed by a
    // release.
    bottomShear.Hold();

    // Without a wind shear velocity in the surface module, a zero field of
    // the step's own.
    Array2D<float> zeroWind;
    // Declared at function level, like the array behind it, because wind may point to it and
    // StepInputs refers to it until the columns are done.
    View2D zeroView;
    const View2D* wind = &windShear.Get();
    bool exists = false;
    stat = -1;
    SU::GetWindShearVelocity(t.ObjSurface, windShear.Get(), t.CurrentTime, ReferenceDensity, exists, &stat);
    // The status counts only when a wind shear velocity exists. Otherwise it is ignored and the
    // view is not marked as held, so the GiveBack at the end does nothing for it.
    if (exists) {
        if (stat != SUCCESS_) Stop(StepText(TakeWindShear));
        windShear.Hold();
    } else {
        const Size3D& w = t.WorkSize;
        // The bounds of WorkSize are enough, since StepColumn reads the wind only at inner
        // columns.
        AllocateOrStop(zeroWind, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, 0.0f,
                       AllocationStop::Plain(StepText(MakeZeroWind)));
        zeroView = zeroWind;
        wind = &zeroView;
    }

    // Has to run before the columns: it needs the num and nuh of the previous step, which
    // StepColumns overwrites, and StepColumn copies the resulting P and B into the closure.
    ComputeProductionTerms(t);

    const StepInputs in{*openPoints, *landPoints, *kfloor, *thickness, *waterColumn, bottomShear.Get(), *wind};
    StepColumns(t, in);

    // Runs after the columns, so that the boundary cells receive the values just computed for
    // their inner neighbours.
    OpenBoundaryColumns(t, *boundaryPoints, *kfloor);

    // On the normal path the guard is let go and the same views are cleared by hand, before the
    // other modules get theirs back.
    dropCallerViews.Release();
    t.VelocityU.Clear();
    t.VelocityV.Clear();
    t.Density.Clear();
    t.Chezy.Clear();
    t.NN.Clear();
    t.SS.Clear();
    // Given back explicitly here, while the write lock is still held, rather than left to the
    // destructors. A failed release thus stops the step before it can report success.
    openPoints.GiveBack();
    landPoints.GiveBack();
    boundaryPoints.GiveBack();
    kfloor.GiveBack();
    thickness.GiveBack();
    waterColumn.GiveBack();
    bottomShear.GiveBack();
    windShear.GiveBack();
    zeroWind.Deallocate();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Continuation file.

namespace {

// Closes the unit when a stop leaves it open (a final file cut short is removed).
class UnitGuard {
public:
    explicit UnitGuard(int unit) : unit_(unit) {}
    // Acts only if still armed and the unit is still connected, so a stop raised after Disarm, or
    // once the unit is closed, leaves the file alone.
    ~UnitGuard() {
        if (armed_ && platform::IsUnitConnected(unit_)) platform::AbandonUnit(unit_);
    }
    UnitGuard(const UnitGuard&) = delete;
    UnitGuard& operator=(const UnitGuard&) = delete;
    // Called once the file has been completely written or read, just before the unit is given up
    // in the normal way.
    void Disarm() { armed_ = false; }

private:
    int unit_;
    bool armed_ = true;
};

// The fields of records 2 to 6, in the order of the file.
std::array<Array3D<float>*, 5> StateFields(R& t) { return {&t.num, &t.nuh, &t.TKE, &t.L, &t.eps}; }

}  // namespace

// Writes the current time as the first record and then the five state fields. KillTurbGOTM calls
// it before the modules are released, since it asks the clock for the time.
void Write_Final_Turbulence_File(R& t) {
    int unit = 0;
    int stat = -1;
    // Called with 1 to obtain a unit number and with 0, further down, to give it up again.
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop(WriteText(1));
    // Written beside the final file there before, which it replaces once whole.
    const std::string file = Trim(t.FinalFile);
    if (!platform::OpenUnit(unit, file, platform::FileStatus::ReplaceWhole, platform::FileAction::Write, false,
                            platform::FileForm::Unformatted))
        StopFinalFile(file);
    UnitGuard guard(unit);

    stat = -1;
    TM::GetComputeCurrentTime(t.ObjTime, t.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop(WriteText(2));
    // Six single-precision numbers from year to second, 24 bytes in the record. The reader
    // declares the same array, and the two must stay alike.
    float date[6];
    TM::ExtractDate(t.CurrentTime, &date[0], &date[1], &date[2], &date[3], &date[4], &date[5]);

    if (!WriteRecord(unit, date, sizeof date)) StopFinalFile(file);
    // Each field is written whole, border cells included, as one record: 12 x 10 x 8 values make
    // 960 values and 3840 bytes. A run that continues from the file must therefore have the same
    // Size, not just the same WorkSize.
    for (const Array3D<float>* field : StateFields(t))
        if (!WriteRecord(unit, field->Data(), field->Size() * sizeof(float))) StopFinalFile(file);

    // Every byte on the disk before the file takes the old one's place.
    if (!platform::FlushUnit(unit)) StopFinalFile(file);
    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) StopFinalFile(file);
}

void Read_Final_Turbulence_File(R& t) {
    const std::string name = Trim(t.InitialFile);
    // The empty name is tested first, so the file system is asked only about a real name.
    if (name.empty() || !platform::FileExists(name)) Stop("Sub. " + ReadText(1));
    int unit = 0;
    int stat = -1;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop(ReadText(2));
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read, false,
                            platform::FileForm::Unformatted))
        Stop(ReadText(2));
    UnitGuard guard(unit);

    float date[6] = {};
    if (ReadRecord(unit, date, sizeof date) != RecordRead::Ok) Stop(ReadText(3));
    TM::DateTime written, begin;
    TM::SetDate(written, date[0], date[1], date[2], date[3], date[4], date[5]);
    stat = -1;
    // Only the start of the run is wanted, so the other limit is passed as null.
    TM::GetComputeTimeLimits(t.ObjTime, nullptr, &begin, &stat);
    if (stat != SUCCESS_) Stop(ReadText(4));
    // The match must be exact: a final state written one second before or after this run's start
    // is refused.
    if (!(TM::TimeMinusTime(written, begin) == 0.0)) {  // a value that is not a number differs too
        WriteLine("The end time of the previous run is different from the start time of this run");
        Stop(ReadText(4));
    }

    // Each field record must hold exactly this grid's values.
    // The closure steps on with every value as read: each must be a number.
    int record = 1;
    // Reads straight into the fields of the record. The counter was set to 1 for the date, so num
    // is record 2 and eps record 6, as in the messages below.
    for (Array3D<float>* field : StateFields(t)) {
        ++record;
        long long held = 0;
        // The length found decides the message. On record 2, a positive multiple of 4 bytes means
        // whole values of another grid: 4000 bytes are reported as 1000 values. A length of 4002,
        // or a mismatch in a later record, gets only the general stop.
        const RecordRead result = ReadRecord(unit, field->Data(), field->Size() * sizeof(float), &held);
        // The first field of another grid's size: the file was written for another grid.
        if (result == RecordRead::LengthMismatch && record == 2 && held > 0 && held % 4 == 0) {
            // Number of cells along one dimension, both bounds included: 0 to 11 gives 12.
            const auto extent = [&](int d) { return std::to_string(field->UBound(d) - field->LBound(d) + 1); };
            platform::NoteRead({.File = name});
            WriteLine("Turbulence final file " + name + ", named by TURB_INI, is of another grid: its fields hold " +
                      std::to_string(held / 4) + " values, this run's grid " + extent(1) + " x " + extent(2) + " x " +
                      extent(3) + " = " + std::to_string(field->Size()) + " (I x J x K)");
            Stop(ReadText(5));
        }
        if (result != RecordRead::Ok) Stop(ReadText(5));
        // The position found counts from 0, and the message adds 1 so that the first value of the
        // record is called value 1.
        if (const auto at = FirstNonFiniteValue(field->Data(), field->Size())) {
            WriteLine("Turbulence final file " + name + " record " + std::to_string(record) + ": value " +
                      std::to_string(*at + 1) + " is not a finite number");
            Stop(ReadText(5));
        }
    }

    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) Stop(ReadText(6));
}

// ---------------------------------------------------------------------------
// Accessors.

void GetTurbGOTM_MixingLength(TurbGOTMHandle ObjTurbGOTM, View3D* MixingLength1, View3D* MixingLength2, int* STAT) {
    // Each view asked for takes a read lock of its own, so a caller that wants both must give back
    // both, each through UngetTurbGOTM. A null pointer means that the length is not wanted, and no
    // lock is taken for it.
    Gated(Gate::Accessor, HeaderOf(ObjTurbGOTM), STAT, [&] {
        if (MixingLength1) {
            Read_Lock(ObjTurbGOTM);
            *MixingLength1 = ObjTurbGOTM->MixingLength1;
        }
        if (MixingLength2) {
            Read_Lock(ObjTurbGOTM);
            *MixingLength2 = ObjTurbGOTM->MixingLength2;
        }
    });
}

void GetTurbGOTM_Viscosity(TurbGOTMHandle ObjTurbGOTM, View3D& Viscosity, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTurbGOTM), STAT, [&] {
        Read_Lock(ObjTurbGOTM);
        // This is num as the last step left it. Before the first step it holds 0, or the values of
        // the previous run when the run is a continued one.
        Viscosity = ObjTurbGOTM->num;
    });
}

void GetTurbGOTM_Diffusivity(TurbGOTMHandle ObjTurbGOTM, View3D& Diffusivity, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTurbGOTM), STAT, [&] {
        Read_Lock(ObjTurbGOTM);
        Diffusivity = ObjTurbGOTM->nuh;
    });
}

void GetTurbGOTM_Variables(TurbGOTMHandle ObjTurbGOTM, View3D& TKE, View3D& eps, View3D& L, View3D& P, View3D& B,
                           int* STAT) {
    // Five views share a single read lock here, unlike the mixing lengths. They must go back
    // together through UngetTurbGOTM_Variables, which unlocks once; returning them one by one
    // would not match the single lock.
    Gated(Gate::Accessor, HeaderOf(ObjTurbGOTM), STAT, [&] {
        Read_Lock(ObjTurbGOTM);
        TKE = ObjTurbGOTM->TKE;
        eps = ObjTurbGOTM->eps;
        L = ObjTurbGOTM->L;
        P = ObjTurbGOTM->P;
        B = ObjTurbGOTM->B;
    });
}

void UngetTurbGOTM(TurbGOTMHandle ObjTurbGOTM, View3D& View, int* STAT) {
    GiveBackView(HeaderOf(ObjTurbGOTM), View, STAT, TurbGOTMLocks());
}

void UngetTurbGOTM_Variables(TurbGOTMHandle ObjTurbGOTM, View3D& TKE, View3D& eps, View3D& L, View3D& P, View3D& B,
                             int* STAT) {
    Gated(Gate::Release, HeaderOf(ObjTurbGOTM), STAT, [&] {
        // All five views are cleared before the lock is given up, so the caller is not left with a
        // view of fields that may then change.
        for (View3D* v : {&TKE, &eps, &L, &P, &B}) v->Clear();
        Read_Unlock(ObjTurbGOTM);
    });
}

// ---------------------------------------------------------------------------
// Holders.

void KillTurbGOTM(TurbGOTMHandle& ObjTurbGOTM, int* STAT) {
    KillHolder(ObjTurbGOTM, TurbGOTMLocks(), STAT, [](TurbGOTMHandle& p) {
        Write_Lock(p);
        p->Header.Users = 0;
        // Must come before the memory is released: it needs the fields, the file name and the
        // clock, all of which KillGotmMemory gives up.
        Write_Final_Turbulence_File(*p);
        KillGotmMemory(p);
    });
}

void KillGotmMemory(TurbGOTMHandle& ObjTurbGOTM) {
    R& t = *ObjTurbGOTM;
    // Each failed release is reported as a fatal error with its place in the sequence, 1 for the
    // clock to 8 for the bottom. DiscardQuietly releases the same modules but ignores failures.
    auto released = [](int stat, int number) {
        if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, "KillGotmMemory - TurbGOTM - " + ErrText(number));
    };
    // Set to -1 again before every release, so that the result of an earlier call cannot be taken
    // for that of the next.
    int stat = -1;
    TM::KillComputeTime(t.ObjTime, &stat);
    released(stat, 1);
    stat = -1;
    BAT::DeassociateObjBathymetry(t.ObjBathymetry, &stat);
    released(stat, 2);
    stat = -1;
    HM::KillHorizontalMap(t.ObjHorizontalMap, &stat);
    released(stat, 3);
    stat = -1;
    HG::KillHorizontalGrid(t.ObjHorizontalGrid, &stat);
    released(stat, 4);
    stat = -1;
    GE::KillGeometry(t.ObjGeometry, &stat);
    released(stat, 5);
    stat = -1;
    MA::KillMap(t.ObjMap, &stat);
    released(stat, 6);
    stat = -1;
    SU::KillSurface(t.ObjSurface, &stat);
    released(stat, 7);
    stat = -1;
    BO::KillBottom(t.ObjBottom, &stat);
    released(stat, 8);
    // The fields, the column arrays, the closure and its parameters go with
    // the record.
    delete ObjTurbGOTM;
    // The parameter is a reference, so this clears the caller's handle too and leaves it no
    // pointer to the deleted record.
    ObjTurbGOTM = nullptr;
}

void AssociateTurbGOTM(TurbGOTMHandle ObjTurbGOTM, TurbGOTMHandle& NewObjTurbGOTM) {
    AssociateAppHolder(ObjTurbGOTM, NewObjTurbGOTM);
}

void DeassociateObjTurbGOTM(TurbGOTMHandle& ObjTurbGOTM) { DeassociateHolder(ObjTurbGOTM, TurbGOTMLocks()); }

}  // namespace ModuleTurbGOTM
