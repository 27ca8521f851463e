// The initial particle file through ReadFinalPartic, on a grid of 4 rows, 5
// columns and 3 layers with its real modules (the oil state of an oil origin
// is read into an oil instance started on that grid); the particle data file
// holds no origin, so no old origin has a partner. The input is the file.
// A file that reads goes on into what a step does with its particles: they
// are located again on the grid and give the grid concentration.
// Afterwards the old origins are deleted and the grid modules must be back
// to their holders.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes one file of each kind there through the
// module's own writer and exits.
#include "FuzzGrid.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "particles/Oil.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace tidra::fuzz;
namespace ED = ModuleEnterData;
namespace LG = ModuleLagrangian;

namespace {

const ModuleTime::DateTime Begin = FuzzDate(2005, 3, 1);

const char* const OilKeywords = "API : 30\nPOURPOINT : -10\nTEMPVISCREF : 15\nVISCREF : -1\nVISCCINREF : 100\n";

void KillOil(LG::Origin& o, int* STAT) { ModuleOil::KillOil(o.ObjOil, STAT); }

// The particle instance over the grid, its data file open.
class Run {
public:
    explicit Run(const std::string& data)
        : grid_(BathymetryText(4, 5, std::vector<float>(20, 2.5f)), ThreeLayers(), Begin, FuzzDate(2005, 3, 2),
                60.0f, true) {
        const ModuleMap::MapHandle map = grid_.Map;
        Me.ObjTime = grid_.Clock;
        Me.ObjBathymetry = map->ObjBathymetry;
        Me.ObjHorizontalGrid = map->ObjHorizontalGrid;
        Me.ObjHorizontalMap = map->ObjHorizontalMap;
        Me.ObjGeometry = map->ObjGeometry;
        Me.ObjMap = map;
        Me.Size = map->ObjGeometry->Size;
        Me.WorkSize = map->ObjGeometry->WorkSize;
        Me.DT_Partic = 60.0f;
        Me.Now = Begin;
        LG::SetSubModelKills({.KillOil = &KillOil});
        ED::ConstructEnterData(WriteInput("particles.dat", data), Me.ObjEnterData);
        Check(Me.ObjEnterData != nullptr, "the data file opens");
    }
    ~Run() {
        Release("deleting the origins", [&] {
            while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
            while (Me.FirstOrigin) LG::DeleteOrigin(Me.FirstOrigin, Me.FirstOrigin, Me.nOrigins);
        });
        if (!Me.ObjEnterData) return;
        Check(!Me.ObjEnterData->BlockLock, "the data file kept its block lock");
        CheckIdle(&Me.ObjEnterData->Header, "the particle data file");
        Release("closing the data file", [&] { ED::KillEnterData(Me.ObjEnterData); });
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // What a step does with the particles read: the old origins become the
    // origins of one group (their properties' ambient concentration given, as
    // a data file may give it), every particle is located again from its
    // position as the movement locates a particle that did not move, and the
    // group's grid concentration and the particles' masses are computed over
    // the grid's views.
    void StepTheParticles() {
        const ModuleMap::MapHandle map = grid_.Map;
        const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
        LG::ExternalViews& x = Me.ExternalVar;
        x.SZZ = g.SZZ;
        x.DWZ = g.CellThickness;
        x.VolumeZ = g.CellVolume;
        x.KFloor = g.KFloorZ;
        x.WaterPoints3D = map->WaterPoints3D;
        Me.GridType = 1;
        Me.ParticleGrid.XX.Allocate(tidra::Bounds<1>{{Me.Size.JLB}, {Me.Size.JUB}}, 0.0f);
        Me.ParticleGrid.YY.Allocate(tidra::Bounds<1>{{Me.Size.ILB}, {Me.Size.IUB}}, 0.0f);
        for (int j = Me.Size.JLB; j <= Me.Size.JUB; ++j) Me.ParticleGrid.XX(j) = 100.0f * static_cast<float>(j - 1);
        for (int i = Me.Size.ILB; i <= Me.Size.IUB; ++i) Me.ParticleGrid.YY(i) = 50.0f * static_cast<float>(i - 1);
        Me.FirstOrigin = Me.FirstOldOrigin;
        Me.nOrigins = Me.nOldOrigins;
        Me.FirstOldOrigin = nullptr;
        Me.nOldOrigins = 0;
        Me.nGroups = 1;
        Me.GroupIDs.Allocate(tidra::Bounds<1>{{1}, {1}}, 1);
        const tidra::Size3D& w = Me.WorkSize;
        for (LG::Origin* o = Me.FirstOrigin; o; o = o->Next) {
            o->GroupID = 1;
            for (LG::OriginProperty* p = o->FirstProperty; p; p = p->Next) {
                p->HaveAmbientConcentration = true;
                p->AmbientConcentration = 0.0f;
            }
            for (LG::Particle* p = o->FirstPartic; p; p = p->Next) {
                LG::Position next = p->Position;
                LG::PositionXYToCells(Me, next);
                LG::PositionCellsToIJ(next);
                if (next.I < w.ILB || next.I > w.IUB || next.J < w.JLB || next.J > w.JUB) continue;
                if (x.WaterPoints3D(next.I, next.J, p->Position.K) != 1) continue;
                LG::PositionZToCellK(Me, next);
                LG::PositionCellKToK(next);
                Check(next.K >= w.KLB && next.K <= w.KUB, "a particle located beyond the layers");
                p->Position = next;
            }
        }
        LG::ComputeParticMass(Me);
        tidra::Array4D<float> concentration;
        LG::FillGridConcentration(Me, 1, concentration);
    }

    LG::LagrangianObject Me;

private:
    ModelGrid grid_;
};

// Appends an origin carrying the properties named, with particles of distinct fields.
LG::Origin& AddOrigin(LG::LagrangianObject& me, const std::string& name, const std::vector<std::string>& properties,
                      int particles) {
    LG::Origin* o = nullptr;
    LG::AllocateNewOrigin(o);
    o->Name = name;
    LG::Origin** tail = &me.FirstOrigin;
    while (*tail) tail = &(*tail)->Next;
    *tail = o;
    o->ID = ++me.nOrigins;
    for (const std::string& p : properties) {
        LG::OriginProperty* property = nullptr;
        LG::AllocateNewProperty(property);
        property->Name = p;
        LG::InsertPropertyToList(me, *o, property, true);
    }
    for (int n = 0; n < particles; ++n) {
        LG::Particle* p = nullptr;
        LG::AllocateNewParticle(p, o->nProperties, o->NextParticID);
        p->Position = {2, 3, 2, 250.0f, 75.0f, 15.0f, 1.5f, 2.5f, 1.5f};
        p->Volume = p->VolumeEmitted = 10.0f + static_cast<float>(n);
        p->VolumeIncrement = 0.5f;
        p->VolumeOil = 4.0f;
        p->Beached = n == 1;
        LG::InsertParticleToList(*o, p, true);
    }
    return *o;
}

// The seed files: no origin, origins without oil, and an oil origin with its
// oil state.
void WriteSeeds(const char* dir) {
    for (int kind = 0; kind < 3; ++kind) {
        std::string bytes;
        RunInput([&] { ShowStop([&] {
            Run run(std::string("<BeginOrigin>\n<<BeginOil>>\n") + OilKeywords + "OIL_EVAPORATION : 1\n<<EndOil>>\n"
                    "<EndOrigin>\n");
            LG::LagrangianObject& me = run.Me;
            if (kind == 1) {
                AddOrigin(me, "plume", {"temperature", "salinity"}, 2);
                AddOrigin(me, "bare", {}, 1);
            }
            if (kind == 2) {
                LG::Origin& o = AddOrigin(me, "slick", {"oil"}, 2);
                const tidra::Size3D& s = me.Size;
                o.Oil.GridThickness.Allocate(tidra::Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.001f);
                int client = 0;
                bool found = false;
                int stat = -1;
                ED::ExtractBlockFromBuffer(me.ObjEnterData, client, "<BeginOrigin>", "<EndOrigin>", found);
                ED::ExtractBlockFromBlock(me.ObjEnterData, client, "<<BeginOil>>", "<<EndOil>>", found);
                ModuleOil::StartOil1(o.ObjOil, o.ObjOil, me.ObjTime, me.ObjBathymetry, me.ObjHorizontalMap,
                                     me.ObjHorizontalGrid, me.ObjGeometry, me.ObjMap, me.DT_Partic, me.ObjEnterData,
                                     false, std::nullopt, ED::FromBlockInBlock, &stat);
                ED::Block_Unlock(me.ObjEnterData, client);
                Check(stat == 0, "the seed's slick starts");
            }
            me.Files.Final = ScratchDir() + "/seed.ptf";
            LG::WriteFinalPartic(me);
            std::ifstream in(me.Files.Final, std::ios::binary);
            bytes = std::string(std::istreambuf_iterator<char>(in), {});
        }); });
        std::ofstream out(std::filesystem::path(dir) / ("kind-" + std::to_string(kind)), std::ios::binary);
        out << bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TIDRA_FUZZ_SEEDS")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunInput([&] {
        Run run("DT_PARTIC : 60\n");
        run.Me.Files.Initial = WriteInput("initial.ptf", data, size);
        ShowStop([&] { LG::ReadFinalPartic(run.Me); });
        int n = 0;
        for (const LG::Origin* o = run.Me.FirstOldOrigin; o; o = o->Next) {
            Check(o->ID == ++n, "an old origin's identifier is not its place");
            Check(!o->State.Oil || o->ObjOil, "an oil origin without its oil instance");
            int particles = 0;
            for (const LG::Particle* p = o->FirstPartic; p; p = p->Next) ++particles;
            Check(particles == o->nParticle, "a particle count does not match the list");
        }
        ShowStop([&] { run.StepTheParticles(); });
    });
    return 0;
}
