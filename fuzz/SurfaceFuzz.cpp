// The surface data file through StartSurface on a 4 x 5 one-layer grid (cell
// (2, 3) land), with the files its properties may name: after a line
// "@@FIELD@@" the field file "field.dat", after "@@BOXES@@" the box file
// "boxes.dat", after "@@ASCII@@" the column file "meteo.dat", after "@@EU@@"
// the European-centre file "eu.dat". A start that succeeds is checked for
// idle locks, a property list that matches its count and fields over the
// grid; then the clock walks on in steps of 100 minutes, and at each step
// every property is asked for with a water temperature (the column and
// European-centre files read as the clock passes their rows and instants),
// and so is the wind shear velocity, every view given back. The kill must
// give every module back.
#include "FuzzSurface.h"

using namespace tidra::fuzz;

namespace {

void Run() {
    SurfaceRun run;
    ModuleMap::MapHandle map = run.Grid.Map;
    const int users = map->Header.Users;
    run.Start();
    SU::SurfaceHandle surface = run.Surface;
    Check(map->Header.Users == users + 1, "the surface holds the map once");
    Check(surface->ObjEnterData == nullptr && surface->ObjEnterDataField == nullptr, "the data files are closed");
    Check(surface->ObjBoxDif == nullptr, "the box instance is gone");
    int count = 0;
    const tidra::Bounds<2> b = SU::Bounds2D(*surface);
    for (SU::SurfaceProperty* p = surface->FirstProperty.get(); p; p = p->Next.get()) {
        ++count;
        Check(p->Dimension == 1 || p->Dimension == 2, "a property is a scalar or a vector");
        const tidra::Array2D<float>& field = p->Dimension == 1 ? p->Field : p->FieldY;
        Check(field.Allocated() && field.GetBounds() == b, "a property's field spans the grid");
    }
    Check(count == surface->PropertiesNumber, "the list holds its count");
    int stat = 0;

    const tidra::Array2D<float> temperature(b, 15.0f);
    const SU::View2D water(temperature);
    for (int step = 0; step < 4; ++step) {
        if (step > 0) ModuleTime::ActualizeCurrentTime(run.Grid.Clock, 6000.0f);
        ShowStop([&] {
            for (int id = SU::TurbulentKineticEnergy_; id <= SU::Irrigation_; ++id) {
                SU::View2D x, y, f;
                SU::GetSurfaceProperty(surface, &x, &y, &f, id, {}, &water, &stat);
                for (SU::View2D* view : {&x, &y, &f})
                    if (!view->IsNull()) SU::UngetSurface2D(surface, *view);
                CheckIdle(&surface->Header, "the surface instance after a property request");
            }
            SU::View2D u;
            bool exists = false;
            SU::GetWindShearVelocity(surface, u, {}, 1025.0f, exists, &stat);
            if (exists) SU::UngetSurface2D(surface, u);
            CheckIdle(&surface->Header, "the surface instance after the shear velocity");
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "surface.dat", {"FIELD", "BOXES", "ASCII", "EU"});
    const std::map<std::string, std::string> names{
        {"FIELD", "field.dat"}, {"BOXES", "boxes.dat"}, {"ASCII", "meteo.dat"}, {"EU", "eu.dat"}};
    RunInput([&] {
        WriteInput("surface.dat", parts["surface.dat"]);
        for (const auto& [marker, name] : names)
            if (parts.count(marker)) WriteInput(name, parts[marker]);
        Run();
    });
    return 0;
}
