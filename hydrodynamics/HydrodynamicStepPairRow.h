// ModuleHydrodynamic, the time step: the row loop of the terms that add a
// contribution to a face and its neighbour (advection and diffusion of
// momentum), written so that the row runs in vector instructions.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <type_traits>

namespace ModuleHydrodynamic {

// The faces a row is cut into, so that what the faces behind receive waits
// in a buffer on the stack.
inline constexpr int PairChunk = 256;

// Element(i, edge) for the faces First..Last of a row: it updates face i
// itself and returns what face i - D of row Behind receives (-0.0 leaves that
// face as it is), Behind another row than face i's. Where the face behind is
// in the same row of the field (D 1) those additions are made after the
// chunk's own updates, so that it receives its own contribution first and
// then its neighbour's, as in one plain loop over i. The faces
// Inner..InnerLast run with edge std::false_type and without dependences
// between elements; the others (near the ends of the arrays) with
// std::true_type, where Element checks the bounds of what it reads.
template <class Element>
inline void PairRow(const tidra::BoundedRow<double>& Behind, int D, int First, int Last, int Inner, int InnerLast,
                    Element&& element) {
    if (First > Last) return;
    if (D == 0) {
        // The faces behind lie in another row: each receives its share at once.
        const int inner = std::clamp(Inner, First, Last + 1);
        const int innerLast = std::clamp(InnerLast, inner - 1, Last);
        for (int i = First; i < inner; ++i) Behind[i] += element(i, std::true_type{});
        TIDRA_INDEPENDENT
        for (int i = inner; i <= innerLast; ++i) Behind[i] += element(i, std::false_type{});
        for (int i = innerLast + 1; i <= Last; ++i) Behind[i] += element(i, std::true_type{});
        return;
    }
    double add[PairChunk];
    for (int c0 = First; c0 <= Last; c0 += PairChunk) {
        const int c1 = std::min(Last, c0 + PairChunk - 1);
        const int inner = std::clamp(Inner, c0, c1 + 1);
        const int innerLast = std::clamp(InnerLast, inner - 1, c1);
        for (int i = c0; i < inner; ++i) add[i - c0] = element(i, std::true_type{});
        TIDRA_INDEPENDENT
        for (int i = inner; i <= innerLast; ++i) add[i - c0] = element(i, std::false_type{});
        for (int i = innerLast + 1; i <= c1; ++i) add[i - c0] = element(i, std::true_type{});
        double* const out = &Behind[c0 - D];
        const int count = c1 - c0 + 1;
        TIDRA_INDEPENDENT
        for (int n = 0; n < count; ++n) out[n] += add[n];
    }
}

}  // namespace ModuleHydrodynamic
