// The hydrodynamic-file data file read from the file: StartHydrodynamicFile on
// a 4 x 5 grid of one layer (space integration is for such grids) (the run's file-name list names the data file
// under IN_HYDRO_FILE), recording a block file over twelve hours (with its
// window, its integration and the NEW_BATIM bathymetry, which the keyword
// reader must read back) or playing one back over six, and the option
// editor's reading. A file the editor reads and its OK would take is written
// by the editor's writer and read back to equal options.
//
// The input's first byte chooses the run: bit 0 playback (else recording).
// The rest is the data file; the playback finds "h.hyd" (file version 2,
// hourly blocks) and "h1.hyd" (version 1) beside it, written by the module.
// A data file with a "/" or "\" is not run: every file it names stays in the
// scratch directory.
#include "FuzzGrid.h"
#include "FuzzRoundTrip.h"

#include "editors/HydrodynamicFileEditor.h"
#include "foundation/Text.h"
#include "hydrofile/HydrodynamicFile.h"

#include <cmath>
#include <optional>

using namespace tidra::fuzz;
namespace HF = ModuleHydrodynamicFile;
namespace HE = HydrodynamicFileEditor;
namespace MT = ModuleTime;

namespace {

const MT::DateTime Begin = FuzzDate(2003, 1, 1);

// The model's side: the grid, a clock of hourly steps and its fields.
struct Model {
    explicit Model(float hours)
        : Grid(BathymetryText(4, 5, {2.5f, 2.5f, 2.8f, 1.5f, -99, 2.5f, 2.1f, 1.2f, 0.5f, 2.9f, 1.9f, 1.9f, 2.9f, 2.9f, 2.9f, 0.8f, 1.7f, -99, 2.5f, 2.4f}),
               "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 3\nDOMAINDEPTH : -99\n<enddomain>\n",
               Begin, MT::TimePlusSeconds(Begin, 3600.0f * hours), 3600.0f) {
        const tidra::Size3D& s = Grid.Map->ObjGeometry->Size;
        Level.Allocate(tidra::BoundsOf(Grid.Size2D()), 0.0f);
        for (auto* a : {&FluxX, &FluxY, &Discharge}) a->Allocate(tidra::BoundsOf(s), 0.0);
        for (auto* a : {&FacesU, &FacesV}) a->Allocate(tidra::BoundsOf(s), 1);
        FacesUView = tidra::Array3DView<const int>(FacesU);
        FacesVView = tidra::Array3DView<const int>(FacesV);
    }
    void Fill(int step) {
        float* l = Level.Data();
        for (std::size_t n = 0; n < Level.Size(); ++n) l[n] = 0.25f * static_cast<float>((n + step) % 7);
        double* x = FluxX.Data();
        for (std::size_t n = 0; n < FluxX.Size(); ++n) x[n] = 1000.0 * step + static_cast<double>(n);
    }
    ModelGrid Grid;
    tidra::Array2D<float> Level;
    tidra::Array3D<double> FluxX, FluxY, Discharge;
    tidra::Array3D<int> FacesU, FacesV;
    tidra::Array3DView<const int> FacesUView, FacesVView;
};

// What a recording set up for its NEW_BATIM bathymetry.
struct Recorded {
    bool Written = false;
    bool Integrated = false;
    std::string NewBathymetry;
    tidra::Size3D Window;
};

// Starts the file on the model; the handle is killed at the end.
void Run(Model& m, const std::string& dataFile, int mode, int steps, Recorded* recorded = nullptr) {
    WriteInput("nomfich.dat", "IN_HYDRO_FILE : " + dataFile + "\n");
    HF::HydrodynamicFileHandle h = nullptr;
    tidra::ScopeExit release([&] {
        if (!h) return;
        CheckIdle(&h->Header, "the hydrodynamic file");
        Release("killing the hydrodynamic file", [&] { HF::Kill_HydrodynamicFile(h); });
    });
    ModuleMap::MapHandle map = m.Grid.Map;
    int stat = 0;
    HF::StartHydrodynamicFile(h, h, map->ObjBathymetry, map->ObjHorizontalGrid, map->ObjGeometry, map,
                              map->ObjHorizontalMap, m.Grid.Clock, mode, m.Level, m.FluxX, m.FluxY, m.Discharge,
                              m.FacesUView, m.FacesVView, &stat);
    if (recorded) *recorded = {h->OUTPUT && (h->WINDOW || h->SPACE_INTEGRATION), h->SPACE_INTEGRATION,
                               tidra::Trim(h->NEW_BATIM), h->WindowWorkSize};
    for (int step = 1; step <= steps; ++step) {
        MT::ActualizeCurrentTime(m.Grid.Clock, 3600.0f, &stat);
        MT::DateTime now;
        MT::GetComputeCurrentTime(m.Grid.Clock, now, &stat);
        if (mode == HF::OutputMode) {
            m.Fill(step);
            HF::ModifyHydrodynamicFileOutput(h, m.Level, m.FluxX, m.FluxY, m.Discharge, m.FacesU, m.FacesV, &now,
                                             &stat);
            continue;
        }
        HF::ModifyHydrodynamicFileInput(h, &now, &stat);
        tidra::Array2DView<const float> level;
        tidra::Array3DView<const double> x, y, q;
        HF::GetHydroFileWaterLevel(h, level, &stat);
        HF::GetHydroFileWaterFluxes(h, x, y, q, &stat);
        HF::UngetHydroFile2Dreal4(h, level, &stat);
        for (auto* view : {&x, &y, &q}) HF::UngetHydroFile3Dreal8(h, *view, &stat);
    }
}

// The block files the playback reads, recorded once by the module itself.
const std::string& BlockFile(int version) {
    static std::string files[2];
    std::string& bytes = files[version == 1 ? 1 : 0];
    if (!bytes.empty()) return bytes;
    RunInput([&] {
        const std::string data = WriteInput("record.dat", "OUT_FIELD : r.hyd\nDT_HYDROFILE : 3600\nOUT_FILE_VERSION : " +
                                                              std::to_string(version) + "\n");
        Model m(14.0f);
        Run(m, data, HF::OutputMode, 14);
        bytes = FileBytes(ScratchDir() + "/r.hyd");
    });
    Check(!bytes.empty(), "the module records no block file");
    return bytes;
}

// What the editor's writer writes, as the editor read it.
Fields Written(const HF::HydrodynamicFileObject& w) {
    Fields f;
    auto add = [&](const char* name, double value, double tolerance = 0) { f.push_back({name, value, tolerance, {}}); };
    auto text = [&](const char* name, const std::string& value) { f.push_back({name, 0, 0, tidra::Trim(value)}); };
    add("INPUT", w.INPUT);
    add("OUTPUT", w.OUTPUT);
    if (w.INPUT) {
        text("IN_FIELD", w.IN_FIELD);
        add("IN_FILE_VERSION", w.IN_FILE_VERSION);
        add("IN_FILE_TYPE", w.IN_FILE_TYPE);
    }
    if (!w.OUTPUT) return f;
    text("OUT_FIELD", w.OUT_FIELD);
    add("OUT_FILE_VERSION", w.OUT_FILE_VERSION);
    add("DT_HYDROFILE", w.DT_HYDROFILE, Decimals(w.DT_HYDROFILE, 2));
    add("TIME_INTEGRATION", w.TIME_INTEGRATION);
    add("SPACE_INTEGRATION", w.SPACE_INTEGRATION);
    add("WINDOW", w.WINDOW);
    if (w.SPACE_INTEGRATION) {
        add("N_ITEGRATION_CELLS", w.N_ITEGRATION_CELLS, Decimals(w.N_ITEGRATION_CELLS, 2));
        add("BAT_INTEGRATION_TYPE", w.BAT_INTEGRATION_TYPE);
    }
    if (w.WINDOW)
        for (int b : {w.WindowWorkSize.ILB, w.WindowWorkSize.IUB, w.WindowWorkSize.JLB, w.WindowWorkSize.JUB})
            add("WINDOW bound", b);
    if (w.SPACE_INTEGRATION || w.WINDOW) text("NEW_BATIM", w.NEW_BATIM);
    return f;
}

// What the dialog's OK takes without a change (the refusals of its check).
bool OkTakes(const HF::HydrodynamicFileObject& w) {
    auto given = [](const std::string& path) {
        const std::string t = tidra::Trim(path);
        return !t.empty() && t.size() <= HF::PathWidth && t != "********************" && t != "************";
    };
    auto fits = [](float v) {
        const double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
        return std::isfinite(v) && r >= -9999.99 && r <= 99999.99;
    };
    if (w.INPUT && !given(w.IN_FIELD)) return false;
    if (!w.OUTPUT) return true;
    if (!given(w.OUT_FIELD) || !(w.DT_HYDROFILE > 0.0f) || !fits(w.DT_HYDROFILE) ||
        std::round(w.DT_HYDROFILE * 100.0f) <= 0.0f)
        return false;
    if (w.SPACE_INTEGRATION && (w.N_ITEGRATION_CELLS < 1.0f || w.N_ITEGRATION_CELLS != std::trunc(w.N_ITEGRATION_CELLS) ||
                                !fits(w.N_ITEGRATION_CELLS)))
        return false;
    const tidra::Size3D& b = w.WindowWorkSize;
    if (w.WINDOW && (b.ILB < 1 || b.JLB < 1 || b.ILB > b.IUB || b.JLB > b.JUB || b.IUB > 99999999 || b.JUB > 99999999))
        return false;
    return !(w.SPACE_INTEGRATION || w.WINDOW) || given(w.NEW_BATIM);
}

void Editor(const std::string& path) {
    std::optional<HE::HydrodynamicFileStateScope> scope;
    scope.emplace(path);
    ShowStop([&] { scope->Load(); });
    const HF::HydrodynamicFileObject& w = scope->State().WorkingObject;
    if (!OkTakes(w)) return;
    const Fields read = Written(w);
    const std::string saved = ScratchDir() + "/saved.dat";
    scope->State().FileName = tidra::CutPad(saved, 256);
    HE::WriteHydrodynamicFileDataFile();
    scope.reset();
    scope.emplace(saved);
    scope->Load();
    CheckSame(read, Written(scope->State().WorkingObject), "the hydrodynamic-file data file written by the editor");
}

// The bathymetry the recording wrote reads back through the keyword reader;
// a window's depths are the model's.
void NewBathymetry(const Model& m, const Recorded& r) {
    if (!r.Written) return;
    ModuleBathymetry::BathymetryHandle b = nullptr;
    int stat = 0;
    try {
        ModuleBathymetry::STARTBATIM(b, b, r.NewBathymetry, std::nullopt, std::nullopt, &stat);
    } catch (const tidra::StopError& e) {
        Check(false, "the keyword reader refuses the recording's NEW_BATIM: " + e.Text());
    }
    tidra::ScopeExit drop([&] { ModuleBathymetry::KillBathymetry(b); });
    if (r.Integrated) return;
    const ModuleBathymetry::BathymetryInstance& model = *m.Grid.Map->ObjBathymetry;
    const tidra::Size3D& v = r.Window;
    Check(b->WorkSize.IUB == v.IUB - v.ILB + 1 && b->WorkSize.JUB == v.JUB - v.JLB + 1,
          "the window's NEW_BATIM has another size than the window");
    for (int j = b->WorkSize.JLB; j <= b->WorkSize.JUB; ++j)
        for (int i = b->WorkSize.ILB; i <= b->WorkSize.IUB; ++i)
            Check(b->Bathymetry(i, j) == model.Bathymetry(v.ILB + i - 1, v.JLB + j - 1),
                  "a depth of the window's NEW_BATIM differs from the model's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = Bytes(data + 1, size - 1);
    if (text.find_first_of("/\\") != std::string_view::npos) return 0;
    const bool playback = (data[0] & 1) != 0;
    if (playback) {
        BlockFile(2);
        BlockFile(1);
    }
    const std::string path = WriteInput("hydrofile.dat", text);
    RunInput([&] {
        if (playback) {
            WriteInput("h.hyd", BlockFile(2));
            WriteInput("h1.hyd", BlockFile(1));
        }
        try {
            ShowStop([&] {
                Model m(playback ? 8.0f : 14.0f);
                Recorded recorded;
                Run(m, path, playback ? HF::InputMode : HF::OutputMode, playback ? 6 : 12, &recorded);
                NewBathymetry(m, recorded);
            });
        } catch (const tidra::StopError&) {
        }
        Editor(path);
    });
    return 0;
}
