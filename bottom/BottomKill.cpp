// ModuleBottom: the destruction of an instance by its last holder (the result
// file closed, the final-state file written, then the release of the modules
// it holds, of its outputs and of its arrays), the final-state file, and the
// tables of the instance's arrays.
#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <string>

namespace ModuleBottom {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
namespace HDF = ModuleHDFOutput;

namespace {

Bounds<2> Horizontal(const Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }

// A row of an array that the destruction releases with the text given.
template <class T, int Rank>
AllocationRow Row(BoundedArray<T, Rank>& array, const Bounds<Rank>& bounds, const std::type_identity_t<T>& fill,
                  std::string release, AllocationStop allocate = {}) {
    // The fill parameter takes no part in template deduction, so T comes from the array alone and
    // a constant of another type converts to it. Rows built just for a release leave the
    // allocation stop at its default.
    return AllocationRow(array, bounds, fill, std::move(allocate),
                         AllocationStop::Report(INTERNAL, std::move(release)));
}

AllocationStop Reported(std::string text) { return AllocationStop::Report(INTERNAL, std::move(text)); }
// A stop without a message of this module.
AllocationStop Silent() { return AllocationStop::Plain(""); }

// Texts that carry a letter suffix, such as ERR28b, or another wording can't come from here and
// are spelled out at their rows.
std::string KillText(int number) { return "KillBottom; ModuleBottom. " + ErrText(number) + "."; }

// A release that answers with a status other than 0 stops with the text.
void Released(int stat, const std::string& text) {
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, text);
}

bool Named(const BottomProperty& p, std::string_view name) { return TrimRight(p.ID.Name) == name; }
bool SinksSourcesAre(const BottomProperty& p, std::string_view word) { return Trim(p.SinksSources) == word; }

}  // namespace

// ---------------------------------------------------------------------------
// The tables of arrays.

std::vector<AllocationRow> ShearRows(BottomObject& b) {
    // Each row pairs the stop for a failed allocation with the text for a failed release, so one
    // table can serve both ends of an array's life.
    const Bounds<2> s = Horizontal(b.Size);
    std::vector<AllocationRow> rows;
    rows.push_back(Row(b.ShearStress, s, NullReal, KillText(7), Reported("Construct_GlobalVariables - Bottom - ERR01")));
    rows.push_back(
        Row(b.ShearVelocity, s, NullReal, KillText(8), Reported("Construct_GlobalVariables - Bottom - ERR02")));
    return rows;
}

// The error numbers belong to the texts and do not follow the row order: BWCVolumeOld, with 08 and
// 16, stands before BWCVolume, with 07 and 17.
std::vector<AllocationRow> WaterColumnRows(BottomObject& b) {
    const Bounds<2> s = Horizontal(b.Size);
    const std::string kill = "KillBottom - ModuleBottom - ERR";
    std::vector<AllocationRow> rows;
    rows.push_back(
        Row(b.BottomWaterFluxes, s, 0.0, kill + "14", Reported("Construct_GlobalVariables - Bottom - ERR11")));
    const std::string column = "Construct_BottomWaterColumn - Bottom - ERR";
    rows.push_back(Row(b.BWCThickness, s, NullReal, kill + "15", Reported(column + "05")));
    rows.push_back(Row(b.BWCVolumeOld, s, static_cast<double>(NullReal), kill + "16", Reported(column + "08")));
    rows.push_back(Row(b.BWCVolume, s, static_cast<double>(NullReal), kill + "17", Reported(column + "07")));
    rows.push_back(Row(b.BWCOpenPoints, s, NullInt, kill + "18", Reported(column + "09")));
    return rows;
}

// The rows depend on the property's flags, name and SinksSources word. A caller that allocates and
// later releases through this table must see the same values both times, or the two passes cover
// different arrays.
std::vector<AllocationRow> PropertyRows(BottomObject& b, BottomProperty& p) {
    const Bounds<2> s = Horizontal(b.Size);
    std::vector<AllocationRow> rows;
    // Mineralization and BenthicFlux exclude each other, since both test the same word, while the
    // cohesive sediment row is independent of it. A mass-limited "cohesive sediment" with
    // "MINERALIZATION" gets three rows here, and with the four unconditional ones below that makes
    // seven, or eight with OutPutON.
    if (p.MassLimitation) {
        rows.push_back(Row(p.Mass.Field, s, NullReal, KillText(26), Silent()));
        if (SinksSourcesAre(p, "MINERALIZATION"))
            rows.push_back(Row(p.Mineralization, s, 0.0f, KillText(27), Reported("Construct_Evolution - Bottom - ERR04")));
        if (Named(p, "cohesive sediment"))
            rows.push_back(Row(p.MassBeforeErosion, s, 0.0f, KillText(28),
                               AllocationStop::Plain("Subroutine Construct_PropertyValues; Module ModuleBottom. ERR02.")));
        if (SinksSourcesAre(p, "BENTHIC"))
            rows.push_back(Row(p.BenthicFlux, s, NullReal, "KillBottom; ModuleBottom. ERR28b.",
                               AllocationStop::Plain("Subroutine Construct_PropertyValues; Module ModuleBottom. ERR04.")));
    }
    rows.push_back(Row(p.ErosionFlux, s, NullReal, KillText(29), Silent()));
    rows.push_back(Row(p.DepositionFlux, s, NullReal, KillText(30), Silent()));
    rows.push_back(Row(p.AuxiliaryField, s, 0.0f, KillText(31), Silent()));
    rows.push_back(Row(p.ErosionParameter, s, NullReal, KillText(32), Silent()));
    // The bounds come from OutTime itself and not from the grid, so they have to be set in the
    // array before this table is used to allocate it.
    if (p.OutPutON)
        rows.push_back(Row(p.OutTime, p.OutTime.GetBounds(), DateTime{}, KillText(33),
                           Reported("Construct_OutPut - ModuleBottom - ERR03")));
    return rows;
}

std::vector<AllocationRow> BenthicModelRows(BottomObject& b) {
    BenthicModelRecord& m = b.BenthicModel;
    const Bounds<2> s = Horizontal(b.Size);
    const std::string construct = "ConstructBenthicModel - Bottom - ERR0";
    std::vector<AllocationRow> rows;
    // The matrix is not laid out on the grid: its first index runs over the producers from 1, its
    // second from VariablesLB to VariablesUB. Three producers and variables 1 to 5 give 3 by 5.
    // These limits must be known before an allocation through this row.
    rows.push_back(Row(m.RateMatrix, Bounds<2>{{1, m.VariablesLB}, {m.ProducersNumber, m.VariablesUB}}, NullReal,
                       KillText(35), Reported(construct + "3")));
    rows.push_back(Row(m.MacroAlgaeLight, s, NullReal, KillText(36), Reported(construct + "4")));
    rows.push_back(Row(m.MacroAlgaeLayer, s, NullBound, KillText(37), Reported(construct + "5")));
    rows.push_back(Row(m.MacroAlgaeExtinction, s, NullReal, KillText(38), Reported(construct + "6")));
    return rows;
}

// ---------------------------------------------------------------------------
// The final-state file.

void WriteFinal_HDFOutPut(BottomObject& ObjBottom) {
    BottomObject& b = ObjBottom;
    // Each step has its own number: 1 for the opening, an even and the following odd number for
    // each kind of field written, and 14 for the closing.
    auto fail = [](int number) {
        Stop("Subroutine WriteFinal_HDFOutPut; module ModuleBottom. " + ErrText(number) + ".");
    };
    std::string scalar, field;
    HDF::GetHDFNames({.Scalar = &scalar, .Field = &field});
    int second = 0;
    HDF::GetHDFConstants(nullptr, &second);
    int create = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);

    // Written beside the final file there before, which it replaces once whole.
    WholeFinalFile whole(Trim(b.FinalFile));
    HDF::HDFOutputObject* hdf = nullptr;
    // The status is set to an error before each call in this function, so a call that returns
    // without setting it counts as failed.
    int stat = UNDEFINED_ERR_;
    HDF::HDFOpenFile(hdf, hdf, whole.Path(), create, &stat);
    if (stat != SUCCESS_) fail(1);
    // A stop below leaves what was written readable.
    ScopeExit closeOnStop([&] {
        // The guard acts only while a stop unwinds the stack, because the normal path closes the
        // file itself further down. It is declared after the WholeFinalFile and so runs before
        // that object is destroyed.
        if (hdf && Unwinding()) HDF::HDFCloseFileQuietly(hdf);
    });

    // Shared by all calls of write: whichever comes first also passes the group class, data code,
    // fill value and bounds, and later ones pass just the names and units. A new write may
    // therefore be put anywhere in the sequence.
    bool first = true;
    // Captured by reference, so it has to be set before each write. With 6, a failure to set the
    // parameters reports 6 and a failure to write the values reports 7.
    int number = 2;
    auto write = [&](const std::string& name, const char* units, const Array2D<float>& values) {
        HDF::HDFOutputParameters parameters{.VGroupName = name, .DataSetName = field, .Units = units};
        if (first) {
            parameters.VGroupClass = scalar;
            parameters.OutputNumber = 1;
            parameters.DataCode = second;
            parameters.FillValue = NullReal;
            parameters.ILB = b.WorkSize.ILB;
            parameters.IUB = b.WorkSize.IUB;
            parameters.JLB = b.WorkSize.JLB;
            parameters.JUB = b.WorkSize.JUB;
            first = false;
        }
        stat = UNDEFINED_ERR_;
        HDF::SetHDFOutputParameters(hdf, parameters, &stat);
        if (stat != SUCCESS_) fail(number);
        stat = UNDEFINED_ERR_;
        HDF::HDFWriteScalar2D(hdf, values, &stat);
        if (stat != SUCCESS_) fail(number + 1);
    };
    write("M_Erosion", "kg/(m^2*s)", b.ErosionRate.Field);
    number = 4;
    write("Critical_Shear_Erosion", "N/m^2", b.CriticalShearErosion.Field);
    number = 6;
    write("Critical_Shear_Deposition", "N/m^2", b.CriticalShearDeposition.Field);
    // The same flag decides the release of these two fields in ReleaseEverything.
    if (b.WaveTension) {
        number = 8;
        write("Wave_High", "meters", b.WaveHeight.Field);
        number = 10;
        write("Wave_Period", "meters", b.WavePeriod.Field);
    }
    // All properties share 12 and 13, so the number in a stop does not tell which property failed.
    number = 12;
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next)
        if (p->MassLimitation) write("Mass_" + CutPad(p->ID.Name, NameLength), "kg/m2", p->Mass.Field);

    stat = UNDEFINED_ERR_;
    // The file has to be closed before Put moves it into place; a failed close stops here and the
    // earlier final file stays.
    HDF::HDFCloseFile(hdf, &stat);
    if (stat != SUCCESS_) fail(14);
    whole.Put();
}

// ---------------------------------------------------------------------------
// Destruction.

namespace {

// Every list node goes; the count becomes the unset marker.
template <class Node>
void EmptyList(Node*& first, Node*& last, int& count) {
    // The exchange moves n on to the next node and hands back the old one, so Next is read before
    // its node is deleted. An empty list skips the loop. The nodes' arrays must already have been
    // released through their rows.
    for (Node* n = first; n;) delete std::exchange(n, n->Next);
    first = last = nullptr;
    count = NullBound;
}

// A failure here goes straight to Stop with the full text, without the ReportError path that
// Released takes.
void KillBoxInstance(ModuleBoxDif::BoxDifObject*& box, const char* text) {
    int stat = UNDEFINED_ERR_;
    ModuleBoxDif::KillBoxDif(box, &stat);
    if (stat != SUCCESS_) Stop(text);
}

// The releases of the instance, in their order.
void ReleaseEverything(BottomObject& b) {
    int stat = UNDEFINED_ERR_;
    // The time series is optional; a null pointer means there is none to end.
    if (b.ObjTimeSerie) {
        ModuleTimeSerie::KillTimeSerie(b.ObjTimeSerie, &stat);
        Released(stat, KillText(0));
    }
    // From here on the instance has no usable sizes, so whatever needs them, such as the
    // final-state file with WorkSize, must have run before.
    b.Size = UnsetSize3D(NullBound);
    b.WorkSize = UnsetSize3D(NullBound);
    ModuleMap::KillMap(b.ObjMap, &stat);
    Released(stat, KillText(1));
    ModuleHorizontalMap::KillHorizontalMap(b.ObjHorizontalMap, &stat);
    Released(stat, KillText(2));
    b.ConcentrationView.Clear();
    b.ObjMap = nullptr;
    // Destroy has already passed this handle to HDFCloseFile, so here the pointer is just dropped.
    b.ObjHDF = nullptr;
    b.ObjEnterData = nullptr;
    ModuleBathymetry::DeassociateObjBathymetry(b.ObjBathymetry, &stat);
    Released(stat, KillText(3));
    ModuleHorizontalGrid::KillHorizontalGrid(b.ObjHorizontalGrid, &stat);
    Released(stat, KillText(4));
    ModuleGeometry::KillGeometry(b.ObjGeometry, &stat);
    Released(stat, KillText(5));
    ModuleTime::KillComputeTime(b.ObjTime, &stat);
    Released(stat, KillText(6));

    // The table is built with the unset bounds, which is enough because the rows are used for
    // release alone.
    ReleaseAll(ShearRows(b));
    if (b.ShearStatistics) {
        ModuleStatistic::KillStatistic(b.ObjShearStatistic, &stat);
        Released(stat, "KillBottom; ModuleBottom. ERR010");
    }
    // The bounds are unset by now; a release needs none.
    const Bounds<2> none = Horizontal(b.Size);
    const Bounds<3> none3 = BoundsOf(b.Size);
    ReleaseAll({Row(b.CriticalShearErosion.Field, none, NullReal, KillText(11)),
                Row(b.CriticalShearDeposition.Field, none, NullReal, KillText(12)),
                Row(b.ErosionRate.Field, none, NullReal, KillText(13))});
    if (b.BottomWaterFluxesOn) {
        ReleaseAll(WaterColumnRows(b));
        // Having the water fluxes on does not imply these arrays exist, so BWCBoxMass and each
        // property's BWCConcentration are tested one by one.
        if (b.BWCBoxMass.Allocated()) ReleaseAll({Row(b.BWCBoxMass, none, 0.0, KillText(19))});
        for (BottomProperty* p = b.FirstProperty; p; p = p->Next)
            if (p->BWCConcentration.Allocated()) ReleaseAll({Row(p->BWCConcentration, none, NullReal, KillText(20))});
    }
    if (b.WaveTension)
        ReleaseAll({Row(b.WaveHeight.Field, none, NullReal, KillText(21)),
                    Row(b.WavePeriod.Field, none, NullReal, KillText(22))});
    // The three box arrays share one error number, and they are released before the box instance
    // is ended.
    if (b.BoxFluxesOutput) {
        ReleaseAll({Row(b.BoxMass, none, 0.0, "KillBottom - ModuleBottom - ERR23"),
                    Row(b.BoxFluxX, none, 0.0, "KillBottom - ModuleBottom - ERR23"),
                    Row(b.BoxFluxY, none, 0.0, "KillBottom - ModuleBottom - ERR23")});
        KillBoxInstance(b.ObjBoxDif, "KillBottom - ModuleBottom - ERR24.");
        // Without box output of the benthic rates there is no instance to end.
        if (b.BenthicModelOn && b.ObjBoxDifBenthic)
            KillBoxInstance(b.ObjBoxDifBenthic, "KillBottom - ModuleBottom - ERR24a.");
    }
    // Decided by the state of the array and not by a flag; TimeSerieWork below is treated the same
    // way.
    if (b.WaveShearStress.Allocated()) ReleaseAll({Row(b.WaveShearStress, none, NullReal, "KillBottom - Bottom - ERR24")});
    ReleaseAll({Row(b.Rugosity, none, 0.0f, KillText(25))});
    if (b.TimeSerieWork.Allocated()) ReleaseAll({Row(b.TimeSerieWork, none, 0.0f, "OutPut_TimeSeries - ModuleBottom - ERR10")});
    // Must come before EmptyList, which deletes the nodes whose flags and arrays PropertyRows
    // reads. The mineral and benthic rates below follow the same order.
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next) ReleaseAll(PropertyRows(b, *p));
    EmptyList(b.FirstProperty, b.LastProperty, b.PropertiesNumber);
    for (MineralRate* r = b.FirstMineralRate; r; r = r->Next) ReleaseAll({Row(r->Field, none, 0.0f, KillText(34))});
    EmptyList(b.FirstMineralRate, b.LastMineralRate, b.MineralRatesNumber);
    // Everything after this return belongs to the benthic model. A release that does not depend on
    // it has to go above this line.
    if (!b.BenthicModelOn) return;
    ReleaseAll(BenthicModelRows(b));
    const BenthicModelRecord& m = b.BenthicModel;
    // The fields of the affected properties, each group when it is on.
    std::vector<AllocationRow> affected;
    // Skips a property that was never created even though its group is on. Just the Field is
    // released here; the property object stays with its unique_ptr.
    auto add = [&](std::unique_ptr<BenthicAffectedProperty>& prop, int number) {
        if (prop) affected.push_back(Row(prop->Field, none3, NullReal, "KillBottom - Bottom - " + ErrText(number)));
    };
    if (m.Nitrogen) {
        add(b.AmmoniaProp, 39);
        add(b.NitrateProp, 40);
        add(b.DONnrProp, 41);
        add(b.PONProp, 42);
    }
    if (m.Phosphor) {
        add(b.IPProp, 43);
        add(b.DOPnrProp, 44);
        add(b.POPProp, 45);
    }
    // With nitrogen and oxygen on and phosphor off, the list holds numbers 39 to 42 and 46, five
    // rows if all those properties exist.
    if (m.Oxygen) add(b.OxygenProp, 46);
    ReleaseAll(affected);
    for (BenthicRate* r = b.FirstBenthicRate; r; r = r->Next) ReleaseAll({Row(r->Field, none, NullReal, KillText(47))});
    EmptyList(b.FirstBenthicRate, b.LastBenthicRate, b.BenthicRatesNumber);
}

// The last holder's part of the kill.
void Destroy(BottomHandle& record) {
    BottomObject& b = *record;
    // The order below matters: the result file is closed first, then the final state is written
    // while fields, sizes and property list are intact, and only then are they released and the
    // record deleted.
    Write_Lock(record);
    int stat = UNDEFINED_ERR_;
    HDF::HDFCloseFile(b.ObjHDF, &stat);  // its answer is not looked at
    WriteFinal_HDFOutPut(b);
    ReleaseEverything(b);
    delete record;
}

}  // namespace

void KillBottom(BottomHandle& ObjBottom, int* STAT) {
    // Destroy is passed as the step for the last holder, so the call itself releases nothing
    // directly; STAT is left to KillHolder.
    KillHolder(ObjBottom, BottomLocks(), STAT, [](BottomHandle& last) { Destroy(last); });
}

}  // namespace ModuleBottom
