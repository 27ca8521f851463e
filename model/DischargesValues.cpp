// ModuleDischarges: the values handed out at a time, the searches, the walk
// to a nearby water cell, and the holders of the object.
#include "foundation/Runtime.h"
#include "model/Discharges.h"
#include "model/DischargesInternal.h"

#include <cmath>
#include <set>
#include <utility>

namespace ModuleDischarges {

using namespace tidra;
namespace BAT = ModuleBathymetry;

namespace {

// The discharge of a number, or the lines and stop of an accessor that misses it.
Discharge& FindOrStop(const DischargesRecord& d, int number, std::string_view line, std::string_view stopText,
                      bool withPoint = false) {
    Discharge* found = nullptr;
    int stat = UNDEFINED_ERR_;
    // No name is passed, so the search goes by number alone and the mismatch stop of SearchList
    // cannot be reached from here.
    Search_Discharge(d, found, stat, std::nullopt, number);
    if (stat != SUCCESS_ || !found) {
        // The number follows the text after one blank, as every free-form value does.
        WriteLine(std::string(line) + " " + std::to_string(number) + (withPoint ? "." : ""));
        Stop(stopText);
    }
    return *found;
}

// A column of the discharge's series at a time: the cycle slot as it is, or
// the two rows around the time interpolated. The series' status is ignored.
float SerieValue(const Discharge& d, const ModuleTime::DateTime& time, int column) {
    ModuleTime::DateTime t1, t2;
    // Both values start at zero, so a read that fails without writing v1 makes SerieValue return
    // 0.
    float v1 = 0.0f, v2 = 0.0f;
    bool cycle = false;
    int stat = 0;
    ModuleTimeSerie::GetTimeSerieValue(d.TimeSerie, time, column, t1, v1, t2, v2, cycle, &stat);
    // The cycle flag is looked at before the status: a slot of a cycle holds for its whole span,
    // so there is no second row to weigh it against.
    if (cycle) return v1;
    if (stat != SUCCESS_) return v1;  // nothing was read: no instants to weigh
    return InterpolateValueInTime(time, t1, v1, t2, v2);
}

// Searching a list by whole blank-padded name, else by number, else its first.
template <class Node>
void SearchList(Node* first, Node*& result, int& STAT, std::optional<std::string_view> name,
                std::optional<int> number, std::string_view mismatch) {
    STAT = UNDEFINED_ERR_;
    // Starting from the first node gives the case with neither name nor number its answer at once.
    // Among nodes with the same name or number, the one nearest the head of the list wins.
    result = first;
    if (name) {
        // Both sides go through the same CutPad, so a name given without trailing blanks still
        // matches the stored one.
        const std::string wanted = CutPad(*name, TextLength);
        while (result && CutPad(result->Name, TextLength) != wanted) result = result->Next;
    } else if (number) {
        while (result && result->ID != *number) result = result->Next;
    }
    // An empty list and a search that ran off the end both arrive here with a null result. This is
    // an ordinary outcome for the caller to judge, not a stop.
    if (!result) {
        STAT = NOT_FOUND_ERR_;
        return;
    }
    // When both are given, the name alone has done the finding and the number is merely compared
    // afterwards. The first node of that name must carry the number; later ones are not tried.
    if (name && number && result->ID != *number) {
        STAT = NAME_ID_MISMATCH_ERR_;
        Stop(mismatch);
    }
    STAT = SUCCESS_;
}

// The cell reached from (I, J) by stepping to the deepest neighbour that is
// not shallower, until a water point of layer K is reached or no step is left.
// Only the cells visited are marked.
std::pair<int, int> WalkToWater(int I, int J, int K, const Array2DView<const float>& depth, const Size2D& w,
                                const WaterPointsView& water) {
    auto inWork = [&](int i, int j) { return i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB; };
    // A start outside the work window or the depth array is handed back unchanged, since its depth
    // could not be read.
    if (!inWork(I, J) || !depth.Contains(I, J)) return {I, J};
    // Steps to an equally deep cell are allowed, so on a flat bottom the walk could swing between
    // two cells for ever. Refusing visited cells makes it end, at the latest when the window is
    // used up.
    std::set<std::pair<int, int>> visited;
    int i = I, j = J;
    visited.insert({i, j});
    float d = depth(i, j);
    for (;;) {
        // The order matters for ties, because a later neighbour replaces an earlier one of the
        // same depth. Changing it changes which cell a discharge ends up in.
        const std::pair<int, int> neighbours[4] = {{i + 1, j}, {i, j + 1}, {i - 1, j}, {i, j - 1}};
        bool kept = false;
        std::pair<int, int> next{i, j};
        float best = d;
        for (const auto& [ni, nj] : neighbours) {
            if (!inWork(ni, nj) || !depth.Contains(ni, nj) || visited.count({ni, nj})) continue;
            const float nd = depth(ni, nj);
            // A candidate must be at least as deep as the present cell and as the best so far.
            // From depth 5 with neighbours 6, 7, 7 and 4, the first 7 replaces the 6, the second 7
            // replaces the first, and the 4 is refused, so the walk goes to (i - 1, j).
            if (nd >= d && (!kept || nd >= best)) {
                kept = true;
                best = nd;
                next = {ni, nj};
            }
        }
        // In a dead end the last cell reached is returned, whether or not it is a water point.
        if (!kept) return {i, j};
        std::tie(i, j) = next;
        visited.insert(next);
        // The depth just reached becomes the new lower limit, so the path never climbs to
        // shallower ground.
        d = best;
        // The test comes after the step, so the starting cell itself is not tested;
        // GetDischargesGridLocalization has done that before calling.
        if (water.Contains(i, j, K) && water(i, j, K) == 1) return {i, j};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Searches and interpolation.

void Search_Discharge(const DischargesRecord& Discharges, Discharge*& DischargeX, int& STAT,
                      std::optional<std::string_view> DischargeName, std::optional<int> DischargeIDNumber) {
    SearchList(Discharges.FirstDischarge, DischargeX, STAT, DischargeName, DischargeIDNumber,
               "The property Name is not consistent with the ID number  - Search_Discharge");
}

// GetDischargeConcentration passes exactly one of name and number, so from there the mismatch stop
// cannot occur.
void Search_Property(const Discharge& DischargeX, DischargeProperty*& PropertyX, int& STAT,
                     std::optional<std::string_view> PropertyName, std::optional<int> PropertyIDNumber) {
    SearchList(DischargeX.FirstProperty, PropertyX, STAT, PropertyName, PropertyIDNumber,
               "The property Name is not consistent with the ID number  - Search_Property");
}

// Each value is weighted by the distance to the other instant. With 10 at Time1 and 20 at Time2, a
// time 15 after the first and 45 before the second gives (10 * 45 + 20 * 15) / 60 = 12.5. A time
// outside the two is not clamped: one distance turns negative and the line through both values is
// extended.
float InterpolateValueInTime(const ModuleTime::DateTime& ActualTime, const ModuleTime::DateTime& Time1, float Value1,
                             const ModuleTime::DateTime& Time2, float Value2) {
    const float d1 = static_cast<float>(ModuleTime::TimeMinusTime(ActualTime, Time1));
    const float d2 = static_cast<float>(ModuleTime::TimeMinusTime(Time2, ActualTime));
    // Two rows at one instant: the later one holds.
    if (d1 + d2 == 0.0f) return Value2;
    return (Value1 * d2 + Value2 * d1) / (d1 + d2);
}

// ---------------------------------------------------------------------------
// Accessors.

void GetDischargesNumber(DischargesHandle ObjDischarges, int& NumberOfDischarges, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT,
                      [&] { NumberOfDischarges = ObjDischarges->NumberOfDischarges; });
}

// Without WaterPoints3D the stored cell is handed out as it is, with no range check. With it, the
// layer is checked for every discharge, but the column only for one with alternative locations, as
// only then is the water array read. The record is not changed, so a moved cell is worked out anew
// at each call.
void GetDischargesGridLocalization(DischargesHandle ObjDischarges, int DischargeIDNumber, int& Igrid, int& JGrid,
                                   int& KGrid, const WaterPointsView* WaterPoints3D, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        const Discharge& d =
            FindOrStop(*ObjDischarges, DischargeIDNumber, "Can not find discharge number ",
                       "Subroutine GetDischargesGridLocalization; Module ModuleDischarges. ERR01.", true);
        int I = d.I_CELL, J = d.J_CELL;
        const int K = d.K_CELL;
        if (WaterPoints3D) {
            const WaterPointsView& water = *WaterPoints3D;
            constexpr std::string_view outside = "GetDischargesGridLocalization - ModuleDischarges - ERR03";
            if (K < water.LBound(3) || K > water.UBound(3)) Stop(outside);
            // This must come before water(I, J, K) is read below, which relies on the cell lying
            // inside the array.
            if (d.ALTERNATIVE_LOCATIONS && !water.Contains(I, J, K)) Stop(outside);
        }
        if (WaterPoints3D && d.ALTERNATIVE_LOCATIONS) {
            const WaterPointsView& water = *WaterPoints3D;
            // A discharge already in water keeps its cell, and the bathymetry is then not borrowed
            // at all.
            if (water(I, J, K) != 1) {
                DischargesRecord& record = *ObjDischarges;
                int stat = 0;
                Size2D w;
                BAT::GetGridSize(record.ObjBathymetry, nullptr, nullptr, nullptr, nullptr, &w.ILB, &w.JLB, &w.IUB,
                                 &w.JUB, &stat);
                if (stat != SUCCESS_) Stop("GetDischargesGridLocalization - ModuleDischarges - ERR02");
                // The bathymetry belongs to another object and is only lent; the first function
                // given here is the one that hands it back. Its own failure stops too, so a view
                // that could not be returned does not go unnoticed.
                LentView<Array2DView<const float>> depth(
                    HeaderOf(record.ObjBathymetry), [&](Array2DView<const float>& view) {
                        BAT::UngetBathymetry2D(record.ObjBathymetry, view, &stat);
                        if (stat != SUCCESS_) Stop("GetDischargesGridLocalization - ModuleDischarges - ERR01");
                    });
                depth.Take([&](Array2DView<const float>& view) {
                    BAT::GetBathymetry(record.ObjBathymetry, view, &stat);
                    if (stat != SUCCESS_) Stop("GetDischargesGridLocalization - ModuleDischarges - ERR01");
                });
                // Only the column moves; the layer K stays the stored one throughout.
                std::tie(I, J) = WalkToWater(I, J, K, *depth, w, water);
                depth.GiveBack();
            }
        }
        // The outputs are written last, so a stop above leaves the caller's variables as they
        // were.
        Igrid = I;
        JGrid = J;
        KGrid = K;
    });
}

// The sources are tried in a fixed order: a series wins over the weir, and the weir over the
// default value. SurfaceElevation therefore matters only for a weir discharge without a series.
void GetDischargeWaterFlow(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX, int DischargeIDNumber,
                           float SurfaceElevation, float& Flow, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        const Discharge& d = FindOrStop(*ObjDischarges, DischargeIDNumber, "can not find discharge number ",
                                        "Subroutine GetDischargeWaterFlow; Module ModuleDischarges. ERR01.");
        if (d.FlowFromSeries) {
            Flow = SerieValue(d, TimeX, d.FLOW_COLUMN);
        } else if (d.FLOW_OVER) {
            // The strict comparison keeps the base of the power positive; a negative base with
            // exponent 1.5 would give NaN. A surface exactly at the crest gives zero flow.
            if (SurfaceElevation > d.CREST_HEIGTH) {
                const float weir = d.WEIR_COEF * 4.4271889f * d.WEIR_LENGTH;
                // The minus sign makes flow over the crest negative. The exponent makes it grow
                // faster than the height: with weir = 3, a surface 1 above the crest gives -3, and
                // one 4 above gives -24, since 4 to the power 1.5 is 8.
                Flow = -weir * std::pow(SurfaceElevation - d.CREST_HEIGTH, 1.5f);
            } else {
                Flow = 0.0f;
            }
        } else {
            Flow = d.DEFAULT_FLOW_VALUE;
        }
    });
}

void GetDischargeFlowVelocity(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                              int DischargeIDNumber, float* VelocityU, float* VelocityV, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        if (!VelocityU && !VelocityV) Stop("Subroutine GetDischargeFlowVelocity; Module ModuleDischarges. ERR01.");
        const Discharge& d = FindOrStop(*ObjDischarges, DischargeIDNumber, "can not find discharge number ",
                                        "Subroutine GetDischargeFlowVelocity; Module ModuleDischarges. ERR02.");
        // Each component chooses its source by itself, so U may come from the series while V is
        // the default. A component that was not asked for causes no read of the series.
        if (VelocityU) *VelocityU = d.UFromSeries ? SerieValue(d, TimeX, d.U_COLUMN) : d.DefaultU;
        if (VelocityV) *VelocityV = d.VFromSeries ? SerieValue(d, TimeX, d.V_COLUMN) : d.DefaultV;
    });
}

void GetDischargeConcentration(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                               int DischargeIDNumber, float& Concentration, std::optional<int> PropertyIDNumber,
                               std::optional<std::string_view> PropertyName, int* STAT) {
    // Carries the missing property out of the locked part, where a plain return would look like
    // success.
    bool missing = false;
    CopyUnderReadLock(HeaderOf(ObjDischarges), DischargesLocks(), STAT, [&] {
        // Exactly one way of naming the property is accepted; both together, or neither, stops
        // before anything is searched.
        if (PropertyIDNumber && PropertyName) Stop("Sub. GetDischargeConcentration - ModuleDischarges - ERR02");
        if (!PropertyIDNumber && !PropertyName) Stop("Sub. GetDischargeConcentration - ModuleDischarges - ERR03");
        const Discharge& d = FindOrStop(*ObjDischarges, DischargeIDNumber, "can not find discharge number ",
                                        "Sub. GetDischargeConcentration - ModuleDischarges - ERR01");
        DischargeProperty* p = nullptr;
        int stat = UNDEFINED_ERR_;
        Search_Property(d, p, stat, PropertyName, PropertyIDNumber);
        if (stat == NOT_FOUND_ERR_) {
            // Concentration is left untouched in this case, so the caller must look at STAT before
            // using it.
            missing = true;
            return;
        }
        if (stat != SUCCESS_ || !p) Stop("Sub. GetDischargeConcentration - ModuleDischarges - ERR05");
        Concentration = p->FromSeries ? SerieValue(d, TimeX, p->TIME_SERIE_COLUMN) : p->DEFAULTVALUE;
    });
    // Set after the locked call has ended, so that the status the call itself reports does not
    // replace it.
    if (missing) SetStat(STAT, NOT_FOUND_ERR_);
}

void GetDischargeStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* NO_USERS,
                             int* IDLE, int* READ_LOCKED, int* WRITE_LOCKED, int* CODE_15, int* NOT_FOUND) {
    HandOutCodes({{UNDEFINED_ERR, UNDEFINED_ERR_},
                  {SUCCESS, SUCCESS_},
                  {NOT_CONSTRUCTED, NOT_CONSTRUCTED_},
                  {CODE_2, 2},
                  {NO_USERS, NO_USERS_ERR_},
                  {IDLE, IDLE_},
                  {READ_LOCKED, READ_LOCKED_},
                  {WRITE_LOCKED, WRITE_LOCKED_},
                  {CODE_15, CODE_15_},
                  {NOT_FOUND, NOT_FOUND_ERR_}});
}

void GetDischargesStatus(DischargesHandle ObjDischarges, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjDischarges), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Holders.

void Kill_Discharges(DischargesHandle& ObjDischarges, int* STAT) {
    KillHolder(ObjDischarges, DischargesLocks(), STAT, [](DischargesHandle& handle) {
        // The write lock is held while the record is taken apart, so no reader can be copying from
        // it meanwhile.
        ScopedWriteLock lock(HeaderOf(handle), DischargesLocks());
        handle->Header.Users = 0;
        detail::DestroyRecord(*handle, true);
        // The lock refers to the header inside the object about to be deleted. It must let go
        // first, or its destructor would reach into freed memory.
        lock.Disown();
        delete handle;
    });
}

void AssociateDischarges(DischargesHandle ObjDischarges, DischargesHandle& NewObjDischarges, int* STAT) {
    AssociateHolder(ObjDischarges, NewObjDischarges, STAT);
}

void DeassociateAppDischarges(DischargesHandle& ObjDischarges) { DeassociateHolder(ObjDischarges, DischargesLocks()); }

}  // namespace ModuleDischarges
