// The geometry's domain file: GetDomainsFromFile into a fresh domain list. A
// file it accepts, and a run's geometry takes, is written by the geometry
// editor's writer (the copy a new run makes), read back to equal domains that
// the geometry takes again, and written again to the same bytes.
#include "FuzzGrid.h"
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/GeometryEditor.h"
#include "geometry/Geometry.h"

#include <memory>

using namespace ModuleGeometry;
using namespace tidra::fuzz;

namespace {

// The domains read from a file (also those read before the reader refuses
// it or stops), freed at the end.
struct Domains {
    GeometryInstance Geometry;
    // The reader's result: 0 when it accepts the file.
    int Read(const std::string& path) {
        Geometry.DomainFile = path;
        std::string message(128, ' ');
        return GetDomainsFromFile(Geometry, message);
    }
    Domains() = default;
    ~Domains() {
        for (DomainRecord* d = Geometry.FirstDomain; d;) {
            DomainRecord* next = d->Next;
            RemoveDomain(Geometry, d);
            d = next;
        }
    }
    Domains(const Domains&) = delete;
    Domains& operator=(const Domains&) = delete;
};

// What the editor's writer writes of the domains (the surface domain's depth
// is written as the surface, -99, whatever it was).
Fields Written(const GeometryInstance& g) {
    Fields f;
    auto add = [&](const char* name, double value, double tolerance = 0) { f.push_back({name, value, tolerance, {}}); };
    add("MINIMUMDEPTH", g.MinimumDepth, Decimals(g.MinimumDepth, 4));
    for (const DomainRecord* d = g.FirstDomain; d; d = d->Next) {
        const int type = d->DomainType;
        const bool fixedLike = type == FIXSPACING || type == FIXSEDIMENT;
        add("ID", d->ID);
        add("TYPE", type);
        add("LAYERS", d->NumberOfLayers);
        const int lb = d->LayerThickness.Allocated() ? d->LayerThickness.LBound() : 0;
        for (int k = 0; k < d->NumberOfLayers && d->LayerThickness.Allocated(); ++k)
            add("LAYERTHICKNESS", d->LayerThickness(lb + k), MagnitudeTolerance(d->LayerThickness(lb + k)));
        if (!fixedLike && d != g.LastDomain) add("DOMAINDEPTH", d->DomainDepth, Decimals(d->DomainDepth, 4));
        if (type == SIGMA || (type == LAGRANGIAN && d->InitializationMethod == SIGMA))
            add("TOLERANCEDEPTH", d->ToleranceDepth, Decimals(d->ToleranceDepth, 4));
        if (fixedLike) add("TOTALTHICKNESS", d->TotalThickness, Decimals(d->TotalThickness, 4));
        if (type == CARTESIAN || type == HARMONIC)
            add("MININITIALLAYERTHICKNESS", d->MinInitialLayerThickness, Decimals(d->MinInitialLayerThickness, 4));
        if (type == LAGRANGIAN) {
            add("MINEVOLVELAYERTHICKNESS", d->MinEvolveLayerThickness, Decimals(d->MinEvolveLayerThickness, 4));
            add("GRIDMOVEMENTDUMP", d->GridMovementDump, Decimals(d->GridMovementDump, 4));
            add("INITIALIZATION_METHOD", d->InitializationMethod);
        }
    }
    return f;
}

// Whether a run's geometry takes the domains, on a 2 x 2 grid of depths 2.5,
// 1.5 and 0.5 with a land cell.
bool ModelAccepts(const std::string& domains) {
    try {
        ModelGrid grid(BathymetryText(2, 2, {2.5f, 1.5f, 0.5f, -99.0f}), domains, FuzzDate(2003, 6, 1),
                       FuzzDate(2003, 6, 2), 60.0f);
        return true;
    } catch (const tidra::StopError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("domains.dat", data, size);
    RunInput([&] {
        Domains read;
        if (read.Read(path) != 0 || !ModelAccepts(FileBytes(path))) return;
        ShowStop([&] {
            const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat";
            GeometryEditor::CopyGeometryDataFile(path, saved);
            Domains back;
            Check(back.Read(saved) == 0, "the domain reader refuses the file the geometry editor wrote");
            Check(ModelAccepts(FileBytes(saved)), "the geometry refuses the file the geometry editor wrote");
            CheckSame(Written(read.Geometry), Written(back.Geometry), "the geometry data file written by the editor");
            GeometryEditor::CopyGeometryDataFile(saved, again);
            Check(FileBytes(saved) == FileBytes(again), "a second save of the geometry data file differs from the first");
        });
    });
    return 0;
}
