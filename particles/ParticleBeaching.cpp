// Beaching of oil particles: the probability of every cell, built once from
// the beaching boxes, and the step that beaches the particles near a closed
// cell face.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "particles/Oil.h"
#include "transport/BoxDif.h"

#include <cmath>
#include <string>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

[[noreturn]] void FailProbabilities(std::string_view code) {
    Stop("Subroutine VerifyBeachingProbabilities; Module ModuleLagrangian. " + std::string(code) + ".");
}

[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(code));
}

// The probabilities of the boxes, one per box of the beaching box file.
std::vector<float> BoxProbabilities(LagrangianObject& Me, int nBoxes) {
    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(nBoxes), NullReal,
                   AllocationStop::Plain("VerifyBeachingProbabilities - ModuleLagrangian - ERR01"));
    int found = 0;
    int stat = SUCCESS_;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, found,
                {.SearchType = ED::FromFile, .Keyword = "BOXES_BEACHING_PROB", .Client = "ModuleLagrangian"}, &stat);
    // A wrong number of values is caught before the general status test, so that the expected and
    // found counts are printed side by side.
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling GetData.");
        WriteLine("Number of box values is incorrect:");
        WriteLine("    NumberOfBoxes =", nBoxes);
        WriteLine("    BoxesData   =", found);
        FailProbabilities("ERR02");
    }
    if (stat != SUCCESS_) FailProbabilities("ERR03");
    // The read can succeed without finding the keyword; the values would then still be the
    // NullReal they were filled with, so this stops too.
    if (found == 0) {
        WriteEmptyLine();
        WriteLine("Error do not have the box beaching probability.");
        FailProbabilities("ERR04");
    }
    return values;
}

}  // namespace

void VerifyBeachingProbabilities(LagrangianObject& Me) {
    const Size3D& s = Me.Size;
    // The array spans the whole of Size, not just WorkSize, because VerifyParticleBeaching reads
    // the cells next to a particle's own. Every cell starts with the default, and cells outside
    // WorkSize keep it.
    AllocateOrStop(Me.BeachingProbability, Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}},
                   Me.DefaultBeachingProb,
                   AllocationStop::Plain("VerifyBeachingProbabilities - ModuleLagrangian - ERR01"));
    if (!Me.State.BeachingBox) return;
    namespace BD = ModuleBoxDif;
    int stat = SUCCESS_;
    BD::Boxes3DView boxes;
    BD::GetBoxes3D(Me.ObjBeachingProbBox, boxes, &stat);
    if (stat != SUCCESS_) Fail("VerifyBeachingProbabilities", "ERR06");
    // The map is given back also when a stop leaves first.
    ScopeExit giveBack([&] {
        int ignored = SUCCESS_;
        BD::UngetBoxDif3D(Me.ObjBeachingProbBox, boxes, &ignored);
    });
    int nBoxes = 0;
    BD::GetNumberOfBoxes(Me.ObjBeachingProbBox, &nBoxes, nullptr, &stat);
    if (stat != SUCCESS_) Fail("VerifyBeachingProbabilities", "ERR07");
    const std::vector<float> values = BoxProbabilities(Me, nBoxes);
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // A number past the last box counts as outside every box.
                const int b = boxes(i, j, k);
                // With three boxes, a cell numbered 3 takes values[2], while cells numbered 0 or 4
                // take the default probability.
                Me.BeachingProbability(i, j, k) =
                    b >= 1 && b <= nBoxes ? values[static_cast<std::size_t>(b - 1)] : Me.DefaultBeachingProb;
            }
    // The guard is released first so that the map is not given back twice; the explicit call
    // below, unlike the guard, checks the status.
    giveBack.Release();
    BD::UngetBoxDif3D(Me.ObjBeachingProbBox, boxes, &stat);
    if (stat != SUCCESS_) Fail("VerifyBeachingProbabilities", "ERR05");
}

void VerifyParticleBeaching(LagrangianObject& Me) {
    const ExternalViews& x = Me.ExternalVar;
    const ParticleGridArrays& g = Me.ParticleGrid;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.Oil) continue;
        int stat = SUCCESS_;
        // Me.OilBeaching is shared by the whole object and overwritten for each oil origin, so it
        // is only meaningful for the origin at hand.
        ModuleOil::GetOilBeaching(o->ObjOil, Me.OilBeaching, &stat);
        if (stat != SUCCESS_) Fail("VerifyParticleBeaching", "ERR01");
        if (!Me.OilBeaching) continue;
        // Tested only once an oil origin asks for beaching, so a run without such an origin needs
        // no probabilities.
        if (!Me.State.AssociateBeachProb) {
            WriteEmptyLine();
            WriteLine("Error calculating beached oil.");
            WriteLine("There is no beaching probabilities associated:");
            WriteLine("    ASSOCIATE_BEACH_PROB must be ON ");
            WriteEmptyLine();
            Fail("VerifyParticleBeaching", "ERR02");
        }
        for (Particle* p = o->FirstPartic; p; p = p->Next) {
            if (p->Beached) continue;
            const Position& at = p->Position;
            const int I = at.I;
            const int J = at.J;
            const int K = at.K;
            // The fractions give the place within the cell. With CellJ = 4.75 and DX = 40, the
            // face towards J + 1 is 0.25 * 40 = 10 away and the face towards J - 1 is 30 away; a
            // BeachingLimit of 12 leaves only the first in reach.
            const float fJ = at.CellJ - std::trunc(at.CellJ);
            const float fI = at.CellI - std::trunc(at.CellI);
            SeedParticleDrawsFromClock();
            const float r = ParticleDraw();
            float DX = 0.0f;
            float DY = 0.0f;
            if (Me.GridType == 1) {
                DX = g.XX(J + 1) - g.XX(J);
                DY = g.YY(I + 1) - g.YY(I);
            } else if (Me.GridType == 2) {
                DX = g.XX_IE(I, J + 1) - g.XX_IE(I, J);
                DY = g.YY_IE(I + 1, J) - g.YY_IE(I, J);
            } else {
                continue;
            }
            const struct {
                int i, j;
                float distance;
            } faces[] = {{I, J + 1, (1.0f - fJ) * DX}, {I, J - 1, fJ * DX}, {I + 1, J, (1.0f - fI) * DY},
                         {I - 1, J, fI * DY}};
            for (const auto& f : faces) {
                if (x.OpenPoints3D(f.i, f.j, K) == 1 || !(f.distance < Me.BeachingLimit)) continue;
                // The probability belongs to the closed neighbour cell, not to the cell the
                // particle is in.
                const float probability = Me.BeachingProbability(f.i, f.j, K);
                // A probability of exactly 1 beaches the particle whatever the draw.
                if (probability == 1.0f || r < probability) p->Beached = true;
                // The first closed face within the limit decides, in the order J + 1, J - 1, I +
                // 1, I - 1, even when the draw leaves the particle afloat. A particle in a corner
                // thus gets one chance in a call, not two.
                break;
            }
        }
    }
}

}  // namespace ModuleLagrangian
