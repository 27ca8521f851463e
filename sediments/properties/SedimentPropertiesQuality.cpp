// ModuleSedimentProperties: the coupling with the sediment-quality model and
// the box integration of a particulate property's mass.
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"
#include "surface/Interface.h"

#include <algorithm>
#include <string>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace SH = ModuleSedimentHydrodynamic;
namespace IF = ModuleInterface;

using detail::Lease;
using detail::Take;

namespace {

constexpr std::string_view SQMStop = "SQM_Processes; ModuleSedimentProperties. ERR";
constexpr std::string_view SQMBorrowStop = "SQM_Processes - ModuleSedimentProperties - ERR";

std::string Text(std::string_view form, std::string_view code) { return std::string(form).append(code); }

// Copies the cells of from that lie in to.
void CopyInto(const Array3DView<const float>& from, Array3D<float>& to) {
    // The loops cover only the overlap of the two index ranges, so neither array is touched
    // outside its bounds. With from at k 1..10 and to at k 0..11, layers 1..10 are copied and
    // layers 0 and 11 of to keep what they held. Without an overlap a lower limit exceeds its
    // upper one and nothing is copied.
    const Bounds<3>& f = from.GetBounds();
    const Bounds<3>& t = to.GetBounds();
    const int klb = std::max(f.Lower[2], t.Lower[2]), kub = std::min(f.Upper[2], t.Upper[2]);
    const int jlb = std::max(f.Lower[1], t.Lower[1]), jub = std::min(f.Upper[1], t.Upper[1]);
    const int ilb = std::max(f.Lower[0], t.Lower[0]), iub = std::min(f.Upper[0], t.Upper[0]);
    for (int k = klb; k <= kub; ++k)
        for (int j = jlb; j <= jub; ++j)
            for (int i = ilb; i <= iub; ++i) to(i, j, k) = from(i, j, k);
}

}  // namespace

// SedimentProperties_Evolution calls this for one property at a time. While the coupling is due,
// each call hands a concentration to the interface; the call with LastProperty set also passes the
// water percentage, moves the coupling's clock on, and then fetches results and rates for the
// whole model. It has to come last: a property handed over after it could meet the advanced clock
// and be left out.
void SQM_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX, bool LastProperty) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const DateTime T = Me.ActualTime;
    int stat = -1;

    if (T >= Me.SQMCoupling.NextCompute) {
        if (!LastProperty) {
            IF::Modify_Interface(Me.ObjInterface, PropertyX.ID.Name, PropertyX.Concentration, nullptr, nullptr, nullptr,
                                 T, std::nullopt, &stat);
            if (stat != SUCCESS_) Stop(Text(SQMStop, "01"));
        } else {
            auto percentage = Lease<SH::View3DReal4>(Me.ObjSedimentHydrodynamic, Text(SQMStop, "04"));
            Take(Text(SQMStop, "02"), [&](int& s) {
                SH::GetWaterPercentage(Me.ObjSedimentHydrodynamic, percentage.Get(), &s);
            }, percentage);
            stat = -1;
            IF::Modify_Interface(Me.ObjInterface, PropertyX.ID.Name, PropertyX.Concentration, nullptr, nullptr,
                                 &*percentage, T, std::nullopt, &stat);
            if (stat != SUCCESS_) Stop(Text(SQMStop, "03"));
            percentage.GiveBack();
            // Stepped from the previous due time, not from T, so a late call does not shift the
            // schedule: due at 3600 s with a DT of 3600 s and called at 3700 s, the coupling is
            // next due at 7200 s.
            Me.SQMCoupling.NextCompute = Me.SQMCoupling.NextCompute + Me.SQMCoupling.DT;
        }
    }
    if (!LastProperty) return;

    // Every due property of the model takes back its share of the last change.
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (!p->SQM || T < p->NextCompute) continue;
        // Reset so that a success left by an earlier call cannot pass for this one's.
        stat = -1;
        // The handover above passes nullopt where this call passes the property's DTInterval; that
        // argument marks the take-back of results.
        IF::Modify_Interface(Me.ObjInterface, p->ID.Name, p->Concentration, nullptr, nullptr, nullptr, T,
                             p->DTInterval, &stat);
        if (stat != SUCCESS_) Stop(Text(SQMStop, "02"));
    }

    // Each rate's flux, over the pore water or the dry mass of its first
    // property's cells, kept in the rate's own field and integrated per box.
    for (SedimentRate* r = Me.FirstSedimentRate; r; r = r->Next) {
        SedimentProperty* first = nullptr;
        Search_Property(ObjSedimentProperties, first, std::nullopt, r->FirstProp.IDNumber, &stat);
        // A null first counts as not particulate, so such a rate is taken over the pore-water
        // volume.
        const bool particulate = first && first->Particulate;
        auto volume = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, Text(SQMBorrowStop, particulate ? "07" : "06"));
        Take(Text(SQMBorrowStop, "04"), [&](int& s) {
            if (particulate)
                SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &volume.Get(), nullptr, &s);
            else
                SH::GetSedimentWaterVolume(Me.ObjSedimentHydrodynamic, &volume.Get(), nullptr, &s);
        }, volume);
        IF::ConstView3D flux;
        stat = -1;
        if (particulate) {
            const IF::ConstView3D density(Me.DryDensity.Field3D);
            // The dry mass needs volume and density, the pore water the volume alone, so the two
            // calls fill different trailing arguments.
            IF::GetRateFlux(Me.ObjInterface, r->FirstProp.Name, r->SecondProp.Name, flux, &stat, nullptr, &*volume,
                            &density);
            if (stat != SUCCESS_) Stop(Text(SQMStop, "03"));
        } else {
            IF::GetRateFlux(Me.ObjInterface, r->FirstProp.Name, r->SecondProp.Name, flux, &stat, &*volume);
            if (stat != SUCCESS_) Stop(Text(SQMStop, "05"));
        }
        // Copied while the volume is still borrowed. The box integration then reads the rate's own
        // field, whose cells outside flux keep their earlier values.
        CopyInto(flux, r->Field);
        volume.GiveBack();
        stat = -1;
        ModuleBoxDif::BoxDifWqRate3D(Me.ObjBoxDif, r->ID.Name, r->Field, &stat);
        if (stat != SUCCESS_) Stop(Text(SQMStop, "08"));
    }
}

// A cell's mass is concentration times dry volume times dry density: 0.002 * 0.5 * 1200 gives 1.2.
// CellMass belongs to the instance, not to the property, so each call overwrites the masses of the
// one before. ActualTime must already be set, as the output test below compares against it.
void IntegrateParticulateMass(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    constexpr std::string_view stop = "IntegrateParticulateMass - SedimentProperties - ERR";
    const DateTime T = Me.ActualTime;
    auto dry = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, Text(stop, "11"));
    Take(Text(stop, "02"), [&](int& s) { SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &dry.Get(), nullptr, &s); },
         dry);

    const Size3D& w = Me.WorkSize;
    const SH::View3DReal8& Vd = *dry;
    const Array3D<float>& rho = Me.DryDensity.Field3D;
    // Cells outside WorkSize are not written. The float operands are widened first, so the product
    // is formed in double.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                Me.CellMass(i, j, k) = static_cast<double>(PropertyX.Concentration(i, j, k)) * Vd(i, j, k) *
                                       static_cast<double>(rho(i, j, k));

    int stat = -1;
    ModuleBoxDif::BoxDif3D(Me.ObjBoxDif, Me.BoxFluxX, Me.BoxFluxY, Me.BoxFluxZ, "Sed_" + Trim(TrimLeft(PropertyX.ID.Name)),
                           Me.CellMass, &stat);
    if (stat != SUCCESS_) Stop(Text(stop, "05"));
    // No box output once the output instants are spent.
    if (PropertyX.OutputHDF && PropertyX.OutTime.Allocated() && PropertyX.OutTime.Contains(PropertyX.NextOutPut) &&
        T >= PropertyX.OutTime(PropertyX.NextOutPut)) {
        // NextOutPut is only read here and is moved on in OutPut_Results_HDF. The box output
        // therefore has to precede the result output of the same step; afterwards the counter
        // already names the next instant.
        stat = -1;
        ModuleBoxDif::BoxDifOutPut(Me.ObjBoxDif, PropertyX.NextOutPut, &stat);
        if (stat != SUCCESS_) Stop(Text(stop, "06"));
    }
    dry.GiveBack();
}

}  // namespace ModuleSedimentProperties
