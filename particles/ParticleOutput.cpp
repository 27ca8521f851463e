// ModuleLagrangian: an output instant in both result files: the instant and
// its time, the vertical grid and the open points, the particle list of every
// origin and group, the grid concentration and oil thickness of every group
// and the monitoring fields.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/Bathymetry.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

[[noreturn]] void Fail(std::string_view code) { Stop("ParticleOutput - ModuleLagrangian - " + std::string(code)); }

void Check(int stat, std::string_view code) {
    if (stat != SUCCESS_) Fail(code);
}

// One quantity of a particle list: its HDF4 name and units, and its HDF5
// group, data set and units (no HDF5 group: written to the HDF4 file only).
struct Quantity {
    std::string_view Name4;
    std::string_view Units4;
    std::string_view Group5;
    std::string_view Name5;
    std::string_view Units5;
};

enum class Value { X, Y, Z, InvZ, Volume, OriginID };

struct ListQuantity {
    Quantity Names;
    Value Of;
};

// In the order they are written.
constexpr std::array<ListQuantity, 6> ListQuantities{{
    {{"XPos", "m", "X Pos", "X Position", "m"}, Value::X},
    {{"YPos", "m", "Y Pos", "Y Position", "m"}, Value::Y},
    {{"ZPos", "m", "Z Pos", "Z Position", "m"}, Value::Z},
    {{"InvZPos", "m", "", "", ""}, Value::InvZ},
    {{"Volume", "m3", "Volume", "Volume", "m3"}, Value::Volume},
    {{"OriginID", "--", "Origin ID", "Origin ID", "-"}, Value::OriginID},
}};
constexpr Quantity BeachState{"OilState", "--", "Beach Prop.", "Beach State", "--"};

float ListValue(const LagrangianObject& Me, Value of, const Origin& o, const Particle& p, float MaxDepth) {
    switch (of) {
    case Value::X: return Me.GridType == 2 ? PositionCellsToGridXY(Me, p.Position, 1) : p.Position.X;
    case Value::Y: return Me.GridType == 2 ? PositionCellsToGridXY(Me, p.Position, 2) : p.Position.Y;
    case Value::Z: return p.Position.Z;
    case Value::InvZ: return MaxDepth - p.Position.Z;
    case Value::Volume: return p.Volume;
    case Value::OriginID: break;
    }
    return static_cast<float>(o.ID);
}

// The particle list of one origin or of one group's origins: filled into the
// instance's list, then written into the HDF4 group ParentRef and the HDF5
// group Path + "/" + the quantity's group.
class ParticleList {
public:
    ParticleList(LagrangianObject& Me, int ParentRef, std::string Path, std::string_view Failure)
        : me_(Me), parent_(ParentRef), path_(std::move(Path)), failure_(Failure) {}

    // Fills the list from the particles of the origins taken among those
    // from First up to Last (excluded), in list order, value(origin,
    // particle) each; returns the count.
    template <class Take, class Get>
    int Fill(const Origin* First, const Origin* Last, Take take, Get value) {
        int n = 0;
        for (const Origin* o = First; o != Last; o = o->Next) {
            if (!take(*o)) continue;
            if (me_.Scratch.List.size() < static_cast<std::size_t>(n + o->nParticle))
                me_.Scratch.List.resize(static_cast<std::size_t>(n + o->nParticle));
            for (const Particle* p = o->FirstPartic; p; p = p->Next) {
                if (static_cast<std::size_t>(n) >= me_.Scratch.List.size()) me_.Scratch.List.resize(n + 1u);
                me_.Scratch.List[static_cast<std::size_t>(n++)] = value(*o, *p);
            }
        }
        return n;
    }
    // Writes the first n values of the list; a failing HDF5 write stops with
    // the list's code (none: not examined).
    void Write(int n, std::string_view Name4, std::string_view Units4, std::string_view Group5,
               std::string_view Name5, std::string_view Units5) {
        if (n <= 0) return;
        const Array1DView<const float> list(me_.Scratch.List.data(), Bounds<1>{{1}, {n}});
        ModuleHDFOutput::HDFWriteParticleData(me_.ObjHDF4, parent_, me_.NextOutput, Name4, Units4, list);
        if (Group5.empty()) return;
        int stat = SUCCESS_;
        ModuleHDF5::HDF5WriteDataR4(me_.ObjHDF5, path_ + "/" + std::string(Group5), Name5, Units5, list, {}, {},
                                    me_.NextOutput, &stat);
        if (stat != SUCCESS_ && !failure_.empty()) Fail(failure_);
    }
    void Write(int n, const Quantity& q) { Write(n, q.Name4, q.Units4, q.Group5, q.Name5, q.Units5); }

private:
    LagrangianObject& me_;
    int parent_;
    std::string path_;
    std::string_view failure_;
};

// The HDF5 limits of a list of n particles.
void ListLimits(LagrangianObject& Me, int n) {
    int stat = SUCCESS_;
    ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, 1, n, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, "ERR04");
}

// A property named "larvae": its concentration per larva weight, from the
// age the origin's first property "age" gives.
float LarvaeValue(const Origin& o, const Particle& p, int Larvae) {
    int a = 1;
    for (const OriginProperty* q = o.FirstProperty; q; q = q->Next, ++a)
        if (Trim(q->Name) == "age") break;
    // Without an age (the data file reader refuses such an origin) the
    // concentration is written as it is.
    if (a > o.nProperties) return p.Concentration(Larvae);
    return p.Concentration(Larvae) / LarvaeWeight(LarvaeLength(p.Concentration(a))) / 50.0f;
}

void WriteOriginLists(LagrangianObject& Me, float MaxDepth) {
    Array1D<int>& perGroup = Me.Scratch.GroupParticleCount;
    perGroup.Allocate(Bounds<1>{{1}, {Me.nGroups}}, 0);
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        ListLimits(Me, o->nParticle);
        ParticleList list(Me, o->VGroup, "/Results/" + TrimRight(o->Name), "ERR05");
        const auto only = [](const Origin&) { return true; };
        for (const ListQuantity& q : ListQuantities) {
            const int n = list.Fill(o, o->Next, only, [&](const Origin& x, const Particle& p) {
                return ListValue(Me, q.Of, x, p, MaxDepth);
            });
            list.Write(n, q.Names);
        }
        if (o->State.Oil && Me.State.AssociateBeachProb) {
            const int n =
                list.Fill(o, o->Next, only, [](const Origin&, const Particle& p) { return p.Beached ? 2.0f : 1.0f; });
            list.Write(n, BeachState);
        }
        int number = 1;
        for (const OriginProperty* prop = o->FirstProperty; prop; prop = prop->Next, ++number) {
            const bool larvae = Trim(prop->Name) == "larvae";
            const int n = list.Fill(o, o->Next, only, [&](const Origin& x, const Particle& p) {
                return larvae ? LarvaeValue(x, p, number) : p.Concentration(number);
            });
            const std::string name = TrimRight(prop->Name);
            list.Write(n, name, TrimRight(prop->Units), name, name, TrimRight(prop->Units));
        }
        for (int g = 1; g <= Me.nGroups; ++g)
            if (Me.GroupIDs(g) == o->GroupID) perGroup(g) += o->nParticle;
    }
}

void WriteGroupLists(LagrangianObject& Me, float MaxDepth) {
    if (Me.nOrigins <= 1) return;
    for (int g = 1; g <= Me.nGroups; ++g) {
        const int count = Me.Scratch.GroupParticleCount(g);
        if (count <= 1) continue;
        const int group = Me.GroupIDs(g);
        ListLimits(Me, count);
        ParticleList list(Me, Me.Data1DVGroup(g), "/Results/" + GroupName(group) + "/Data_1D", {});
        const auto inGroup = [group](const Origin& x) { return x.GroupID == group; };
        for (const ListQuantity& q : ListQuantities) {
            const int n = list.Fill(Me.FirstOrigin, nullptr, inGroup, [&](const Origin& x, const Particle& p) {
                return ListValue(Me, q.Of, x, p, MaxDepth);
            });
            list.Write(n, q.Names);
        }
        // Written whenever particles carry oil: 2 for a beached particle of an
        // oil origin while beaching is on, 1 for every other particle.
        if (Me.State.Oil) {
            const bool beaching = Me.State.AssociateBeachProb;
            const int n = list.Fill(Me.FirstOrigin, nullptr, inGroup, [beaching](const Origin& x, const Particle& p) {
                return beaching && x.State.Oil && p.Beached ? 2.0f : 1.0f;
            });
            list.Write(n, BeachState);
        }
        const Origin* first = Me.FirstOrigin;
        while (first && first->GroupID != group) first = first->Next;
        int number = 1;
        for (const OriginProperty* prop = first ? first->FirstProperty : nullptr; prop; prop = prop->Next, ++number) {
            const int n = list.Fill(Me.FirstOrigin, nullptr, inGroup, [number](const Origin&, const Particle& p) {
                return p.Concentration(number);
            });
            const std::string name = TrimRight(prop->Name);
            list.Write(n, name, TrimRight(prop->Units), name, name, TrimRight(prop->Units));
        }
    }
}

}  // namespace

float LarvaeLength(float Age) {
    if (Age <= 11.0f) return Age * 0.45454547f + 5.0f;
    if (Age > 11.0f && Age <= 46.0f) return (Age - 11.0f) * 0.71428573f + 11.0f;
    WriteLine("Larvae to OLD....");
    Fail("ERR01");
}

float LarvaeWeight(float Length) { return std::exp(3.78f * std::log(Length) - 2.95f); }

float PositionCellsToGridXY(const LagrangianObject& Me, const Position& P, int Direction) {
    if (Direction == 1) {
        const float f = P.CellJ - std::trunc(P.CellJ);
        const auto& XX = Me.ExternalVar.XX;
        return XX(P.J) + (XX(P.J + 1) - XX(P.J)) * f;
    }
    const float f = P.CellI - std::trunc(P.CellI);
    const auto& YY = Me.ExternalVar.YY;
    return YY(P.I) + (YY(P.I + 1) - YY(P.I)) * f;
}

void WriteGridConcentration(LagrangianObject& Me, int GroupIndex, Array4D<float>& GridConcentration) {
    const Size3D& s = Me.Size;
    const Size3D& w = Me.WorkSize;
    const int group = Me.GroupIDs(GroupIndex);
    const std::string path = "/Results/" + GroupName(group) + "/Data_3D/";
    int ignored = SUCCESS_;
    ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &ignored);
    const Origin* first = Me.FirstOrigin;
    while (first && first->GroupID != group) first = first->Next;
    const int nP = GridConcentration.GetBounds().Upper[3];
    int n = 1;
    for (const OriginProperty* prop = first ? first->FirstProperty : nullptr; prop && n <= nP;
         prop = prop->Next, ++n) {
        // Each property's slice of the concentration is a field over Size.
        const Array3DView<const float> field(&GridConcentration(s.ILB, s.JLB, s.KLB, n), BoundsOf(s));
        const std::string name = TrimRight(prop->Name);
        const std::string units = TrimRight(prop->Units);
        ModuleHDFOutput::HDFWriteParticleData(Me.ObjHDF4, Me.Data3DVGroup(GroupIndex), Me.NextOutput, name + "_3D",
                                              units, {}, {}, field);
        ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, path + name, name, units, {}, {}, field, Me.NextOutput, &ignored);
    }
}

void WriteGridThickness(LagrangianObject& Me) {
    const Size3D& s = Me.Size;
    const Size3D& w = Me.WorkSize;
    int ignored = SUCCESS_;
    ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, std::nullopt, std::nullopt, &ignored);
    Array2D<float>& field = Me.Scratch.Thickness;
    for (int g = 1; g <= Me.nGroups; ++g) {
        // The oil origins of the group with particles: one field, the sum of
        // their thicknesses (an origin without floating volume adds none).
        bool any = false;
        for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
            if (o->GroupID != Me.GroupIDs(g) || !o->State.Oil || o->nParticle < 1) continue;
            if (!any) field.Allocate(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f);
            any = true;
            const OriginOil& oil = o->Oil;
            if (!(oil.VolumeTotal != 0.0f) || !oil.GridThickness.Allocated()) continue;
            const float scale = 1000.0f * oil.VolumeOilTotal / oil.VolumeTotal;
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) field(i, j) += oil.GridThickness(i, j) * scale;
        }
        if (!any) continue;
        ModuleHDFOutput::HDFWriteParticleData(Me.ObjHDF4, Me.Data2DVGroup(g), Me.NextOutput, "Thickness_2D", "mm", {},
                                              field);
        ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, "/Results/" + GroupName(Me.GroupIDs(g)) + "/Data_2D/Thickness_2D",
                                    "Thickness_2D", "mm", {}, field, {}, Me.NextOutput, &ignored);
    }
}

void ParticleOutput(LagrangianObject& Me) {
    int stat = SUCCESS_;
    float MaxDepth = 0.0f;
    ModuleBathymetry::GetMaximumDepth(Me.ObjBathymetry, MaxDepth, &stat);
    Check(stat, "ERR00");
    const ModuleTime::DateTime now = Me.Now;
    if (!Me.OutputON || !Me.OutputTimes.Contains(Me.NextOutput) ||
        !ModuleTime::TimeGreaterEqual(now, Me.OutputTimes(Me.NextOutput)))
        return;

    // The instant in the HDF4 file, its date parts cut to whole numbers.
    std::array<float, 6> parts{};
    ModuleTime::ExtractDate(now, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    std::array<int, 6> date{};
    for (std::size_t n = 0; n < 6; ++n) date[n] = static_cast<int>(parts[n]);
    std::string instant, notDefined;
    ModuleHDFOutput::GetHDFNames({.Instant = &instant, .NotDefined = &notDefined});
    ModuleHDFOutput::SetHDFOutputParameters(Me.ObjHDF4,
                                            {.VGroupName = instant, .VGroupClass = instant,
                                             .OutputNumber = Me.NextOutput, .DataSetName = notDefined, .Units = "---"},
                                            &stat);
    Check(stat, "ERR01");
    ModuleHDFOutput::HDFWriteInstant(Me.ObjHDF4, 0.0f, date, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, "ERR01");

    // The time in the HDF5 file keeps the fraction of the second.
    const Size3D& w = Me.WorkSize;
    namespace H5 = ModuleHDF5;
    H5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB - 1, w.KUB, &stat);
    Check(stat, "ERR02");
    H5::HDF5WriteDataR4(Me.ObjHDF5, "/Grid/VerticalZ", "Vertical", "m", {}, {}, Me.ExternalVar.SZZ, Me.NextOutput,
                        &stat);
    Check(stat, "ERR03");
    H5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &stat);
    Check(stat, "ERR04");
    H5::HDF5WriteDataI4(Me.ObjHDF5, "/Grid/OpenPoints", "OpenPoints", "-", {}, {}, Me.ExternalVar.OpenPoints3D,
                        Me.NextOutput, &stat);
    Check(stat, "ERR05");

    WriteOriginLists(Me, MaxDepth);
    if (Me.State.WQM || Me.State.T90)
        for (int g = 1; g <= Me.nGroups; ++g) {
            FillGridConcentration(Me, g, Me.Scratch.GridConcentration);
            WriteGridConcentration(Me, g, Me.Scratch.GridConcentration);
        }
    if (Me.State.Oil) WriteGridThickness(Me);
    WriteGroupLists(Me, MaxDepth);
    if (Me.State.Monitor) WriteMonitorOutput(Me);

    // The instant's time is listed once its fields are written, so that a
    // reader never finds an instant whose fields are missing.
    H5::HDF5SetLimits(Me.ObjHDF5, 1, 6, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, "ERR00");
    H5::HDF5WriteDataR4(Me.ObjHDF5, "/Time", "Time", "YYYY/MM/DD HH:MM:SS",
                        Array1DView<const float>(parts.data(), Bounds<1>{{1}, {6}}), {}, {}, Me.NextOutput, &stat);
    Check(stat, "ERR01");
    ++Me.NextOutput;
    H5::HDF5FlushMemory(Me.ObjHDF5, &stat);
    Check(stat, "ERR99");
}

}  // namespace ModuleLagrangian
