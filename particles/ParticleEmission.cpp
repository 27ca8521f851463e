// Emission of particles: the first emission times, the emissions due at a
// step and the three spatial kinds: point, box and accident slick.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "particles/Oil.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ModuleLagrangian {

using namespace tidra;
namespace MT = ModuleTime;

namespace {

[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(code));
}

constexpr double Pi = 3.141592653589793;
// Draws for one accident particle before the emission gives up.
constexpr int MaxAccidentDraws = 1000;

float Draw() { return ParticleDraw(); }

// A new particle of the origin, with its volumes, appended to its list.
void Emit(Origin& o, Particle* p, float volume) {
    p->Volume = volume;
    p->VolumeEmitted = volume;
    if (o.State.Oil) p->VolumeOil = volume;
    InsertParticleToList(o, p, true);
}

// The particle returned is in no list yet: the caller must either pass it to Emit or delete it.
Particle* NewParticle(Origin& o) {
    Particle* p = nullptr;
    AllocateNewParticle(p, o.nProperties, o.NextParticID);
    return p;
}

bool Open(const LagrangianObject& Me, int i, int j, int k) { return Me.ExternalVar.OpenPoints3D(i, j, k) == 1; }

// A point origin was located in its column at the start of the run; each of
// its particles is located in the column as it is at the emission, as the
// origin's depth was given: at the surface when it floats, at its layer
// coordinate, or at its depth. (A continuous origin's layer coordinate taken
// from the start would put a later particle at a depth of its own: one run
// and its child, which starts at another level, would then part.)
void LocateInTheColumnNow(const LagrangianObject& Me, const Origin& o, Position& at) {
    // Only one of Z and CellK is taken as given and the other is derived from it. A floating
    // origin takes Z from SZZ at the top layer, KUB, whatever depth it held before.
    if (o.Movement.Float) {
        at.Z = Me.ExternalVar.SZZ(at.I, at.J, Me.WorkSize.KUB);
        PositionZToCellK(Me, at);
    } else if (at.DepthCellsGiven) {
        PositionCellKToZ(Me, at);
    } else {
        PositionZToCellK(Me, at);
    }
    // K comes last because it is derived from CellK, which the branches above have either kept or
    // just computed.
    PositionCellKToK(at);
}

void EmitBySpace(LagrangianObject& Me, Origin& o) {
    switch (o.EmissionSpatial) {
        case 1:
            EmissionPoint(Me, o);
            break;
        case 2:
            EmissionAccident(Me, o);
            break;
        case 3:
            EmissionBox(Me, o);
            break;
        default:
            break;
    }
}

}  // namespace

// Kind 1 repeats every DT_Emit and gets its first time here. Kind 2 emits once, here, and not at
// all for an origin with Old on; ParticleEmission passes over it.
void ConstructEmission(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (o->EmissionTemporal == 1) {
            // An origin with Old on waits a full interval before emitting again. In both cases
            // StartEmission is the earliest time: with Now at 0 s and a start at 1800 s, nothing
            // is emitted here and NextEmission becomes 1800 s.
            o->NextEmission = o->Old ? MT::TimePlusSeconds(Me.Now, o->DT_Emit) : Me.Now;
            if (MT::TimeLessThan(o->NextEmission, o->StartEmission)) o->NextEmission = o->StartEmission;
            // The emission at the start stands for the first interval: the
            // next one is an interval later, not at the first step.
            if (MT::TimeGreaterEqual(Me.Now, o->NextEmission)) {
                EmitBySpace(Me, *o);
                o->NextEmission = MT::TimePlusSeconds(Me.Now, o->DT_Emit);
            }
        } else if (o->EmissionTemporal == 2 && !o->Old) {
            EmitBySpace(Me, *o);
        }
    }
}

void ParticleEmission(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (o->EmissionTemporal != 1) continue;
        // Both ends are inclusive, so an emission falling exactly on StopEmission still takes
        // place. The next time is counted from Now, and an origin emits at most once in a call.
        if (MT::TimeGreaterEqual(Me.Now, o->NextEmission) && MT::TimeLessEqual(Me.Now, o->StopEmission)) {
            EmitBySpace(Me, *o);
            o->NextEmission = MT::TimePlusSeconds(Me.Now, o->DT_Emit);
        }
    }
}

void EmissionPoint(LagrangianObject& Me, Origin& o) {
    // A repeated emission shares out the volume that flows in one interval: a flow of 0.5 over 600
    // s with 100 particles gives 3 each. Otherwise PointVolume is shared equally.
    const float volume = o.EmissionTemporal == 1 ? o.Flow * o.DT_Emit / static_cast<float>(o.NbrPartic)
                                                 : o.PointVolume / static_cast<float>(o.NbrPartic);
    // A copy is located, so the origin keeps its position as given and the next emission starts
    // from it again. All particles of one emission share this place.
    Position at = o.Position;
    LocateInTheColumnNow(Me, o, at);
    for (int n = 0; n < o.NbrPartic; ++n) {
        Particle* p = NewParticle(o);
        p->Position = at;
        Emit(o, p, volume);
    }
}

void EmissionBox(LagrangianObject& Me, Origin& o) {
    // Incrp is the stride of the horizontal loops below; with zero they would never end.
    if (o.Incrp <= 0) {
        WriteLine(IncrpNotPositiveText + o.Name);
        Fail("EmissionBox", "ERR02");
    }
    ModuleBoxDif::Boxes3DView boxes;
    int stat = SUCCESS_;
    ModuleBoxDif::GetBoxes3D(Me.ObjParticBox, boxes, &stat);
    if (stat != SUCCESS_) Fail("EmissionBox", "ERR01");
    const Size3D& w = Me.WorkSize;
    const ParticleGridArrays& g = Me.ParticleGrid;
    const float thickness = o.Movement.ThicknessMeters;
    // The remainder lives for one call only, so each emission starts without any volume left from
    // the one before.
    float carried = 0.0f;
    // The number of particles of a cell of volume v, the remainder carried on.
    const auto count = [&](float v) {
        // Without a positive BoxVolInic each chosen cell gets one particle, which later takes the
        // volume of its cell.
        if (!(o.BoxVolInic > 0.0f)) return 1;
        v += carried;
        // With BoxVolInic 10 and two cells of 25, the first cell gives 2 particles and carries 5,
        // and the second, counted as 30, gives 3 and carries nothing. Rounding each cell down by
        // itself would give only 4.
        const int n = SaturatingInt(v / o.BoxVolInic);
        carried = v - static_cast<float>(n) * o.BoxVolInic;
        return n;
    };
    const auto placeHorizontally = [&](Particle& p, int i, int j) {
        // Cell j spans the coordinates j - 1 to j, so a draw of 0.3 in cell 5 gives 4.3. X, Y and
        // the indices are derived from these coordinates and must follow them.
        p.Position.CellJ = static_cast<float>(j - 1) + Draw();
        p.Position.CellI = static_cast<float>(i - 1) + Draw();
        PositionCellsToXY(Me, p.Position);
        PositionCellsToIJ(p.Position);
    };
    if (!o.Movement.Float) {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; j += o.Incrp)
                for (int i = w.ILB; i <= w.IUB; i += o.Incrp) {
                    if (boxes(i, j, k) != o.BoxNumber || !Open(Me, i, j, k)) continue;
                    const int n = count(static_cast<float>(Me.ExternalVar.VolumeZ(i, j, k)));
                    for (int m = 0; m < n; ++m) {
                        Particle* p = NewParticle(o);
                        placeHorizontally(*p, i, j);
                        // The height within the layer is drawn as well, then turned into Z with
                        // the column as it is now.
                        p->Position.CellK = static_cast<float>(k - 1) + Draw();
                        PositionCellKToZ(Me, p->Position);
                        PositionCellKToK(p->Position);
                        const Position& at = p->Position;
                        Emit(o, p,
                             o.BoxVolInic > 0.0f ? o.BoxVolInic
                                                 : static_cast<float>(Me.ExternalVar.VolumeZ(at.I, at.J, at.K)));
                    }
                }
    } else {
        // Floating particles look only at the top layer: both the box number and the open test are
        // those of KUB.
        const int k = w.KUB;
        for (int j = w.JLB; j <= w.JUB; j += o.Incrp)
            for (int i = w.ILB; i <= w.IUB; i += o.Incrp) {
                if (boxes(i, j, k) != o.BoxNumber || !Open(Me, i, j, k)) continue;
                // The volume counted is that of a surface film, the cell area times the thickness,
                // rather than that of the water in the cell.
                const int n = count(g.AreaCell(i, j) * thickness);
                for (int m = 0; m < n; ++m) {
                    Particle* p = NewParticle(o);
                    placeHorizontally(*p, i, j);
                    p->Position.Z = Me.ExternalVar.SZZ(i, j, k);
                    PositionZToCellK(Me, p->Position);
                    PositionCellKToK(p->Position);
                    float volume = o.BoxVolInic;
                    if (!(o.BoxVolInic > 0.0f)) {
                        // The single particle of the cell takes the film volume, worked out from
                        // the face coordinates of the grid type.
                        volume = Me.GridType == 1
                                     ? (g.XX(j + 1) - g.XX(j)) * (g.YY(i + 1) - g.YY(i)) * thickness
                                     : (g.XX_IE(i, j + 1) - g.XX_IE(i, j)) * (g.YY_IE(i + 1, j) - g.YY_IE(i, j)) *
                                           thickness;
                    }
                    Emit(o, p, volume);
                }
            }
    }
    ModuleBoxDif::UngetBoxDif3D(Me.ObjParticBox, boxes, &stat);
    if (stat != SUCCESS_) Fail("EmissionBox", "ERR01");
}

// Places NbrPartic particles of equal volume over a circular slick: one at the origin's position
// and the others at random around it, in open water.
void EmissionAccident(LagrangianObject& Me, Origin& o) {
    float area = 0.0f;
    if (o.AccidentMethod == 1) {
        if (!o.ObjOil) {
            WriteLine("Origin : " + o.Name);
            for (std::string_view lines = FayWithoutOilLines; !lines.empty();) {
                // Prints the text line by line; the two min calls let a last line without a
                // newline end the loop cleanly.
                const std::size_t end = std::min(lines.find('\n'), lines.size());
                WriteLine(std::string(lines.substr(0, end)));
                lines.remove_prefix(std::min(end + 1, lines.size()));
            }
            Fail("EmissionAccident", "ERR01");
        }
        float api = 0.0f;
        int stat = SUCCESS_;
        ModuleOil::GetOilAPI(o.ObjOil, api, &stat);
        if (stat != SUCCESS_) Fail("EmissionAccident", "ERR01");
        area = ModuleOil::F_FayArea(o.PointVolume, api);
    } else {
        // Any other method spreads the volume at a fixed thickness: a volume of 50 at 0.001 covers
        // an area of 50000.
        area = o.PointVolume / o.Movement.ThicknessMeters;
    }
    const float perParticle = area / static_cast<float>(o.NbrPartic);
    const float volume = o.PointVolume / static_cast<float>(o.NbrPartic);
    Particle* centre = NewParticle(o);
    // The centre particle takes the origin's position as it stands, without the search for open
    // water that the others go through.
    centre->Position = o.Position;
    Emit(o, centre, volume);
    // Without a positive area the slick is its centre alone.
    if (!(perParticle > 0.0f)) return;
    // The radius of the circle with this area: an area of 314 gives about 10.
    const float radius = std::sqrt(area / static_cast<float>(Pi));
    const Size3D& w = Me.WorkSize;
    // The centre counts as the first particle. With an area of 100 and 4 particles, s takes 25, 50
    // and 75 and stops at the limit of 87.5, which makes 3 more. The half step in the limit keeps
    // rounding in the sum from adding or losing one.
    for (float s = perParticle; s < std::abs(area - 0.5f * perParticle); s += perParticle) {
        Particle* p = NewParticle(o);
        Position& at = p->Position;
        bool placed = false;
        for (int draws = 0; draws < MaxAccidentDraws && !placed; ++draws) {
            const double angle = 2.0 * Pi * static_cast<double>(Draw());
            const float distance = radius * Draw();
            at.X = o.Position.X + distance * static_cast<float>(std::cos(angle));
            at.Y = o.Position.Y + distance * static_cast<float>(std::sin(angle));
            at.Z = o.Position.Z;
            PositionXYToCells(Me, at);
            PositionCellsToIJ(at);
            // The index bounds are tested before Open, which would otherwise read outside the
            // array for a draw beyond the grid.
            placed = at.I >= w.ILB && at.I <= w.IUB && at.J >= w.JLB && at.J <= w.JUB && Open(Me, at.I, at.J, w.KUB);
        }
        if (!placed) {
            // The particle has not been through Emit, so no list owns it and it must be deleted
            // here before the stop.
            delete p;
            WriteLine("Accident particle can not be placed in open water for Origin : " + o.Name);
            Fail("EmissionAccident", "ERR02");
        }
        PositionZToCellK(Me, at);
        PositionCellKToK(at);
        // Only the top layer was tested while drawing, so the cell at the origin's depth may still
        // be closed. The particle is then moved up to the surface, which is known to be open.
        if (!Open(Me, at.I, at.J, at.K)) {
            at.Z = Me.ExternalVar.SZZ(at.I, at.J, w.KUB);
            PositionZToCellK(Me, at);
            PositionCellKToK(at);
        }
        Emit(o, p, volume);
    }
}

}  // namespace ModuleLagrangian
