// ModuleWaterProperties: the output of each step: the instant fields of the
// results file, the time series at their locations and the statistics.
#include "waterproperties/WaterPropertiesStep.h"
#include "waterproperties/WaterPropertiesWatch.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "time/TimeSerie.h"
#include "turbulence/Turbulence.h"

#include <array>
#include <string>
#include <string_view>

namespace ModuleWaterProperties {

using namespace tidra;
namespace HDF = ModuleHDFOutput;

namespace {

// Whether the property's next output instant has come at t; a property whose
// instants are all written is never due again.
bool OutputDue(const WaterProperty& p, const ModuleTime::DateTime& t) {
    // NextOutput counts from 1 and OutTime from 0: with three instants, 1 to 3 read OutTime[0] to
    // OutTime[2], and 4, reached after the last write, ends the output. The range test must stay
    // ahead of the indexing below.
    if (!p.OutputOn || p.NextOutput < 1 || p.NextOutput > static_cast<int>(p.OutTime.size())) return false;
    return ModuleTime::TimeGreaterEqual(t, p.OutTime[static_cast<std::size_t>(p.NextOutput - 1)]);
}

std::string ResultsText(int n) {
    return "Subroutine OutPut_Results_HDF; Module ModuleWaterProperties. " + ErrText(n) + ".";
}

// A 3-D view of the geometry, lent for the span of the writer.
class GeometryView {
public:
    // The release callback keeps a reference to the instance, so the view must not outlive it.
    // giveBackError is the number put in the stop text when the geometry refuses the release.
    GeometryView(WaterPropertiesInstance& w, int giveBackError)
        : lent_(HeaderOf(w.ObjGeometry), [&w, giveBackError](ModuleGeometry::View3DReal4& view) {
              int stat = -1;
              ModuleGeometry::UngetGeometry3Dreal4(w.ObjGeometry, view, &stat);
              if (stat != SUCCESS_) Stop(ResultsText(giveBackError));
          }) {}
    // The accessor passed in fills the view and checks its own status, so a failure to lend stops
    // with the caller's text.
    template <class Accessor>
    void Take(Accessor&& take) {
        lent_.Take(std::forward<Accessor>(take));
    }
    const ModuleGeometry::View3DReal4& operator*() const { return *lent_; }
    void GiveBack() { lent_.GiveBack(); }

private:
    LentView<ModuleGeometry::View3DReal4> lent_;
};

}  // namespace

// Walks the property list and writes each property that is due under its own output number. The
// cell-centre depths, the instant and the density go out once per call, with the first due
// property. Both geometry views are borrowed on each call, even when no property turns out to be
// due.
void OutPut_Results_HDF(WaterPropertiesHandle WaterPropertiesID) {
    Watch watch("OutPut_Results_HDF");
    WaterPropertiesInstance& w = *WaterPropertiesID;
    const ModuleTime::DateTime t = w.ActualTime;

    // 2 and 4 are the error numbers of the releases at the end; failures to lend have their own
    // texts in the accessors below.
    GeometryView thickness(w, 2);
    GeometryView interfaces(w, 4);
    thickness.Take([&](ModuleGeometry::View3DReal4& view) {
        int stat = -1;
        ModuleGeometry::GetGeometryDistances(w.ObjGeometry, nullptr, nullptr, &view, nullptr, nullptr, nullptr,
                                             nullptr, &stat);
        if (stat != SUCCESS_) Stop("OutPut_Results_HDF - ModuleWaterProperties - ERR02.");
    });
    interfaces.Take([&](ModuleGeometry::View3DReal4& view) {
        int stat = -1;
        ModuleGeometry::GetGeometryDistances(w.ObjGeometry, &view, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, &stat);
        if (stat != SUCCESS_) Stop("OutPut_Results_HDF - ModuleWaterProperties - ERR03.");
    });

    // Sets the group, class, output number and units that the next write uses, so each write below
    // comes straight after its own set. The fill value is the same NullReal that marks land in the
    // cell-centre field.
    const auto set = [&](std::string_view name, std::string_view kind, int n, std::string_view units, int error) {
        int stat = -1;
        HDF::SetHDFOutputParameters(w.ObjHDF,
                                    {.VGroupName = CutPad(name, TextWidth),
                                     .VGroupClass = CutPad(kind, TextWidth),
                                     .OutputNumber = n,
                                     .DataSetName = CutPad("NotDefined", TextWidth),
                                     .Units = std::string(units),
                                     .FillValue = NullReal},
                                    &stat);
        if (stat != SUCCESS_) Stop(ResultsText(error));
    };
    const auto write = [&](Array3DView<const float> field, int error) {
        int stat = -1;
        HDF::HDFWriteScalar3D(w.ObjHDF, field, &stat);
        if (stat != SUCCESS_) Stop(ResultsText(error));
    };

    // Turns false once the shared fields are written, so later due properties of the same call add
    // only their own concentration.
    bool first = true;
    for (WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        if (!OutputDue(*p, t)) continue;
        const int n = p->NextOutput;
        if (first) {
            {
                // The depth of every cell centre; a cell the geometry leaves
                // at the fill value (land) keeps it.
                Array3D<float> cota;
                // The field lives only in this inner block, so its memory is freed before the
                // other fields are written. The loop below overwrites the initial zero over the
                // whole of Size.
                AllocateOrStop(cota, BoundsOf(w.Size), 0.0f,
                               AllocationStop::Plain("Subroutine OutPut_Results_HDF; module ModuleWaterProperties. ERR01."));
                const Size3D& s = w.Size;
                const auto& h = *thickness;
                const auto& z = *interfaces;
                // An interface at 2.0 with a thickness of 1.0 gives a centre at 2.5. The null test
                // comes first because half a thickness added to a fill value would give a number
                // no reader could recognise as fill.
                for (int k = s.KLB; k <= s.KUB; ++k)
                    for (int j = s.JLB; j <= s.JUB; ++j)
                        for (int i = s.ILB; i <= s.IUB; ++i)
                            cota(i, j, k) = z(i, j, k) == NullReal || h(i, j, k) == NullReal
                                                ? NullReal
                                                : z(i, j, k) + 0.5f * h(i, j, k);
                set("CotaCentro", "Scalar", n, "meters", 5);
                write(cota, 6);
            }
            // The date comes out as floats and is cast to whole numbers, which drops fractions:
            // 30.7 seconds is written as 30.
            float year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            ModuleTime::ExtractDate(t, &year, &month, &day, &hour, &minute, &second);
            const std::array<int, 6> date{static_cast<int>(year),   static_cast<int>(month),
                                          static_cast<int>(day),    static_cast<int>(hour),
                                          static_cast<int>(minute), static_cast<int>(second)};
            set("Instant", "Instant", n, "meters", 7);
            int stat = -1;
            HDF::HDFWriteInstant(w.ObjHDF, 0.0f, date, std::nullopt, std::nullopt, std::nullopt, &stat);
            if (stat != SUCCESS_) Stop(ResultsText(8));
            set("Density", "Scalar", n, "Kg/m3", 9);
            // Written as the instance holds it: nothing here recomputes the density for t, so it
            // has to be brought up to date before this call.
            write(w.Density, 10);
            first = false;
        }
        set(p->ID.Name, "Scalar", n, p->ID.Units, 11);
        write(p->Concentration, 12);
        // Moves on by one instant per call. If a long step passes instants 1 and 2 together, this
        // call writes number 1 and the next call writes number 2 with the fields of that later
        // time.
        p->NextOutput = n + 1;
    }

    thickness.GiveBack();
    interfaces.GiveBack();
}

// Passes the whole concentration field of each flagged property to the one time-series object, in
// list order. There is no due test here, unlike in the results file.
void OutPut_TimeSeries(WaterPropertiesHandle WaterPropertiesID) {
    Watch watch("OutPut_TimeSeries");
    WaterPropertiesInstance& w = *WaterPropertiesID;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        if (!p->TimeSerie) continue;
        int stat = -1;
        ModuleTimeSerie::WriteTimeSerie(w.ObjTimeSerie, Array3DView<const float>(p->Concentration), 0, 0, 0, &stat);
        if (stat != SUCCESS_) Stop("OutPut_TimeSeries - ModuleWaterProperties - ERR01");
    }
}

namespace {

// The closing Stop keeps the promise of [[noreturn]], since returning from such a function is
// undefined behaviour.
[[noreturn]] void StatisticsFatal(int n) {
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::KEYWORD,
                                 "OutPut_Statistics - ModuleWaterProperties - " + ErrText(n));
    Stop("OutPut_Statistics - ModuleWaterProperties - " + ErrText(n));  // not reached: the report stops
}

// The numbers 1 to 12 follow the order of the calls in OutPut_Statistics, so the stop text points
// to one call.
void CheckStatistic(int stat, int n) {
    if (stat != SUCCESS_) StatisticsFatal(n);
}

// The bottom-layer map and the mixed-layer depth lent to the by-layers
// statistics of one property: the views and how many times each is lent.
// Whatever is still lent when a stop unwinds is given back unchecked.
struct LayerMaps {
    WaterPropertiesInstance& w;
    ModuleGeometry::View2DInt KFloor;
    ModuleTurbulence::View2D MixedLayerDepth;
    // One view serves all layers of its kind and is taken again for each, so a count, not a flag,
    // records how many releases are owed.
    int KFloorLent = 0;
    int DepthLent = 0;

    ~LayerMaps() {
        // In a normal run the second layer walk has already released everything, so only a stop
        // leaves work here.
        if (!Unwinding()) return;
        // An exception leaving a destructor during unwinding would end the program, hence the
        // catch-all.
        try {
            int stat = 0;
            for (; KFloorLent > 0; --KFloorLent) {
                // A copy goes to the release, so the kept view stays usable for the next round.
                ModuleGeometry::View2DInt v = KFloor;
                ModuleGeometry::UngetGeometry2Dinteger(w.ObjGeometry, v, &stat);
            }
            for (; DepthLent > 0; --DepthLent) {
                ModuleTurbulence::View2D v = MixedLayerDepth;
                ModuleTurbulence::UngetTurbulence2D(w.ObjTurbulence, v, &stat);
            }
        } catch (...) {
        }
    }
};

}  // namespace

// Handles each property in three steps: lend the maps and update the layers, update the statistic
// as a whole, then walk the layers again to release the maps. The maps therefore stay lent during
// ModifyStatistic.
void OutPut_Statistics(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        if (!p->Statistics) continue;
        const int id = p->StatisticID;
        const Array3DView<const float> value(p->Concentration);
        int method = 0;
        int stat = -1;
        ModuleStatistic::GetStatisticMethod(id, method, &stat);
        CheckStatistic(stat, 1);
        int byLayers = 0, depthCode = 0, layerCode = 0;
        stat = -1;
        // The statistic module supplies its own codes, and the method and layer definitions are
        // compared with these instead of constants kept here.
        ModuleStatistic::GetStatisticMethods(id, nullptr, &byLayers, nullptr, &depthCode, &layerCode, &stat);
        CheckStatistic(stat, 2);

        LayerMaps maps{w, {}, {}, 0, 0};
        int layers = 0;
        if (method == byLayers) {
            stat = -1;
            ModuleStatistic::GetStatisticLayersNumber(id, layers, &stat);
            CheckStatistic(stat, 3);
            for (int m = 1; m <= layers; ++m) {
                int definition = 0;
                stat = -1;
                ModuleStatistic::GetStatisticLayerDef(id, m, definition, &stat);
                CheckStatistic(stat, 4);
                if (definition == layerCode) {
                    stat = -1;
                    ModuleGeometry::GetGeometryKFloor(w.ObjGeometry, &maps.KFloor, nullptr, nullptr, nullptr, &stat);
                    CheckStatistic(stat, 5);
                    // Counted after the loan is confirmed and before the layer is updated, so a
                    // stop in that update still gives the map back.
                    ++maps.KFloorLent;
                    stat = -1;
                    // The bottom-layer map fills both integer arguments and the depth arguments
                    // stay empty; the mixed-layer case fills one depth argument and leaves the
                    // integer pair empty.
                    ModuleStatistic::ModifyStatisticLayer(id, value, m, {}, {}, maps.KFloor, maps.KFloor, &stat);
                    CheckStatistic(stat, 6);
                } else if (definition == depthCode) {
                    stat = -1;
                    ModuleTurbulence::GetMixedLayerDepth(w.ObjTurbulence, maps.MixedLayerDepth, &stat);
                    CheckStatistic(stat, 7);
                    ++maps.DepthLent;
                    stat = -1;
                    ModuleStatistic::ModifyStatisticLayer(id, value, m, {}, maps.MixedLayerDepth, {}, {}, &stat);
                    CheckStatistic(stat, 8);
                }
            }
        }

        stat = -1;
        ModuleStatistic::ModifyStatistic(id, {}, value, &stat);
        CheckStatistic(stat, 9);

        if (method != byLayers) continue;
        // Repeats the tests of the first walk, so releases pair with loans. Layers defined as
        // bottom, mixed, bottom raise the counts to 2 and 1, and this walk brings both back to 0.
        for (int m = 1; m <= layers; ++m) {
            int definition = 0;
            stat = -1;
            ModuleStatistic::GetStatisticLayerDef(id, m, definition, &stat);
            CheckStatistic(stat, 10);
            if (definition == layerCode) {
                ModuleGeometry::View2DInt view = maps.KFloor;
                stat = -1;
                ModuleGeometry::UngetGeometry2Dinteger(w.ObjGeometry, view, &stat);
                CheckStatistic(stat, 11);
                --maps.KFloorLent;
            } else if (definition == depthCode) {
                ModuleTurbulence::View2D view = maps.MixedLayerDepth;
                stat = -1;
                ModuleTurbulence::UngetTurbulence2D(w.ObjTurbulence, view, &stat);
                CheckStatistic(stat, 12);
                --maps.DepthLent;
            }
        }
    }
}

}  // namespace ModuleWaterProperties
