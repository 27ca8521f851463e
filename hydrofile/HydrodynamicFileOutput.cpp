// The output side of the hydrodynamic file: recording a run into a block
// file, over the whole grid or a window, instant by instant or integrated in
// time, on the model grid or on cells of N by N model cells; and the
// bathymetry file of the grid written.
#include "hydrofile/HydrodynamicFile.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hydrofile/HydroIntegration.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace ModuleHydrodynamicFile {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;
namespace HI = ModuleHydroIntegration;
namespace HM = ModuleHorizontalMap;
namespace HG = ModuleHorizontalGrid;
namespace BT = ModuleBathymetry;
namespace MP = ModuleMap;
namespace GM = ModuleGeometry;
namespace MT = ModuleTime;

namespace {

// The prefix of the error texts raised by the output set-up; an ERR number is added to it. It is
// turned into a std::string at each use because a string_view has no plus operator for a literal.
constexpr std::string_view SetUp = "HydrodynamicFileOptionsOutput - ModuleHydrodynamicFile -";

// The interval between blocks against the model step: a whole multiple of it.
void CheckInterval(const HydrodynamicFileObject& o) {
    // With DT 30, an interval of 3600 leaves a remainder of 0 and passes, 100 leaves 10, and 0
    // leaves 0 but is shorter than the step. A DT of zero makes fmod return NaN, which fails the
    // comparison with 0 and so can't pass.
    const float r = std::fmod(o.DT_HYDROFILE, o.DT);
    if (o.DT_HYDROFILE >= o.DT && r == 0.0f) return;
    // A whole step is shown without decimals: 30 gives "30", where 0.5 gives "0.500000". The bound
    // of 1.0e9 keeps the cast to an integer in range.
    const std::string step = o.DT == std::trunc(o.DT) && std::fabs(o.DT) < 1.0e9f
                                 ? std::to_string(static_cast<long long>(o.DT))
                                 : std::to_string(o.DT);
    const std::string why = "the blocks are written at the model's steps: a whole multiple of " + step +
                            " s is needed (DT of the model data file, halved by SPLITTING : Double_Splitting)";
    platform::NoteSubject({.Keyword = "DT_HYDROFILE", .Why = why});
    // A remainder is tested before a short interval, so 10 s against a step of 30 s is reported as
    // mod /= 0 first. NaN has to be excluded by name, since NaN != 0 is true; it is left to ERR05
    // unless the interval is also below DT.
    if (!std::isnan(r) && r != 0.0f) ReportError(FATAL, KEYWORD, "mod(DT_HYDROFILE, DT) /= 0.");
    if (o.DT_HYDROFILE < o.DT) ReportError(FATAL, KEYWORD, "DT_HYDROFILE < DT");
    ReportError(FATAL, KEYWORD, "VerifyHydrodynamicFileOptions - ModuleHydrodynamicFile - ERR05");
}

// Cells per integrated cell: a whole number of at least 1, else 0.
int WholeCells(float n) {
    // The negated comparison also turns NaN away, which n < 1 would let through. The upper bound
    // keeps the cast to int in range. So 3.0 gives 3, while 2.5 and 0.5 give 0, which callers must
    // test before dividing by the result.
    if (!(n >= 1.0f) || n != std::trunc(n) || n > 1.0e9f) return 0;
    return static_cast<int>(n);
}

// Whether two paths name one file, as this machine resolves them.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // The error_code overload reports a failure without throwing a filesystem exception. The
    // comparison is made on the path text, made absolute and with "." and ".." folded, so
    // "run/../a.dat" matches "a.dat" and neither file has to exist yet.
    std::error_code ec;
    const fs::path pa = fs::absolute(platform::NativePath(TrimRight(a)), ec).lexically_normal();
    const fs::path pb = fs::absolute(platform::NativePath(TrimRight(b)), ec).lexically_normal();
    return pa == pb;
}

// The window and integration options against the model, before anything is
// allocated or written.
void CheckOutputOptions(const HydrodynamicFileObject& o) {
    // The block file is opened after the bathymetry is written: under one
    // name it would take the bathymetry's place.
    if ((o.WINDOW || o.SPACE_INTEGRATION) && SameFile(o.NEW_BATIM, o.OUT_FIELD)) {
        WriteLine("NEW_BATIM and OUT_FIELD name the same file: " + TrimRight(o.OUT_FIELD));
        platform::NoteSubject({.Keyword = "NEW_BATIM",
                               .Why = "the bathymetry of the file needs a file of its own",
                               .With = "OUT_FIELD"});
        ReportError(FATAL, KEYWORD, std::string(SetUp) + "ERR10");
    }
    const Size3D& w = o.WorkSize;
    if (o.WINDOW) {
        // The bounds are inclusive, so a window of one row has ILB equal to IUB and is accepted.
        // This test comes before the one on the cell count, which takes the number of rows and
        // columns from these bounds.
        const Size3D& v = o.WindowWorkSize;
        const bool inside = v.ILB <= v.IUB && v.JLB <= v.JUB && v.ILB >= w.ILB && v.IUB <= w.IUB && v.JLB >= w.JLB &&
                            v.JUB <= w.JUB;
        if (!inside) {
            const std::string why = "four bounds ILB IUB JLB JUB inside the grid's rows " + std::to_string(w.ILB) +
                                    " to " + std::to_string(w.IUB) + " and columns " + std::to_string(w.JLB) +
                                    " to " + std::to_string(w.JUB) + " are needed";
            platform::NoteSubject({.Keyword = "WINDOW", .Why = why});
            ReportError(FATAL, KEYWORD, std::string(SetUp) + "ERR07");
        }
    }
    if (o.SPACE_INTEGRATION) {
        // The cells are cut out of the window when there is one, otherwise out of the whole grid,
        // so the limit on N follows the area that is written.
        const Size3D& v = o.WINDOW ? o.WindowWorkSize : w;
        const int n = WholeCells(o.N_ITEGRATION_CELLS);
        // The test for 0 must come first, as it guards the two divisions. At least one integrated
        // cell has to fit each way: 10 rows with N = 10 give 1 and pass, with N = 11 they give 0
        // and are refused.
        if (n == 0 || (v.IUB - v.ILB + 1) / n < 1 || (v.JUB - v.JLB + 1) / n < 1) {
            const std::string why = "a whole number of cells of at least 1 and at most the " +
                                    std::to_string(v.IUB - v.ILB + 1) + " rows and " +
                                    std::to_string(v.JUB - v.JLB + 1) + " columns integrated is needed";
            platform::NoteSubject({.Keyword = "N_ITEGRATION_CELLS", .Why = why});
            ReportError(FATAL, KEYWORD, std::string(SetUp) + "ERR08");
        }
        // IntegrateInSpace sums the layer KUB alone, so a model with more layers would lose the
        // flow of those below. Here KLB equal to KUB means one layer.
        if (w.KLB < w.KUB) {
            const std::string why = "the cells are integrated over a model of one layer; this one has " +
                                    std::to_string(w.KUB - w.KLB + 1);
            platform::NoteSubject({.Keyword = "SPACE_INTEGRATION", .Why = why, .With = "LAYERS"});
            ReportError(FATAL, KEYWORD, std::string(SetUp) + "ERR09");
        }
    }
    CheckInterval(o);
}

// Opens an integration period as long as the interval between blocks, over the written window. The
// window and DT_HYDROFILE given here are repeated in the calls that later fetch the results, so
// the two sides must be kept alike. WindowWorkSize has to be complete, layers included, before
// this is called.
void StartTimeIntegration(HydrodynamicFileObject& o) {
    auto fail = [] { ReportError(FATAL, INTERNAL, std::string(SetUp) + "ERR06"); };
    int stat = -1;
    HI::StartHydroIntegration(o.ObjHydroIntegration, o.ObjHydroIntegration, &stat);
    if (stat != SUCCESS_) fail();
    // The view of the boundary points is lent by the horizontal map. The function that returns it
    // is given when the holder is built, and the points are held until the period has been added.
    LentView<HM::MapView> points(HeaderOf(o.ObjHorizontalMap), [&](HM::MapView& view) {
        int s = -1;
        HM::UngetHorizontalMap(o.ObjHorizontalMap, view, &s);
        if (s != SUCCESS_) fail();
    });
    points.Take([&](HM::MapView& view) {
        stat = -1;
        HM::GetBoundaryPoints2D(o.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) fail();
    });
    const Size3D& v = o.WindowWorkSize;
    stat = -1;
    HI::AddHydroIntegrationPeriod(o.ObjHydroIntegration, v.ILB, v.IUB, v.JLB, v.JUB, v.KLB, v.KUB, o.DT_HYDROFILE,
                                  o.CurrentTime, o.DT, *points, &stat);
    if (stat != SUCCESS_) fail();
    points.GiveBack();
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up.

void HydrodynamicFileOptionsOutput(HydrodynamicFileObject& o, const BlockFields& InitialFields) {
    // The order of the set-up matters. The options are checked before anything is created, the
    // sizes are fixed before the arrays and the integration period that depend on them, and the
    // bathymetry comes before the first space integration and the header.
    CheckOutputOptions(o);

    const Size3D& w = o.WorkSize;
    // The window gives rows and columns only; its layers are those of the model. Without a window
    // both sizes are replaced by the model's, so the later steps can use WindowWorkSize without
    // asking whether a window was set.
    o.WindowWorkSize.KLB = w.KLB;
    o.WindowWorkSize.KUB = w.KUB;
    o.WindowSize.KLB = o.Size.KLB;
    o.WindowSize.KUB = o.Size.KUB;
    if (!o.WINDOW) {
        o.WindowWorkSize = w;
        o.WindowSize = o.Size;
    }

    if (o.SPACE_INTEGRATION) {
        const Size3D& v = o.WindowWorkSize;
        // The cast cuts the fraction off: 10 rows with N = 3 give 3 integrated rows, not 4. The
        // rows left over are put into the last one by IntegrateBathymetry, which must arrive at
        // the same count.
        const int n = static_cast<int>(static_cast<float>(v.IUB - v.ILB + 1) / o.N_ITEGRATION_CELLS);
        const int m = static_cast<int>(static_cast<float>(v.JUB - v.JLB + 1) / o.N_ITEGRATION_CELLS);
        o.IntegratedWorkSize = Size3D{1, n, 1, m, w.KLB, w.KUB};
        // The allocated size has a border of one cell on each side of the integrated cells, in
        // rows, columns and layers: 3 integrated rows give 0 to 4.
        o.IntegratedSize = Size3D{0, n + 1, 0, m + 1, w.KLB - 1, w.KUB + 1};
    }

    AllocateVariablesOutput(o);
    if (o.TIME_INTEGRATION) StartTimeIntegration(o);
    // IntegrateInSpace reads the row and column starts and the IntegratedBathymetry filled here,
    // so this call can't be moved below it. A window alone also needs it, for the bathymetry file
    // of the smaller grid.
    if (o.WINDOW || o.SPACE_INTEGRATION) IntegrateBathymetry(o);

    if (o.SPACE_INTEGRATION) {
        // The initial fields are handed over directly, because no step has yet set the Out views.
        // The integrated arrays then hold the initial state, and the header is given no fields of
        // its own.
        IntegrateInSpace(o, &InitialFields);
        WriteHeader(o, nullptr);
    } else {
        WriteHeader(o, &InitialFields);
    }
    // The state at the start belongs to the header, so the first block is due one interval later.
    o.NextOutputTime = MT::TimePlusSeconds(o.CurrentTime, o.DT_HYDROFILE);
}

// ---------------------------------------------------------------------------
// Each step.

void ModifyHydrodynamicFileOutput(HydrodynamicFileHandle h, Array2DView<const float> WaterLevel,
                                  Array3DView<const double> WaterFluxX, Array3DView<const double> WaterFluxY,
                                  Array3DView<const double> DischargeFlow, Array3DView<const int> ComputeFacesU,
                                  Array3DView<const int> ComputeFacesV, const MT::DateTime* Time, int* STAT) {
    Gated(Gate::Modify, HeaderOf(h), STAT, [&] {
        HydrodynamicFileObject& o = *h;
        ScopedWriteLock lock(HeaderOf(h), HydrodynamicFileLocks());
        auto stop = [](std::string_view number) {
            Stop("Subroutine ModifyHydrodynamicFileOutput; Module ModuleHydrodynamicFile. " + std::string(number));
        };
        // A time given by the caller takes precedence; otherwise the time object is asked for the
        // current one.
        if (Time) {
            MT::AssignTime(o.CurrentTime, *Time);
        } else {
            int stat = -1;
            MT::GetComputeCurrentTime(o.ObjTime, o.CurrentTime, &stat);
            if (stat != SUCCESS_) stop("ERR02");
        }
        // The views are set anew at each call. With integration in time, those of the fluxes,
        // faces and discharges are exchanged for the period's views when a block is due.
        o.OutWaterLevel = WaterLevel;
        o.OutWaterFluxX = WaterFluxX;
        o.OutWaterFluxY = WaterFluxY;
        o.OutDischargeFlow = DischargeFlow;
        o.OutComputeFacesU = ComputeFacesU;
        o.OutComputeFacesV = ComputeFacesV;

        // The integration is fed at every call, whether or not a block is due, and before the
        // output test. The step that reaches the output time is thus part of the block it closes.
        if (o.TIME_INTEGRATION) {
            auto giveBack = [&](GM::View3DReal8& view) {
                int s = -1;
                GM::UngetGeometry3Dreal8(o.ObjGeometry, view, &s);
                if (s != SUCCESS_) stop("ERR72");
            };
            LentView<GM::View3DReal8> volume(HeaderOf(o.ObjGeometry), giveBack);
            LentView<GM::View3DReal8> volumeOld(HeaderOf(o.ObjGeometry), giveBack);
            int stat = -1;
            GM::GetGeometryVolumes(o.ObjGeometry, &volume.Get(), nullptr, nullptr, &volumeOld.Get(), nullptr, &stat);
            if (stat != SUCCESS_) stop("ERR70");
            // One call has already filled both views through Get(), so the function given to Take
            // has nothing left to fetch.
            volume.Take([](GM::View3DReal8&) {});
            volumeOld.Take([](GM::View3DReal8&) {});
            stat = -1;
            HI::ModifyHydroIntegration(o.ObjHydroIntegration, WaterFluxX, WaterFluxY, DischargeFlow, ComputeFacesU,
                                       ComputeFacesV, *volume, *volumeOld, o.CurrentTime, &stat);
            if (stat != SUCCESS_) stop("ERR71");
            volume.GiveBack();
            volumeOld.GiveBack();
        }

        // A call writes at most one block, even when more than one interval has passed since the
        // last.
        if (MT::TimeGreaterEqual(o.CurrentTime, o.NextOutputTime)) {
            if (o.TIME_INTEGRATION) {
                // The period over the written window.
                const Size3D& v = o.WindowWorkSize;
                int stat = -1;
                // The period's fluxes, faces and discharges take the place of the step's. The
                // water level is not exchanged: with integration in time, the block still carries
                // the level handed in at this step.
                HI::GetHydroIntegrationWaterFluxes(o.ObjHydroIntegration, o.DT_HYDROFILE, v.ILB, v.IUB, v.JLB, v.JUB,
                                                   v.KLB, v.KUB, &o.OutWaterFluxX, &o.OutWaterFluxY, nullptr, &stat);
                if (stat != SUCCESS_) stop("ERR70");
                stat = -1;
                HI::GetHydroIntegrationComputeFaces(o.ObjHydroIntegration, o.DT_HYDROFILE, v.ILB, v.IUB, v.JLB, v.JUB,
                                                    v.KLB, v.KUB, &o.OutComputeFacesU, &o.OutComputeFacesV, nullptr,
                                                    nullptr, &stat);
                if (stat != SUCCESS_) stop("ERR70");
                stat = -1;
                HI::GetHydroIntegrationDischarges(o.ObjHydroIntegration, o.DT_HYDROFILE, v.ILB, v.IUB, v.JLB, v.JUB,
                                                  v.KLB, v.KUB, &o.OutDischargeFlow, &stat);
                if (stat != SUCCESS_) stop("ERR70");
            }
            // This reads the Out views, so it must follow the exchange above and come before the
            // views are released below.
            if (o.SPACE_INTEGRATION) IntegrateInSpace(o, nullptr);
            WriteBlock(o);
            // The next time is counted from the time that was due, not from the current one, so a
            // late step doesn't shift the series. With 3600 s, a block due at 3600 and written at
            // 3610 is followed by one due at 7200.
            o.NextOutputTime = MT::TimePlusSeconds(o.NextOutputTime, o.DT_HYDROFILE);
            if (o.TIME_INTEGRATION) {
                // The views go back only after WriteBlock, since the block is written while they
                // are still on loan. The type of the view selects the matching call: integer for
                // the faces, real8 for the fluxes and discharges.
                auto release = [&](auto& view) {
                    int s = -1;
                    using V = std::remove_reference_t<decltype(view)>;
                    if constexpr (std::is_same_v<V, HI::View3DInt>)
                        HI::UngetHydroIntegration3Dinteger(o.ObjHydroIntegration, view, &s);
                    else
                        HI::UngetHydroIntegration3Dreal8(o.ObjHydroIntegration, view, &s);
                    if (s != SUCCESS_) stop("ERR70");
                };
                release(o.OutWaterFluxX);
                release(o.OutWaterFluxY);
                release(o.OutComputeFacesU);
                release(o.OutComputeFacesV);
                release(o.OutDischargeFlow);
            }
        }
        // The current time holds only within a call; the next one sets it again before using it.
        MT::NullTime(o.CurrentTime);
        lock.Release();
    });
}

// ---------------------------------------------------------------------------
// Space integration.

void IntegrateInSpace(HydrodynamicFileObject& o, const BlockFields* Source) {
    // The arrays are cleared first because the loop sets the level and the water point only for
    // cells that contain water. A dry cell must not keep the values of the previous block.
    o.IntegratedWaterFluxX.Fill(0.0);
    o.IntegratedWaterFluxY.Fill(0.0);
    o.IntegratedDischargeFlow.Fill(0.0);
    o.IntegratedComputeFacesU.Fill(0);
    o.IntegratedComputeFacesV.Fill(0);
    o.IntegratedWaterLevel.Fill(0.0f);
    o.IntegratedWaterPoints2D.Fill(0);

    auto widthBack = [&](std::string_view text) {
        return [&o, text](HG::View2D& view) {
            int s = -1;
            HG::UngetHorizontalGrid(o.ObjHorizontalGrid, view, &s);
            if (s != SUCCESS_) Stop(std::string(text));
        };
    };
    LentView<HG::View2D> widthX(HeaderOf(o.ObjHorizontalGrid),
                                widthBack("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR04"));
    LentView<HG::View2D> widthY(HeaderOf(o.ObjHorizontalGrid),
                                widthBack("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR05"));
    int stat = -1;
    HG::GetHorizontalGrid(o.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &widthX.Get(), nullptr, nullptr,
                          &widthY.Get(), &stat);
    if (stat != SUCCESS_) Stop("Subroutine IntegrateInSpace; module ModuleHydrodynamicFile. ERR01.");
    widthX.Take([](HG::View2D&) {});
    widthY.Take([](HG::View2D&) {});

    // At set-up Source is given and no step has been integrated yet, so the mask for the
    // discharges comes from the map's open points. Later, with integration in time, it comes from
    // the period that also supplied the discharges.
    const bool fromPeriod = o.TIME_INTEGRATION && !Source;
    // The mask has two possible lenders, and it must go back to the one that lent it. The same
    // flag therefore decides the header, the call that fetches and the call that returns.
    LentView<MP::MapView> mask(fromPeriod ? HeaderOf(o.ObjHydroIntegration) : HeaderOf(o.ObjMap),
                               [&](MP::MapView& view) {
                                   int s = -1;
                                   if (fromPeriod) {
                                       HI::UngetHydroIntegration3Dinteger(o.ObjHydroIntegration, view, &s);
                                       if (s != SUCCESS_)
                                           Stop("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR06");
                                   } else {
                                       MP::UngetMap3D(o.ObjMap, view, &s);
                                       if (s != SUCCESS_)
                                           Stop("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR07");
                                   }
                               });
    mask.Take([&](MP::MapView& view) {
        int s = -1;
        if (fromPeriod) {
            const Size3D& v = o.WindowWorkSize;
            HI::GetHydroIntegrationComputeFaces(o.ObjHydroIntegration, o.DT_HYDROFILE, v.ILB, v.IUB, v.JLB, v.JUB,
                                                v.KLB, v.KUB, nullptr, nullptr, nullptr, &view, &s);
            if (s != SUCCESS_) Stop("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR02");
        } else {
            MP::GetOpenPoints3D(o.ObjMap, view, &s);
            if (s != SUCCESS_) Stop("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR03");
        }
    });
    LentView<MP::MapView> water(HeaderOf(o.ObjMap), [&](MP::MapView& view) {
        int s = -1;
        MP::UngetMap3D(o.ObjMap, view, &s);
        if (s != SUCCESS_) Stop("Subroutine IntegrateInSpace; Module ModuleHydrodynamicFile. ERR08");
    });
    water.Take([&](MP::MapView& view) {
        int s = -1;
        MP::GetWaterPoints3D(o.ObjMap, view, &s);
        if (s != SUCCESS_) Stop("Subroutine IntegrateInSpace; module ModuleHydrodynamicFile. ERR00a.");
    });

    const BlockFields src = Source ? *Source
                                   : BlockFields{o.OutWaterLevel,    o.OutWaterFluxX,    o.OutWaterFluxY,
                                                 o.OutDischargeFlow, o.OutComputeFacesU, o.OutComputeFacesV};
    const HG::View2D& ax = *widthX;
    const HG::View2D& ay = *widthY;
    const MP::MapView& dmask = *mask;
    const MP::MapView& wp = *water;
    const Size3D& iw = o.IntegratedWorkSize;
    // CheckOutputOptions admits only models of one layer for this integration, so the top layer is
    // the whole column.
    const int k = o.WindowWorkSize.KUB;
    for (int j = iw.JLB; j <= iw.JUB; ++j)
        for (int i = iw.ILB; i <= iw.IUB; ++i) {
            // A cell ends just before the start of the next. With starts 1, 4, 7, 11 the third
            // covers rows 7 to 10. This is why the start arrays need one entry more than there are
            // cells.
            const int i0 = o.IntegrationRowStart(i), i1 = o.IntegrationRowStart(i + 1) - 1;
            const int j0 = o.IntegrationColumnStart(j), j1 = o.IntegrationColumnStart(j + 1) - 1;
            double fx = 0.0, fy = 0.0, dq = 0.0;
            int openU = 0, openV = 0;
            // The flux in X is summed over the faces of the cell's first column only. Faces inside
            // the cell carry water between its own model cells, and the far side is the first
            // column of the next cell. Closed faces add nothing, and one open face is enough to
            // open the integrated face.
            for (int r = i0; r <= i1; ++r) {
                openU += src.ComputeFacesU(r, j0, k);
                if (src.ComputeFacesU(r, j0, k) == 1) fx += src.WaterFluxX(r, j0, k);
            }
            // The same in Y, along the cell's first row.
            for (int c = j0; c <= j1; ++c) {
                openV += src.ComputeFacesV(i0, c, k);
                if (src.ComputeFacesV(i0, c, k) == 1) fy += src.WaterFluxY(i0, c, k);
            }
            bool anyWater = false;
            for (int c = j0; c <= j1; ++c)
                for (int r = i0; r <= i1; ++r) {
                    if (dmask(r, c, k) == 1) dq += src.DischargeFlow(r, c, k);
                    if (wp(r, c, k) == 1) anyWater = true;
                }
            o.IntegratedWaterFluxX(i, j, k) = fx;
            o.IntegratedWaterFluxY(i, j, k) = fy;
            o.IntegratedComputeFacesU(i, j, k) = openU > 0 ? 1 : 0;
            o.IntegratedComputeFacesV(i, j, k) = openV > 0 ? 1 : 0;
            o.IntegratedDischargeFlow(i, j, k) = dq;
            if (anyWater) {
                // The level is a mean weighted by area. A model cell that isn't a water point
                // enters at minus the smallest water depth, the depth IntegrateBathymetry gives to
                // land, so it adds no volume. Take two cells of 100 m2, one land, one with depth 4
                // and level 1: the mean level is (1 - 4) / 2 = -1.5, the mean depth 4, and 2.5 m
                // over 200 m2 equals 5 m over 100 m2.
                double sumAH = 0.0, sumA = 0.0;
                for (int c = j0; c <= j1; ++c)
                    for (int r = i0; r <= i1; ++r) {
                        const double a = static_cast<double>(ax(r, c)) * static_cast<double>(ay(r, c));
                        const double level = wp(r, c, k) == 1 ? static_cast<double>(src.WaterLevel(r, c))
                                                              : -static_cast<double>(o.IntegratedBathymetry(i, j));
                        sumAH += a * level;
                        sumA += a;
                    }
                o.IntegratedWaterLevel(i, j) = static_cast<float>(sumAH / sumA);
                o.IntegratedWaterPoints2D(i, j) = 1;
            }
        }

    widthX.GiveBack();
    widthY.GiveBack();
    mask.GiveBack();
    water.GiveBack();
}

// ---------------------------------------------------------------------------
// Bathymetry of the written grid.

void IntegrateBathymetry(HydrodynamicFileObject& o) {
    auto stop = [](std::string_view number) {
        Stop("Subroutine IntegrateBathymetry; Module ModuleHydrodynamicFile. " + std::string(number));
    };
    const bool space = o.SPACE_INTEGRATION;
    // With a window alone, N is 1 and each written cell is one model cell, so the same index
    // arithmetic serves both cases.
    const int N = space ? static_cast<int>(o.N_ITEGRATION_CELLS) : 1;

    auto widthBack = [&](std::string_view number) {
        return [&o, number, stop](HG::View2D& view) {
            int s = -1;
            HG::UngetHorizontalGrid(o.ObjHorizontalGrid, view, &s);
            if (s != SUCCESS_) stop(number);
        };
    };
    LentView<HG::View2D> widthX(HeaderOf(o.ObjHorizontalGrid), widthBack("ERR21"));
    LentView<HG::View2D> widthY(HeaderOf(o.ObjHorizontalGrid), widthBack("ERR22"));
    // The widths serve only as area weights, so they are fetched only when cells are merged.
    if (space) {
        int stat = -1;
        HG::GetHorizontalGrid(o.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &widthX.Get(), nullptr,
                              nullptr, &widthY.Get(), &stat);
        if (stat != SUCCESS_) Stop("Subroutine IntegrateBathymetry; module ModuleHydrodynamicFile. ERR00.");
        widthX.Take([](HG::View2D&) {});
        widthY.Take([](HG::View2D&) {});
    }

    float latitude = 0.0f, longitude = 0.0f, angle = 0.0f, originX = 0.0f, originY = 0.0f;
    int zone = 0, coordType = 0;
    int stat = -1;
    BT::GetLatitudeLongitude(o.ObjBathymetry, &latitude, &longitude, &stat);
    if (stat != SUCCESS_) stop("ERR01");
    BT::GetGridZone(o.ObjBathymetry, zone, &stat);
    if (stat != SUCCESS_) stop("ERR02");
    BT::GetGridAngle(o.ObjBathymetry, angle, &stat);
    if (stat != SUCCESS_) stop("ERR03");
    BT::GetCoordType(o.ObjBathymetry, coordType, &stat);
    if (stat != SUCCESS_) stop("ERR04");
    BT::GetGridOrigin(o.ObjBathymetry, originX, originY, &stat);
    if (stat != SUCCESS_) stop("ERR05");
    LentView<Array2DView<const float>> depths(HeaderOf(o.ObjBathymetry), [&](Array2DView<const float>& view) {
        int s = -1;
        BT::UngetBathymetry2D(o.ObjBathymetry, view, &s);
        if (s != SUCCESS_) stop("ERR23");
    });
    depths.Take([&](Array2DView<const float>& view) {
        int s = -1;
        BT::GetBathymetry(o.ObjBathymetry, view, &s);
        if (s != SUCCESS_) stop("ERR06");
    });
    auto lineBack = [&](std::string_view number) {
        return [&o, number, stop](Array1DView<const float>& view) {
            int s = -1;
            BT::UngetBathymetry1D(o.ObjBathymetry, view, &s);
            if (s != SUCCESS_) stop(number);
        };
    };
    LentView<Array1DView<const float>> xx(HeaderOf(o.ObjBathymetry), lineBack("ERR24"));
    LentView<Array1DView<const float>> yy(HeaderOf(o.ObjBathymetry), lineBack("ERR25"));
    xx.Take([&](Array1DView<const float>& view) {
        int s = -1;
        BT::GetGridXX(o.ObjBathymetry, view, &s);
        if (s != SUCCESS_) stop("ERR07");
    });
    yy.Take([&](Array1DView<const float>& view) {
        int s = -1;
        BT::GetGridYY(o.ObjBathymetry, view, &s);
        if (s != SUCCESS_) stop("ERR09");
    });
    const Array2DView<const float>& bathymetry = *depths;
    const Array1DView<const float>& XX = *xx;
    const Array1DView<const float>& YY = *yy;

    const Size3D& v = o.WindowWorkSize;
    const int I0 = v.ILB, I1 = v.IUB, J0 = v.JLB, J1 = v.JUB;
    const int n = (I1 - I0 + 1) / N;
    const int m = (J1 - J0 + 1) / N;
    auto plain = [](std::string_view number) {
        return AllocationStop::Plain("Subroutine IntegrateBathymetry; Module ModuleHydrodynamicFile. " +
                                     std::string(number));
    };
    Array1D<int> R, C;
    AllocateOrStop({AllocationRow(R, Bounds<1>{{1}, {n + 1}}, 0, plain("ERR10")),
                    AllocationRow(C, Bounds<1>{{1}, {m + 1}}, 0, plain("ERR11"))});
    // Rows 1 to 10 with N = 3 give n = 3 and starts 1, 4, 7.
    for (int r = 1; r <= n; ++r) R(r) = I0 + (r - 1) * N;
    // The closing entry is one past the window, not a multiple of N: 11 in that example, so the
    // last cell takes rows 7 to 10 and no row is dropped.
    R(n + 1) = I1 + 1;
    for (int c = 1; c <= m; ++c) C(c) = J0 + (c - 1) * N;
    C(m + 1) = J1 + 1;
    if (space) {
        // Kept for IntegrateInSpace, so that the fluxes and levels are gathered over exactly the
        // cells of the bathymetry.
        for (int r = 1; r <= n + 1; ++r) o.IntegrationRowStart(r) = R(r);
        for (int c = 1; c <= m + 1; ++c) o.IntegrationColumnStart(c) = C(c);
    }

    Array2D<float> D;
    Array1D<float> X, Y;
    AllocateOrStop({AllocationRow(D, Bounds<2>{{1, 1}, {n + 1, m + 1}}, 0.0f, plain("ERR12")),
                    AllocationRow(X, Bounds<1>{{1}, {m + 2}}, 0.0f, plain("ERR13")),
                    AllocationRow(Y, Bounds<1>{{1}, {n + 2}}, 0.0f, plain("ERR14"))});
    Y(1) = 0.0f;
    // The grid lines are measured from the window's first line. If rows start at 4 and 7, with YY
    // 300 and 600 there, Y(1) is 0 and Y(2) is 300. The last entry is the far edge of the last
    // cell, read from YY at one past the window.
    for (int r = 2; r <= n + 1; ++r) Y(r) = YY(R(r)) - YY(R(1));
    X(1) = 0.0f;
    for (int c = 2; c <= m + 1; ++c) X(c) = XX(C(c)) - XX(C(1));

    // Only depths above this limit count as water. The -99 written for a cell without water lies
    // below it, so the same test reads it as land.
    constexpr float LandLimit = -55.0f;
    if (!space) {
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= n; ++i) D(i, j) = bathymetry(I0 + i - 1, J0 + j - 1);
    } else {
        const HG::View2D& ax = *widthX;
        const HG::View2D& ay = *widthY;
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= n; ++i) {
                bool water = false;
                float dmin = 0.0f, dmax = 0.0f;
                for (int c = C(j); c < C(j + 1); ++c)
                    for (int r = R(i); r < R(i + 1); ++r) {
                        const float d = bathymetry(r, c);
                        // Written as a negation so that a NaN depth is skipped as land too.
                        if (!(d > LandLimit)) continue;
                        // The first water depth sets both extremes; the zeros they start from
                        // never take part in the comparison.
                        dmin = water ? std::min(dmin, d) : d;
                        dmax = water ? std::max(dmax, d) : d;
                        water = true;
                    }
                if (!water) {
                    D(i, j) = -99.0f;
                    continue;
                }
                double sumAV = 0.0, sumA = 0.0;
                for (int c = C(j); c < C(j + 1); ++c)
                    for (int r = R(i); r < R(i + 1); ++r) {
                        const float d = bathymetry(r, c);
                        // Land in a cell that has some water takes the smallest water depth. Water
                        // keeps its own depth, or takes the largest under MaxVal_Type. For equal
                        // areas with depths 2, 6 and land, that is (2 + 6 + 2) / 3 = 3.33, or (6 +
                        // 6 + 2) / 3 = 4.67.
                        const float value =
                            !(d > LandLimit) ? dmin : (o.BAT_INTEGRATION_TYPE == MaxVal_Type ? dmax : d);
                        const double a = static_cast<double>(ax(r, c)) * static_cast<double>(ay(r, c));
                        sumAV += a * static_cast<double>(value);
                        sumA += a;
                    }
                D(i, j) = static_cast<float>(sumAV / sumA);
                // The smallest depth is stored here, not the mean that goes into the file:
                // IntegrateInSpace needs the value that was given to land.
                o.IntegratedBathymetry(i, j) = dmin;
            }
    }

    // The window's corner in world coordinates.
    float cornerX = XX(J0), cornerY = YY(I0);
    ModuleNumericTools::RotateVector(originX, originY, angle, cornerX, cornerY);

    const std::string comment1 = CutPad("New Integrated Bathymetry.", 128);
    const std::string comment2 = CutPad("Gerated by Tidra2000.", 128);
    stat = -1;
    // Zone, angle, latitude, longitude and coordinate type are passed on as the model's bathymetry
    // gave them; only the corner, the grid lines and the depths are new. D has one row and one
    // column more than the range written, 1 to n and 1 to m.
    BT::WRITBAT_FRM(TrimRight(o.NEW_BATIM), D, X, Y, comment1, comment2, 1, n, 1, m, coordType, cornerX, cornerY, zone,
                    angle, latitude, longitude, nullptr, &stat);
    if (stat != SUCCESS_) stop("ERR15");

    widthX.GiveBack();
    widthY.GiveBack();
    depths.GiveBack();
    xx.GiveBack();
    yy.GiveBack();
}

}  // namespace ModuleHydrodynamicFile
