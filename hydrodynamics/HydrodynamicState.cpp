// ModuleHydrodynamic: the status and locks of an instance, its holders, and
// the creation and release of its state arrays.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "time/TimeSerie.h"

#include <algorithm>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

// ---------------------------------------------------------------------------
// Status, locks and holders.

const LockTexts& HydrodynamicLocks() {
    // The texts are built once, at the first call, and live until the program ends, so the
    // reference returned here stays valid. The four lock functions below share it.
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleHydrodynamic"});
    return texts;
}

void Ready(HydrodynamicHandle HydrodynamicID, int& ready) { ready = ReadyState(HeaderOf(HydrodynamicID)); }
// The lock state is kept in the header that HeaderOf picks out of the instance. The tidra:: prefix
// is needed because this module's own Write_Lock hides the general one of the same name; the same
// holds for the three functions that follow.
void Write_Lock(HydrodynamicHandle HydrodynamicID) { tidra::Write_Lock(HeaderOf(HydrodynamicID), HydrodynamicLocks()); }
void Write_Unlock(HydrodynamicHandle HydrodynamicID) {
    tidra::Write_Unlock(HeaderOf(HydrodynamicID), HydrodynamicLocks());
}
void Read_Lock(HydrodynamicHandle HydrodynamicID) { tidra::Read_Lock(HeaderOf(HydrodynamicID), HydrodynamicLocks()); }
void Read_Unlock(HydrodynamicHandle HydrodynamicID) {
    tidra::Read_Unlock(HeaderOf(HydrodynamicID), HydrodynamicLocks());
}

void AssociateHydrodynamic(HydrodynamicHandle HydrodynamicID, HydrodynamicHandle& NewHydrodynamicID, int* STAT) {
    AssociateHolder(HydrodynamicID, NewHydrodynamicID, STAT);
}

// Takes no STAT, unlike AssociateHydrodynamic, so a caller gets no status back from it.
void AssociateHydrodynamicNoCheck(HydrodynamicHandle HydrodynamicID, HydrodynamicHandle& NewHydrodynamicID) {
    AssociateAppHolder(HydrodynamicID, NewHydrodynamicID);
}


// ---------------------------------------------------------------------------
// State arrays.

namespace {

constexpr float FillValueReal = -9.9e15f;
// Made from the 4-byte constant, not from a double literal: -9.9e15 has no exact 4-byte form, so a
// double -9.9e15 would compare unequal to the fill of the float arrays. Both kinds of array thus
// carry the same number.
constexpr double FillValueReal8 = static_cast<double>(FillValueReal);
constexpr int FillValueInt = -9999999;

AllocationStop OnAllocate(const std::string& code) {
    return AllocationStop::Plain("Subroutine AllocateVariables; Module ModuleHydrodynamic. " + code);
}

// Frees one array; an empty one stops with its release text.
template <class T, int Rank>
void Free(BoundedArray<T, Rank>& array, const std::string& text) {
    // An array whose option is on must be allocated by now. The check turns a mismatch between
    // options and arrays into a stop that names the array by its code, rather than a silent pass.
    if (!array.Allocated()) Stop(text);
    array.Deallocate();
}
std::string Released(const std::string& code) {
    return "Subroutine DeallocateVariables; Module ModuleHydrodynamic. " + code;
}

// Each cell of the array heads a chain of nodes made with new, which Deallocate would not delete,
// so the chains go first. Unlike Free, an array that was never allocated is accepted without a
// stop.
void FreeInstantLists(Array1D<BoundaryInstants>& lists) {
    if (!lists.Allocated()) return;
    const Bounds<1> b = lists.GetBounds();
    for (int n = b.Lower[0]; n <= b.Upper[0]; ++n) {
        BoundaryInstant* node = lists(n).First;
        while (node) {
            // Next has to be read before the node is deleted, since the node's memory may not be
            // touched afterwards.
            BoundaryInstant* next = node->Next;
            delete node;
            node = next;
        }
        // Emptying the head keeps it from pointing at deleted nodes while the array still exists.
        lists(n) = BoundaryInstants{};
    }
    lists.Deallocate();
}

}  // namespace

// Builds a table of what to allocate (array, bounds, starting value, stop text) and allocates
// nothing itself. The rows refer to the instance's own arrays, so the instance must outlive them.
// Late picks the two biharmonic arrays alone; otherwise the table holds the other state arrays
// that the options call for.
std::vector<AllocationRow> StateArrayRows(HydrodynamicObject& HydrodynamicID, bool Late) {
    H& h = HydrodynamicID;
    const Size3D& s = h.Size;
    // The bounds come from Size, not WorkSize.
    const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    const Bounds<3> b3 = BoundsOf(s);
    std::vector<AllocationRow> rows;
    if (Late) {
        if (h.BIHARMONIC) {
            rows.emplace_back(h.BiharmonicLaplacian1, b3, FillValueReal, OnAllocate("ERR50"));
            rows.emplace_back(h.BiharmonicLaplacian2, b3, FillValueReal, OnAllocate("ERR51"));
        }
        return rows;
    }
    // The four helpers differ in rank and element type, and each picks the fill value of its type.
    // A cell that was never computed therefore shows up as a huge negative number instead of a
    // plausible zero.
    auto r2 = [&](Array2D<float>& a, const char* code) { rows.emplace_back(a, b2, FillValueReal, OnAllocate(code)); };
    auto r3 = [&](Array3D<float>& a, const char* code) { rows.emplace_back(a, b3, FillValueReal, OnAllocate(code)); };
    auto d2 = [&](Array2D<double>& a, const char* code) { rows.emplace_back(a, b2, FillValueReal8, OnAllocate(code)); };
    auto d3 = [&](Array3D<double>& a, const char* code) { rows.emplace_back(a, b3, FillValueReal8, OnAllocate(code)); };
    r2(h.WaterLevel, "ERR01.");
    r2(h.WaterLevelOld, "ERR02.");
    // Starts at zero instead of the fill value, so a cell read before it is written counts as no
    // volume.
    rows.emplace_back(h.VolumeCreated, b2, 0.0f, OnAllocate("ERR02a."));
    r3(h.VelocityU, "ERR03.");
    r3(h.VelocityUOld, "ERR04.");
    r3(h.VelocityV, "ERR05.");
    r3(h.VelocityVOld, "ERR06.");
    r3(h.VelocityWFlux, "ERR07.");
    r3(h.VelocityW, "ERR08.");
    d3(h.WaterFluxX, "ERR09.");
    d3(h.WaterFluxY, "ERR10.");
    d3(h.WaterFluxZ, "ERR11.");
    d3(h.DischargeFlow, "ERR12.");
    // DeallocateVariables repeats this test, so RESIDUAL must not change in between: switched on
    // later, the release would stop at an unallocated array; switched off, it would pass these
    // arrays by. The other options tested here follow the same rule.
    if (h.RESIDUAL) {
        r2(h.ResidualWaterLevel, "ERR13.");
        r3(h.ResidualVelocityU, "ERR14.");
        r3(h.ResidualVelocityV, "ERR15.");
        r3(h.ResidualVelocityW, "ERR16.");
        d3(h.ResidualFluxX, "ERR17.");
        d3(h.ResidualFluxY, "ERR18.");
        r3(h.ResidualDistance3, "ERR19.");
    }
    r3(h.BaroclinicForce, "ERR21.");
    d3(h.ExplicitAcceleration, "ERR22.");
    r3(h.CoriolisAcceleration, "ERR23.");
    r2(h.AstroTideAcceleration, "ERR24.");
    r2(h.CoriolisBoundaryTerm, "ERR25.");
    r2(h.WaterLevelLowerDiagonal, "ERR26.");
    d2(h.WaterLevelDiagonal, "ERR27.");
    r2(h.WaterLevelUpperDiagonal, "ERR28.");
    r2(h.WaterLevelRightSide, "ERR29.");
    if (h.RADIATION == 1 || h.RADIATION == 2) {
        r2(h.RadiationTermA, "ERR30.");
        r2(h.RadiationTermB, "ERR31.");
    }
    r3(h.VelocityLowerDiagonal, "ERR32.");
    d3(h.VelocityDiagonal, "ERR33.");
    r3(h.VelocityUpperDiagonal, "ERR34.");
    r3(h.VelocityRightSide, "ERR35.");
    r2(h.ChezyZ, "ERR36.");
    r2(h.ChezyUV, "ERR37.");
    if (h.BAROCLINIC) {
        // One entry more than there are layers: a column's integrals start from zero at the
        // surface, which is stored at KUB + 1. With KLB = 1 and KUB = 10 the vectors run from 1 to
        // 11.
        const Bounds<1> k1{{s.KLB}, {s.KUB + 1}};
        rows.emplace_back(h.BaroclinicLayerIndexA, k1, FillValueInt, OnAllocate("ERR38."));
        rows.emplace_back(h.BaroclinicLayerIndexB, k1, FillValueInt, OnAllocate("ERR39"));
        Array1D<double>* columns[] = {&h.BaroclinicColumn1, &h.BaroclinicColumn2, &h.BaroclinicColumn3,
                                      &h.BaroclinicColumn4, &h.BaroclinicColumn5, &h.BaroclinicColumn6};
        // The six columns take the codes 40 to 45, which fill the gap between ERR39 and ERR46.
        for (int n = 0; n < 6; ++n) rows.emplace_back(*columns[n], k1, FillValueReal8, OnAllocate(ErrText(40 + n)));
    }
    // A solver vector has to serve lines along any of the three directions, so it spans the lowest
    // lower bound and the highest upper bound. With I 0 to 101, J 0 to 51 and K 0 to 21 it runs
    // from 0 to 101.
    const Bounds<1> line3{{std::min({s.ILB, s.JLB, s.KLB})}, {std::max({s.IUB, s.JUB, s.KUB})}};
    // The level is solved in the horizontal, so the number of layers plays no part in this length.
    const Bounds<1> line2{{std::min(s.ILB, s.JLB)}, {std::max(s.IUB, s.JUB)}};
    rows.emplace_back(h.SolverVectorG3D, line3, FillValueReal8, OnAllocate("ERR46"));
    rows.emplace_back(h.SolverVectorW3D, line3, FillValueReal8, OnAllocate("ERR47"));
    rows.emplace_back(h.SolverVectorG2D, line2, FillValueReal8, OnAllocate("ERR48"));
    rows.emplace_back(h.SolverVectorW2D, line2, FillValueReal8, OnAllocate("ERR49"));
    return rows;
}

void AllocateVariables(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    if (h.RESIDUAL) h.ResidualTime = FillValueReal;
    const std::vector<AllocationRow> rows = StateArrayRows(h);
    AllocateOrStop(std::span<const AllocationRow>(rows));
    // Runs after the main arrays exist and before the biharmonic ones. TimeLag, which the release
    // expects when RADIATION is 3, has no row in StateArrayRows.
    if (h.RADIATION == 3) ConstructBlumbergKantha(h);
    // Without BIHARMONIC this table is empty and nothing is allocated.
    const std::vector<AllocationRow> late = StateArrayRows(h, true);
    AllocateOrStop(std::span<const AllocationRow>(late));
    // The columns' running values of the vertical terms of the velocity
    // equation and of the vertical velocity.
    const Bounds<2> columns{{h.Size.ILB, h.Size.JLB}, {h.Size.IUB, h.Size.JUB}};
    // These work arrays do not come from StateArrayRows: they start at zero, carry no error code
    // of their own and are allocated whatever the options are.
    for (Array2D<double>* v : {&h.VerticalCarryA, &h.VerticalCarryB, &h.VerticalCarryC, &h.VerticalCarryD})
        v->Allocate(columns, 0.0);
    h.VerticalVelocityGained.Allocate(columns, 0.0f);
    for (Array2D<double>* v : {&h.LevelColumnSum, &h.LevelFaceFlux, &h.LevelFaceCoupling}) v->Allocate(columns, 0.0);
    if (h.BAROCLINIC) {
        // Holds six work vectors for each j, so that ModifyBaroclinicForce can treat rows in
        // parallel without sharing them. It lays one-dimensional views over the first index, so
        // the level must stay first and its range must equal that of BaroclinicColumn1.
        h.BaroclinicRowColumns.Allocate(Bounds<3>{{h.Size.KLB, 1, h.Size.JLB}, {h.Size.KUB + 1, 6, h.Size.JUB}},
                                        FillValueReal8);
        // The second index tells the two columns of a face apart: 1 for the left layers, 2 for the
        // right.
        h.BaroclinicRowLevels.Allocate(Bounds<3>{{h.Size.KLB, 1, h.Size.JLB}, {h.Size.KUB + 1, 2, h.Size.JUB}},
                                       FillValueInt);
    }
}

// Releases what the options say was allocated, so it needs the options unchanged since the
// allocation and can run once per allocation: a second pass stops at WaterLevel, the first array
// freed.
void DeallocateVariables(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    Free(h.WaterLevel, Released("ERR01."));
    Free(h.WaterLevelOld, Released("ERR02."));
    Free(h.VolumeCreated, Released("ERR02a."));
    Free(h.VelocityU, Released("ERR04."));
    Free(h.VelocityUOld, Released("ERR05."));
    Free(h.VelocityV, Released("ERR07."));
    Free(h.VelocityVOld, Released("ERR08."));
    Free(h.VelocityWFlux, Released("ERR10."));
    Free(h.VelocityW, Released("ERR11."));
    // These arrays have no row in StateArrayRows, yet Free demands that they are allocated
    // whenever BAROCLINIC_RADIATION is not 0.
    if (h.BAROCLINIC_RADIATION != 0) {
        Free(h.BaroclinicVelocityW, Released("ERR11a."));
        Free(h.BaroclinicVelocityWOld, Released("ERR11b."));
        Free(h.BaroclinicVelocityU, Released("ERR11c."));
        Free(h.BaroclinicVelocityUOld, Released("ERR11d."));
        Free(h.BaroclinicVelocityV, Released("ERR11e."));
        Free(h.BaroclinicVelocityVOld, Released("ERR11f."));
        Free(h.BarotropicVelocityU, Released("ERR11g."));
        Free(h.BarotropicVelocityV, Released("ERR11h."));
        if (h.BAROCLINIC_OBC_DISCRET == 3) {
            h.InstantListsNormal.Clear();
            h.InstantListsTangent.Clear();
            // The X and Y lists need the node-by-node release; a plain Deallocate would leave
            // their chains in memory.
            FreeInstantLists(h.InstantListsNormalX);
            FreeInstantLists(h.InstantListsNormalY);
            FreeInstantLists(h.InstantListsTangentX);
            FreeInstantLists(h.InstantListsTangentY);
        }
    }
    Free(h.WaterFluxX, "Subroutine DellocateVariables; Module ModuleHydrodynamic. ERR13.");
    Free(h.WaterFluxY, Released("ERR14."));
    Free(h.WaterFluxZ, Released("ERR15."));
    Free(h.DischargeFlow, Released("ERR15a."));
    if (h.RESIDUAL) {
        Free(h.ResidualWaterLevel, Released("ERR03."));
        Free(h.ResidualVelocityU, Released("ERR06."));
        Free(h.ResidualVelocityV, Released("ERR09."));
        Free(h.ResidualVelocityW, Released("ERR12."));
        Free(h.ResidualFluxX, Released("ERR13a."));
        Free(h.ResidualFluxY, Released("ERR14a."));
        Free(h.ResidualDistance3, Released("ERR13b."));
    }
    Free(h.BaroclinicForce, Released("ERR16."));
    Free(h.ExplicitAcceleration, Released("ERR17."));
    Free(h.CoriolisAcceleration, Released("ERR18."));
    Free(h.AstroTideAcceleration, Released("ERR18a."));
    Free(h.CoriolisBoundaryTerm, Released("ERR18b."));
    // Also without a row in StateArrayRows: BRFORCE on with this array unallocated stops the
    // program.
    if (h.BRFORCE) Free(h.RelaxationAcceleration, Released("ERR18c."));
    Free(h.WaterLevelLowerDiagonal, Released("ERR20."));
    Free(h.WaterLevelDiagonal, Released("ERR21."));
    Free(h.WaterLevelUpperDiagonal, Released("ERR22."));
    Free(h.WaterLevelRightSide, Released("ERR23."));
    if (h.RADIATION == 1 || h.RADIATION == 2) {
        Free(h.RadiationTermA, Released("ERR23a."));
        Free(h.RadiationTermB, Released("ERR23b."));
    }
    Free(h.VelocityLowerDiagonal, Released("ERR24."));
    Free(h.VelocityDiagonal, Released("ERR25."));
    Free(h.VelocityUpperDiagonal, Released("ERR26."));
    Free(h.VelocityRightSide, Released("ERR27."));
    Free(h.ChezyZ, Released("ERR28."));
    Free(h.ChezyUV, Released("ERR28."));
    if (h.OutputOn) {
        Free(h.OutputTideAmplitude, "Sub. DeallocateVariables - ModuleHydrodynamic - ERR31");
        Free(h.OutputTideTime, "Sub. DeallocateVariables - ModuleHydrodynamic - ERR32");
        Free(h.OutputTimes, "Sub. DeallocateVariables - ModuleHydrodynamic - ERR33");
    }
    if (h.TimeSerieID) {
        // Starting from -1 makes a status that the call leaves unset count as a failure.
        int stat = -1;
        ModuleTimeSerie::KillTimeSerie(h.TimeSerieID, &stat);
        if (stat != SUCCESS_) Stop("DeallocateVariables - ModuleHydrodynamic - ERR34");
    }
    if (h.BAROCLINIC) {
        Free(h.BaroclinicLayerIndexA, Released("ERR35."));
        Free(h.BaroclinicLayerIndexB, Released("ERR36"));
        Array1D<double>* columns[] = {&h.BaroclinicColumn1, &h.BaroclinicColumn2, &h.BaroclinicColumn3,
                                      &h.BaroclinicColumn4, &h.BaroclinicColumn5, &h.BaroclinicColumn6};
        // The codes here run from 37 to 42, not 40 to 45 as in the allocation, so a number has to
        // be read together with the routine named in its text.
        for (int n = 0; n < 6; ++n) Free(*columns[n], Released(ErrText(37 + n)));
    }
    Free(h.SolverVectorG3D, Released("ERR43"));
    Free(h.SolverVectorW3D, Released("ERR44"));
    Free(h.SolverVectorG2D, Released("ERR45"));
    Free(h.SolverVectorW2D, Released("ERR46"));
    for (Array2D<double>* v : {&h.VerticalCarryA, &h.VerticalCarryB, &h.VerticalCarryC, &h.VerticalCarryD})
        v->Deallocate();
    h.VerticalVelocityGained.Deallocate();
    for (Array2D<double>* v : {&h.LevelColumnSum, &h.LevelFaceFlux, &h.LevelFaceCoupling}) v->Deallocate();
    // Reached with BAROCLINIC off too, when neither array was allocated, so both calls rely on
    // Deallocate accepting an empty array.
    h.BaroclinicRowColumns.Deallocate();
    h.BaroclinicRowLevels.Deallocate();
    if (h.RADIATION == 3) Free(h.TimeLag, Released("ERR47"));
    if (h.BIHARMONIC) {
        Free(h.BiharmonicLaplacian1, Released("ERR48"));
        Free(h.BiharmonicLaplacian2, Released("ERR49"));
    }
}

}  // namespace ModuleHydrodynamic
