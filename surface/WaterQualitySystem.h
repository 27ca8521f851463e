// The rate-flux store and the cell solution of the water-quality model, which
// the sediment-quality model shares: the store holds one row per simulated
// variable and one entry per simulated variable in every row, each entry an
// array over the caller's cells; the small linear system of one cell is
// solved explicitly, or through the LU solver, optionally after taking the
// positive entries explicitly.
#pragma once

#include "foundation/Allocate.h"
#include "foundation/Arrays.h"
#include "foundation/Format.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "transport/LUD.h"

#include <memory>
#include <span>
#include <string_view>

namespace tidra::quality {

struct RateFluxEntry {
    int ID = NullInt;
    Array1D<float> Field;  // over the caller's cells
    std::unique_ptr<RateFluxEntry> Next;
    RateFluxEntry* Prev = nullptr;
};

struct RateFluxRow {
    int ID = NullInt;
    std::unique_ptr<RateFluxRow> Next;
    RateFluxRow* Prev = nullptr;
    std::unique_ptr<RateFluxEntry> FirstEntry;
    RateFluxEntry* LastEntry = nullptr;
};

// Appends a row for every index lo..hi that active marks (active[i - lo]),
// in increasing order, then to every row an entry for every such index with
// a zeroed array over cells.
inline void AppendRateFluxRows(std::unique_ptr<RateFluxRow>& first, RateFluxRow*& last, std::span<const bool> active,
                               int lo, const Bounds<1>& cells, const AllocationStop& rowStop,
                               const AllocationStop& entryStop) {
    const int count = static_cast<int>(active.size());
    for (int k = 0; k < count; ++k) {
        if (!active[k]) continue;
        std::unique_ptr<RateFluxRow> row;
        AllocateOrStop(1, sizeof(RateFluxRow), rowStop, [&] { row = std::make_unique<RateFluxRow>(); });
        row->ID = lo + k;
        row->Prev = last;
        RateFluxRow* added = row.get();
        (last ? last->Next : first) = std::move(row);
        last = added;
    }
    for (RateFluxRow* row = first.get(); row; row = row->Next.get()) {
        for (int k = 0; k < count; ++k) {
            if (!active[k]) continue;
            std::unique_ptr<RateFluxEntry> entry;
            AllocateOrStop(1, sizeof(RateFluxEntry), entryStop, [&] { entry = std::make_unique<RateFluxEntry>(); });
            entry->ID = lo + k;
            AllocateOrStop(entry->Field, cells, 0.0f, entryStop);
            entry->Prev = row->LastEntry;
            RateFluxEntry* added = entry.get();
            (row->LastEntry ? row->LastEntry->Next : row->FirstEntry) = std::move(entry);
            row->LastEntry = added;
        }
    }
}

// The first entry FirstProp of a row SecondProp, in list order; null when none.
inline const RateFluxEntry* FindRateFlux(const RateFluxRow* first, int FirstProp, int SecondProp) {
    for (const RateFluxRow* row = first; row; row = row->Next.get()) {
        if (row->ID != SecondProp) continue;
        for (const RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get())
            if (entry->ID == FirstProp) return entry;
    }
    return nullptr;
}

// Frees the store from its first row on.
inline void FreeRateFlux(std::unique_ptr<RateFluxRow>& first, RateFluxRow*& last) {
    last = nullptr;
    first.reset();
}

// The line of a time step assumed for a missing keyword:
// "Assumed", the seconds, "seconds (", the hours and "hour)." as list items.
inline void WriteAssumedTimeStep(float seconds) {
    Out() << ' ' << "Assumed " << ' ' << ListReal4(seconds) << ' ' << "seconds (" << ' ' << ListReal4(seconds / 3600.0f)
          << ' ' << "hour)." << '\n';
}

// ---------------------------------------------------------------------------
// The system of one cell over the variables lo..hi.

inline void ClearCellSystem(Array2D<double>& matrix, Array1D<float>& independentTerm, int lo, int hi) {
    for (int j = lo; j <= hi; ++j)
        for (int i = lo; i <= hi; ++i) matrix(i, j) = 0.0;
    for (int i = lo; i <= hi; ++i) independentTerm(i) = 0.0f;
}

// independentTerm(i) less the term of the entry (i, j) taken with the
// concentration of j, in extended precision; a diagonal entry counts less one.
inline void TakeExplicitly(const Array2D<double>& m, Array1D<float>& independentTerm, const Array2DView<float>& mass,
                           int i, int j, int cell) {
    const double coefficient = j == i ? m(i, i) - 1.0 : m(i, j);
    independentTerm(i) = static_cast<float>(static_cast<double>(independentTerm(i)) - coefficient * mass(j, cell));
}

// Every entry that is not 0 taken explicitly from the old concentrations,
// row by row (sign -1: the right-hand side less the term, +1: plus it); the
// new concentrations go to the mass array once all rows are done.
inline void SolveExplicitly(const Array2D<double>& matrix, Array1D<float>& independentTerm, Array1D<float>& newMass,
                            const Array2DView<float>& mass, int cell, int lo, int hi, double sign) {
    for (int i = lo; i <= hi; ++i) {
        newMass(i) = independentTerm(i);
        for (int j = lo; j <= hi; ++j) {
            if (matrix(i, j) == 0.0) continue;
            const double coefficient = j == i ? matrix(i, i) - 1.0 : matrix(i, j);
            independentTerm(i) =
                static_cast<float>(static_cast<double>(independentTerm(i)) + sign * coefficient * mass(j, cell));
            newMass(i) = independentTerm(i);
        }
    }
    for (int i = lo; i <= hi; ++i) mass(i, cell) = newMass(i);
}

// Solves solverMatrix · x = independentTerm with the LU solver and writes x
// into the mass array; semiImplicit first takes every positive entry
// explicitly (the diagonal then becomes 1, the others 0). The solver's
// failure stops with failText.
inline void SolveWithLUD(ModuleLUD::LUDHandle lud, Array2D<double>& solverMatrix, Array1D<float>& independentTerm,
                         const Array2DView<float>& mass, int cell, int lo, int hi, bool semiImplicit,
                         std::string_view failText) {
    if (semiImplicit) {
        for (int i = lo; i <= hi; ++i)
            for (int j = lo; j <= hi; ++j) {
                if (!(solverMatrix(i, j) > 0.0)) continue;
                TakeExplicitly(solverMatrix, independentTerm, mass, i, j, cell);
                solverMatrix(i, j) = j == i ? 1.0 : 0.0;
            }
    }
    Array1DView<const float> solution;
    int stat = SUCCESS_;
    ModuleLUD::LUD(lud, Array2DView<double>(solverMatrix), Array1DView<const float>(independentTerm), solution, &stat);
    if (stat != SUCCESS_) Stop(failText);
    for (int i = lo; i <= hi; ++i) mass(i, cell) = solution(i);
}

}  // namespace tidra::quality
