// The water properties' final-state file, read back through the module's own
// construction as the model builds it: a data file of temperature and
// salinity, both transported and OLD, on the model of a grid of 4 x 3
// columns of three layers with land (its hydrodynamics, surface, bottom and
// constant turbulence started first), whose initial file "initial.hdf" is
// built from the input (FuzzHDF4Groups.h): groups and data sets of any names,
// number types, ranks and extents, so that a data set need not match the
// grid. An instance that is built takes one step from the state read (the
// density of the step's time, the step of every property) and is killed,
// which writes its own final-state file.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own writer makes for the two properties, and exits.
#include "FuzzWaterProperties.h"

#include "FuzzHDF4Groups.h"

#include "hydrodynamics/Hydrodynamic.h"
#include "waterproperties/WaterProperties.h"

using namespace tidra::fuzz;

namespace {

namespace HY = ModuleHydrodynamic;

const ModuleTime::DateTime Begin = FuzzDate(2003, 6, 1);

std::string DataFile(bool old) {
    std::string text;
    for (const char* name : {"temperature", "salinity"})
        text += std::string("<beginproperty>\nNAME : ") + name + "\nUNITS : -\nDEFAULTVALUE : 12.5\n" +
                "ADVECTION_DIFFUSION : 1\n" + (old ? "OLD : 1\n" : "") + "<endproperty>\n";
    return text;
}

// The model's files and the modules it holds before its water properties.
class Model {
public:
    Model() {
        WriteInput("nomfich.dat",
                   "ROOT : run_\nIN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\nIN_DAD3D : hydrodynamic.dat\n"
                   "IN_TURB : turbulence.dat\nDISPQUAL : WaterProperties.dat\nEUL_HDF : results.hdf\n"
                   "EUL_FIN : final.hdf\nEUL_INI : initial.hdf\nSURF_DAT : surface.dat\nSURF_HDF : surface.hdf\n"
                   "BOT_DAT : bottom.dat\nBOT_HDF : bottom.hdf\nBOT_FIN : bottom.fin\n");
        WriteInput("bathymetry.dat", WaterPropertiesDepths());
        WriteInput("domain.dat", ThreeLayers());
        WriteInput("hydrodynamic.dat", "");
        WriteInput("turbulence.dat", "MODTURB : constant\nMODVISH : constant\nVISCOSITY_V : 0.001\n"
                                     "VISCOSITY_H : 0.01\n");
        WriteInput("surface.dat", "");
        WriteInput("bottom.dat", "RUGOSITY : 0.0025\n");
        int stat = -1;
        ModuleTime::StartComputeTime1(Time, Time, Begin, FuzzDate(2003, 6, 2), 60.0f, 2.0f, false, &stat);
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMap, HorizontalMap, Bathymetry, Begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HorizontalMap, Begin, std::nullopt,
                                          &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HorizontalMap, Time, &stat);
        Check(Map != nullptr, "the model's grid is built");
        users_ = Users();
        stat = -1;
        HY::StartHydrodynamic1(Hydro, Hydro, Bathymetry, Grid, Geometry, HorizontalMap, Map, Assimilation, Time,
                               Turbulence, Surface, Bottom, Discharges, &stat);
        Check(stat == 0, "StartHydrodynamic1 answered a status other than 0");
    }
    // The model's kill: the water properties, the hydrodynamics (with what it
    // started), then the grid modules and the clock.
    ~Model() {
        if (Water && !Whole) {
            // A step that stopped: what the instance holds goes with it.
            WP::DiscardWaterProperties(Water);
        } else if (Water) {
            CheckIdle(&Water->Header, "the water properties");
            Release("killing the water properties", [&] { WP::KillWaterProperties(Water); });
            Check(Water == nullptr, "the water properties outlived their last holder");
        }
        Release("killing the hydrodynamics", [&] { HY::KillHydrodynamic(Hydro); });
        Check(Users() == users_, "the grid modules and the clock are back to their holders");
        CheckIdle(&Map->Header, "the map after the input");
        CheckIdle(&Geometry->Header, "the geometry after the input");
        CheckIdle(&Grid->Header, "the horizontal grid after the input");
        CheckIdle(&HorizontalMap->Header, "the horizontal map after the input");
        Release("killing the grid modules", [&] {
            ModuleMap::KillMap(Map);
            ModuleGeometry::KillGeometry(Geometry);
            ModuleHorizontalMap::KillHorizontalMap(HorizontalMap);
            ModuleHorizontalGrid::KillHorizontalGrid(Grid);
            ModuleBathymetry::DeassociateObjBathymetry(Bathymetry);
            ModuleTime::KillComputeTime(Time);
        });
    }
    // The holders of the clock, bathymetry, grid, horizontal map, geometry and map.
    std::vector<int> Users() const {
        return {Time->Header.Users,          Bathymetry->Header.Users, Grid->Header.Users,
                HorizontalMap->Header.Users, Geometry->Header.Users,   Map->Header.Users};
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void Construct() {
        int stat = -1;
        WP::Construct_WaterProperties(Water, Water, Bathymetry, Grid, Geometry, HorizontalMap, Map, Assimilation,
                                      Hydro, Turbulence, Time, Surface, Bottom, &Discharges, &stat);
        Check(stat == 0, "Construct_WaterProperties answered a status other than 0");
    }
    // The driver's order at the first step, 60 s on: the density of the
    // step's time lent and given back, then the step of every property.
    void Step() {
        int stat = -1;
        ModuleTime::ActualizeCurrentTime(Time, 60.0f, &stat);
        Check(stat == 0, "the clock moves on");
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(Time, now, &stat);
        WP::View3D density;
        stat = -1;
        WP::GetDensity(Water, density, now, &stat);
        Check(stat == 0, "GetDensity answered a status other than 0");
        WP::UngetWaterProperties(Water, density, &stat);
        Check(stat == 0, "the density is given back");
        float predicted = 60.0f;
        stat = -1;
        WP::WaterProperties_Evolution(Water, predicted, &stat);
        Check(stat == 0, "WaterProperties_Evolution answered a status other than 0");
        Whole = true;
    }

    ModuleTime::ComputeTimeHandle Time = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleTurbulence::TurbulenceHandle Turbulence = nullptr;
    ModuleSurface::SurfaceHandle Surface = nullptr;
    ModuleBottom::BottomHandle Bottom = nullptr;
    ModuleDischarges::DischargesHandle Discharges = nullptr;
    ModuleAssimilation::AssimilationHandle Assimilation = nullptr;
    HY::HydrodynamicHandle Hydro = nullptr;
    WP::WaterPropertiesHandle Water = nullptr;
    bool Whole = false;  // built and stepped

private:
    std::vector<int> users_;
};

std::vector<std::pair<std::string, std::string>> Seeds() {
    std::string bytes;
    RunInput([&] {
        ReadWaterProperties({{"WaterProperties.dat", DataFile(false)}}, [&](WP::WaterPropertiesHandle w) {
            float x = 0.5f;
            for (WP::WaterProperty* p = w->FirstProperty; p; p = p->Next)
                for (tidra::Array3D<float>* a : {&p->Concentration, &p->BoundaryConcentration})
                    for (float& v : *a) v = (x += 0.25f);
            w->FinalFile = ScratchDir() + "/final.hdf";
            WP::Write_Final_WaterProperties_HDF(w);
            bytes = EncodeGroups(Describe(w->FinalFile));
        });
    });
    return {{"final-state", bytes}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunInput([&] {
        if (!BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.hdf")) return;
        WriteInput("WaterProperties.dat", DataFile(true));
        Model model;
        ShowStop([&] {
            model.Construct();
            model.Step();
        });
    });
    return 0;
}
