// The particle data file ("PARTIC_DATA" of the file-name list) through
// ConstructOrigins, first as the particle option editor reads it, then as a
// model run does over a grid of 4 rows, 5 columns and 3 layers held in memory
// (the box files and the water properties answered by the harness; an
// origin's water-quality block starts the real water-quality model, its oil
// block is searched as the editor searches it). Afterwards every origin is
// deleted and the data file must be free of block locks and holders.
#include "FuzzSupport.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Time.h"
#include "particles/ParticleOrigins.h"

#include <string>

using namespace tidra;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;
namespace LG = ModuleLagrangian;

namespace {

// The grid and the lent fields of the model run.
struct Model {
    Array3D<float> SZZ, DWZ;
    Array3D<int> WaterPoints;
    Array2D<int> KFloor;
    Array1D<float> XX, YY;
    Model() {
        const Bounds<3> b3{{0, 0, 0}, {5, 6, 4}};
        SZZ.Allocate(b3, 0.0f);
        DWZ.Allocate(b3, 10.0f);
        WaterPoints.Allocate(b3, 0);
        KFloor.Allocate(Bounds<2>{{0, 0}, {5, 6}}, 1);
        XX.Allocate(Bounds<1>{{0}, {6}}, 0.0f);
        YY.Allocate(Bounds<1>{{0}, {5}}, 0.0f);
        for (int j = 1; j <= 6; ++j) XX(j) = 100.0f * static_cast<float>(j - 1);
        for (int i = 1; i <= 5; ++i) YY(i) = 50.0f * static_cast<float>(i - 1);
        for (int k = 0; k <= 3; ++k)
            for (int j = 0; j <= 6; ++j)
                for (int i = 0; i <= 5; ++i) {
                    SZZ(i, j, k) = 10.0f * static_cast<float>(3 - k);
                    if (k >= 1 && i >= 1 && i <= 4 && j >= 1 && j <= 5) WaterPoints(i, j, k) = 1;
                }
        KFloor(2, 2) = 2;
        for (int k = 1; k <= 3; ++k) WaterPoints(4, 5, k) = 0;
    }
    void Lend(LG::LagrangianObject& me) {
        me.WorkSize = {1, 4, 1, 5, 1, 3};
        me.Size = {0, 5, 0, 6, 0, 4};
        me.GridType = 1;
        me.ParticleGrid.XX = XX;
        me.ParticleGrid.YY = YY;
        me.ExternalVar.SZZ = SZZ;
        me.ExternalVar.DWZ = DWZ;
        me.ExternalVar.KFloor = KFloor;
        me.ExternalVar.WaterPoints3D = WaterPoints;
    }
};

int g_box = 0;  // what a started box handle points at: the reader only tests it

void StartBox(LG::LagrangianObject&, ModuleBoxDif::BoxDifObject*& box, const std::string&, int* STAT) {
    box = reinterpret_cast<ModuleBoxDif::BoxDifObject*>(&g_box);
    *STAT = SUCCESS_;
}
bool WaterPropertyExists(LG::LagrangianObject&, const std::string& name, int* STAT) {
    *STAT = SUCCESS_;
    return name.rfind("salinity", 0) == 0;
}
void OilBlock(LG::LagrangianObject& me, LG::Origin& origin, int client) {
    LG::ReadOriginOilLines(me, origin, client);
}

void Read(const std::string& path, bool editor, ModuleTime::ComputeTimeHandle clock, Model& model) {
    LG::LagrangianObject me;
    const LG::OriginModelSteps steps{.StartBox = &StartBox,
                                     .WaterPropertyExists = &WaterPropertyExists,
                                     .ConstructParticWQM = &LG::ConstructParticWQM,
                                     .ConstructParticOil = &OilBlock};
    ScopeExit release([&] {
        Release("deleting the origins", [&] {
            while (me.FirstOrigin) LG::DeleteOrigin(me.FirstOrigin, me.FirstOrigin, me.nOrigins);
        });
        Check(me.nOrigins == 0, "the origin count does not match the list");
        if (!me.ObjEnterData) return;
        Check(!me.ObjEnterData->BlockLock, "the data file kept its block lock");
        CheckIdle(&me.ObjEnterData->Header, "the particle data file");
        Release("closing the data file", [&] { ED::KillEnterData(me.ObjEnterData); });
    });
    if (!editor) {
        me.ObjTime = clock;
        int stat = 0;
        ModuleTime::GetComputeCurrentTime(clock, me.Now, &stat);
        ModuleTime::GetComputeTimeLimits(clock, &me.EndTime, &me.BeginTime, &stat);
        model.Lend(me);
    }
    ED::ConstructEnterData(path, me.ObjEnterData);
    if (!me.ObjEnterData) return;
    LG::ConstructOrigins(me, editor, editor ? nullptr : &steps);
    int n = 0;
    for (const LG::Origin* o = me.FirstOrigin; o; o = o->Next) {
        Check(o->ID == ++n, "an origin's identifier is not its place");
        int properties = 0;
        for (const LG::OriginProperty* p = o->FirstProperty; p; p = p->Next) ++properties;
        Check(properties == o->nProperties, "a property count does not match the list");
        if (!editor && (o->EmissionSpatial == 1 || o->EmissionSpatial == 2)) {
            const LG::Position& p = o->Position;
            Check(p.I >= 1 && p.I <= 4 && p.J >= 1 && p.J <= 5 && p.K >= 1 && p.K <= 3,
                  "an origin accepted outside the domain");
        }
    }
    Check(n == me.nOrigins, "the origin count does not match the list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Model model;
    const std::string path = WriteInput("particles.dat", data, size);
    RunInput([&] {
        ModuleTime::ComputeTimeHandle clock = nullptr;
        ScopeExit end([&] {
            if (clock) Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
        });
        const ModuleTime::DateTime begin = [] {
            ModuleTime::DateTime t;
            ModuleTime::SetDateInteger(t, 2026, 1, 1, 0, 0, 0);
            return t;
        }();
        int stat = 0;
        ModuleTime::StartComputeTime1(clock, clock, begin, ModuleTime::TimePlusSeconds(begin, 86400.0f), 60.0f, 1.0f,
                                      false, &stat);
        for (bool editor : {true, false}) {
            try {
                Read(path, editor, clock, model);
            } catch (const StopError&) {
                if (!editor) throw;
            }
        }
    });
    return 0;
}
