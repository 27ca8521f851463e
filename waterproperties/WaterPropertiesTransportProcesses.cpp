// ModuleWaterProperties: the transport of the properties: each due property
// advected and diffused over its interval with the step's (or the integrated)
// water fluxes, and its fluxes and mass summed over the boxes.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "foundation/Parallel.h"
#include "geometry/Geometry.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrofile/HydroIntegration.h"
#include "transport/AdvectionDiffusion.h"
#include "transport/BoxDif.h"
#include "turbulence/Turbulence.h"

#include <optional>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

namespace AD = ModuleAdvectionDiffusion;
namespace HI = ModuleHydroIntegration;
using Real8 = Array3DView<const double>;
using Int3 = Array3DView<const int>;
using Real4 = Array3DView<const float>;

constexpr std::string_view Routine = "Advection_Diffusion_Processes";

// The two forms of the stop texts.
std::string FormA(std::string_view error) {
    return "Subroutine Advection_Diffusion_Processes; Module ModuleWaterProperties. " + std::string(error);
}
std::string FormB(std::string_view error) { return StopText(Routine, error); }

// A view lent by header's instance and given back with unget(view, &stat);
// a refused release stops with giveText.
template <class View, class Unget>
LentView<View> Lent(InstanceHeader* header, Unget unget, std::string giveText) {
    // The release text is moved into the action, which therefore owns it for as long as the view
    // lives. The header names the instance that lends the view.
    return LentView<View>(header, [unget, giveText = std::move(giveText)](View& view) {
        int stat = -1;
        unget(view, &stat);
        if (stat != SUCCESS_) Stop(giveText);
    });
}

// A view lent by one of two lenders: the first when first is set.
template <class View, class UngetA, class UngetB>
LentView<View> Either(bool first, InstanceHeader* a, UngetA ungetA, std::string textA, InstanceHeader* b,
                      UngetB ungetB, std::string textB) {
    // The choice is copied when the view is made, so the header, the unget call and the stop text
    // belong to the same lender from start to end. The view must then be filled by that lender
    // too, or it would be returned to the wrong module.
    return LentView<View>(first ? a : b, [=](View& view) {
        int stat = -1;
        if (first) {
            ungetA(view, &stat);
        } else {
            ungetB(view, &stat);
        }
        if (stat != SUCCESS_) Stop(first ? textA : textB);
    });
}

// A view of the turbulence, whose record is opaque here: while a stop
// unwinds, it is given back through the turbulence module without a check.
class TurbulenceView {
public:
    // The lent view gets no header, since none can be had from the opaque turbulence record. That
    // is why the class keeps the instance and does the release during a stop itself.
    TurbulenceView(WaterPropertiesInstance& me, std::string giveText)
        : me_(me), lent_(nullptr, [&me, giveText = std::move(giveText)](Real4& view) {
              int stat = -1;
              ModuleTurbulence::UngetTurbulence3D(me.ObjTurbulence, view, &stat);
              if (stat != SUCCESS_) Stop(giveText);
          }) {}
    // Acts just while a stop unwinds with the view still held; on a normal path the owner has to
    // call GiveBack. Exceptions are swallowed because one leaving a destructor during unwinding
    // would end the program through std::terminate.
    ~TurbulenceView() {
        if (!Unwinding() || !lent_.Held()) return;
        try {
            int stat = 0;
            ModuleTurbulence::UngetTurbulence3D(me_.ObjTurbulence, lent_.Get(), &stat);
        } catch (...) {
        }
    }
    TurbulenceView(const TurbulenceView&) = delete;
    TurbulenceView& operator=(const TurbulenceView&) = delete;
    template <class Accessor>
    void Take(Accessor&& take) {
        lent_.Take(std::forward<Accessor>(take));
    }
    const Real4& operator*() const { return *lent_; }
    void GiveBack() { lent_.GiveBack(); }

private:
    WaterPropertiesInstance& me_;
    LentView<Real4> lent_;
};

// Marks a view the lender handed out as held.
template <class View>
void Hold(LentView<View>& lent, const View& view) {
    // Lets one query that returns several views fill several separate holders: the query writes
    // plain local views, and each is then copied into the holder that will release it.
    lent.Take([&](View& held) { held = view; });
}

// The fluxes and the mass of a transported property summed over the boxes,
// and the box output at the property's output instants.
void BoxFluxes(WaterPropertiesInstance& me, WaterProperty& p, const DateTime& actual) {
    const auto transportBack = [&me](Real8& v, int* s) {
        AD::UngetAdvectionDiffusion3Dreal8(me.ObjAdvectionDiffusion, v, s);
    };
    InstanceHeader* transport = HeaderOf(me.ObjAdvectionDiffusion);
    // The six holders are made empty before the queries, so each already has its release action
    // and its own stop text when a view is put into it.
    auto advX = Lent<Real8>(transport, transportBack, FormA("ERR38"));
    auto advY = Lent<Real8>(transport, transportBack, FormA("ERR39"));
    auto advZ = Lent<Real8>(transport, transportBack, FormA("ERR40"));
    auto difX = Lent<Real8>(transport, transportBack, FormA("ERR41"));
    auto difY = Lent<Real8>(transport, transportBack, FormA("ERR42"));
    auto difZ = Lent<Real8>(transport, transportBack, FormA("ERR43"));
    int stat = -1;
    Real8 x, y, z;
    AD::GetAdvFlux(me.ObjAdvectionDiffusion, &x, &y, &z, &stat);
    if (stat != SUCCESS_) Stop(FormA("ERR30"));
    // The views are put into their holders before the next query, because x, y and z are used
    // again there for the diffusive fluxes.
    Hold(advX, x), Hold(advY, y), Hold(advZ, z);
    AD::GetDifFlux(me.ObjAdvectionDiffusion, &x, &y, &z, &stat);
    if (stat != SUCCESS_) Stop(FormA("ERR31"));
    Hold(difX, x), Hold(difY, y), Hold(difZ, z);
    auto volume = Lent<Real8>(HeaderOf(me.ObjGeometry), [&me](Real8& v, int* s) {
        ModuleGeometry::UngetGeometry3Dreal8(me.ObjGeometry, v, s);
    }, FormA("ERR35."));
    volume.Take([&](Real8& now) {
        ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, &now, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop(FormA("ERR34."));
    });

    const Size3D& w = me.WorkSize;
    // Each cell writes only itself: the rows go to the threads.
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0, [&](int i, int j, int k) {
        // The boxes get the total flux through each face: 3.0 by advection and -0.5 by diffusion
        // give 2.5. The mass uses the concentration after the transport and the present volume,
        // and is widened to double before the product to keep its digits.
        me.BoxFluxX(i, j, k) = (*advX)(i, j, k) + (*difX)(i, j, k);
        me.BoxFluxY(i, j, k) = (*advY)(i, j, k) + (*difY)(i, j, k);
        me.BoxMass(i, j, k) = static_cast<double>(p.Concentration(i, j, k)) * (*volume)(i, j, k);
    });
    // One layer has no vertical faces inside the domain.
    if (w.KUB > w.KLB)
        ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0,
                      [&](int i, int j, int k) { me.BoxFluxZ(i, j, k) = (*advZ)(i, j, k) + (*difZ)(i, j, k); });
    volume.GiveBack();

    ModuleBoxDif::BoxDif3D(me.ObjBoxDif, Real8(me.BoxFluxX), Real8(me.BoxFluxY), Real8(me.BoxFluxZ), p.ID.Name,
                           Real8(me.BoxMass), &stat);
    if (stat != SUCCESS_) Stop(FormA("ERR36"));
    // NextOutput counts from 1, so output 3 reads OutTime[2]. The cast alone would turn a negative
    // number into a huge one; the test for 1 or more in the condition keeps such a number from
    // being used as an index. The output is due at its instant or later, and NextOutput is not
    // advanced here.
    const auto next = static_cast<std::size_t>(p.NextOutput);
    if (p.OutputOn && p.NextOutput >= 1 && next <= p.OutTime.size() &&
        !ModuleTime::TimeLessThan(actual, p.OutTime[next - 1])) {
        ModuleBoxDif::BoxDifOutPut(me.ObjBoxDif, p.NextOutput, &stat);
        if (stat != SUCCESS_) Stop(FormA("ERR37"));
    }
    for (auto* f : {&advX, &advY, &advZ, &difX, &difY, &difZ}) f->GiveBack();
}

}  // namespace

// Transports the due properties one after another. The turbulence views serve all of them and are
// borrowed once; the other views are borrowed for each property, because their lender depends on
// whether that property uses integrated fluxes.
void Advection_Diffusion_Processes(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch(Routine);
    const DateTime actual = me.ActualTime;
    const Size3D& w = me.WorkSize;

    TurbulenceView viscosity(me, FormA("ERR44"));
    TurbulenceView diffusivity(me, FormA("ERR45"));
    int stat = -1;
    viscosity.Take([&](Real4& v) {
        ModuleTurbulence::GetHorizontalViscosity(me.ObjTurbulence, &v, nullptr, &stat);
        if (stat != SUCCESS_) Stop(FormA("ERR01"));
    });
    diffusivity.Take([&](Real4& v) {
        ModuleTurbulence::GetVerticalDiffusivity(me.ObjTurbulence, v, &stat);
        if (stat != SUCCESS_) Stop(FormA("ERR02"));
    });

    const auto hydroBack = [&me](Real8& v, int* s) { ModuleHydrodynamic::UngetHydrodynamic3Dreal8(me.ObjHydrodynamic, v, s); };
    const auto mapBack = [&me](Int3& v, int* s) { ModuleMap::UngetMap3D(me.ObjMap, v, s); };
    const auto volumeBack = [&me](Real8& v, int* s) { ModuleGeometry::UngetGeometry3Dreal8(me.ObjGeometry, v, s); };
    const auto integralBack = [&me](Real8& v, int* s) { HI::UngetHydroIntegration3Dreal8(me.ObjHydroIntegration, v, s); };
    const auto integralMaskBack = [&me](Int3& v, int* s) {
        HI::UngetHydroIntegration3Dinteger(me.ObjHydroIntegration, v, s);
    };
    // The code that stands for a boundary fed by the father model is asked from the transport
    // module, to be compared with each property's own condition below.
    int fatherCode = 0;
    AD::GetBoundaryConditionList(nullptr, nullptr, nullptr, nullptr, &fatherCode);

    InstanceHeader* hydro = HeaderOf(me.ObjHydrodynamic);
    InstanceHeader* map = HeaderOf(me.ObjMap);
    InstanceHeader* geometry = HeaderOf(me.ObjGeometry);
    InstanceHeader* integral = HeaderOf(me.ObjHydroIntegration);
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        // A property that is not due is left before anything is borrowed or switched for it, so
        // its implicit direction also stays as it was.
        if (!p->AdvectionDiffusion || !DueNow(me, *p)) continue;
        // Goes to the transport call as its box switch and decides afterwards whether BoxFluxes
        // runs. BoxFluxes has to follow within the same turn of the loop, since it asks the shared
        // transport object for its fluxes before that object is used for the next property.
        const bool boxes = p->BoxTimeSerie;
        const float dt = p->DTInterval;
        const bool integrated = p->HydroIntegration;

        // Fluxes, faces, open points and start volumes: integrated over the
        // property's interval, or those of the step.
        auto fluxX = Either<Real8>(integrated, integral, integralBack, FormB("ERR14"), hydro, hydroBack, FormB("ERR22"));
        auto fluxY = Either<Real8>(integrated, integral, integralBack, FormB("ERR15"), hydro, hydroBack, FormB("ERR23"));
        auto fluxZ = Either<Real8>(integrated, integral, integralBack, FormB("ERR16"), hydro, hydroBack, FormB("ERR24"));
        auto facesU = Either<Int3>(integrated, integral, integralMaskBack, FormB("ERR17"), map, mapBack, FormB("ERR26"));
        auto facesV = Either<Int3>(integrated, integral, integralMaskBack, FormB("ERR18"), map, mapBack, FormB("ERR27"));
        auto facesW = Either<Int3>(integrated, integral, integralMaskBack, FormB("ERR19"), map, mapBack, FormB("ERR28"));
        auto open = Either<Int3>(integrated, integral, integralMaskBack, FormB("ERR20"), map, mapBack, FormB("ERR25"));
        auto volumeOld =
            Either<Real8>(integrated, integral, integralBack, FormB("ERR21"), geometry, volumeBack, FormB("ERR29"));
        Real8 x, y, z, old;
        Int3 u, v, wf, o;
        if (integrated) {
            // The integrated queries carry the interval of this property, as properties may run on
            // different intervals. Fluxes, faces, open points and start volume are all asked with
            // the same dt, so that they describe the same span of time.
            HI::GetHydroIntegrationWaterFluxes(me.ObjHydroIntegration, dt, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB,
                                               &x, &y, &z, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR03"));
            Hold(fluxX, x), Hold(fluxY, y), Hold(fluxZ, z);
            HI::GetHydroIntegrationComputeFaces(me.ObjHydroIntegration, dt, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB,
                                                &u, &v, &wf, &o, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR04"));
            Hold(facesU, u), Hold(facesV, v), Hold(facesW, wf), Hold(open, o);
            HI::GetHydroIntegrationVolume(me.ObjHydroIntegration, dt, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &old,
                                          &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR05"));
            Hold(volumeOld, old);
        } else {
            ModuleHydrodynamic::GetWaterFluxes(me.ObjHydrodynamic, &x, &y, &z, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR06"));
            Hold(fluxX, x), Hold(fluxY, y), Hold(fluxZ, z);
            ModuleMap::GetComputeFaces3D(me.ObjMap, &u, &v, &wf, nullptr, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR07"));
            Hold(facesU, u), Hold(facesV, v), Hold(facesW, wf);
            ModuleMap::GetOpenPoints3D(me.ObjMap, o, &stat);
            if (stat != SUCCESS_) Stop(FormA("ERR08"));
            Hold(open, o);
            // The fourth output slot of this query is used here for the start volume; the present
            // volume is asked further down through the first slot.
            ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, nullptr, nullptr, nullptr, &old, nullptr, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR11"));
            Hold(volumeOld, old);
        }

        // The horizontal advection weights: alternating directions when the
        // horizontal advection is implicit, explicit in both otherwise.
        AdvectionDiffusionParameters& ad = p->AdvDiff;
        // A weight of 1 is explicit and 0 is implicit. With AdvectionHImpExp at 0 and
        // ImplicitDirection at 1, this call takes X implicit (0 and 1) and sets the direction to
        // 2; the next one takes Y implicit (1 and 0) and sets it back to 1. The state belongs to
        // the property, so each alternates over its own transports.
        float weightX = 1.0f;
        float weightY = 1.0f;
        if (ad.AdvectionHImpExp == 0.0f) {
            if (ad.ImplicitDirection == 1.0f) {
                weightX = 0.0f;
                ad.ImplicitDirection = 2.0f;
            } else {
                weightY = 0.0f;
                ad.ImplicitDirection = 1.0f;
            }
        }
        // A property whose boundary takes the father's values may be transported once
        // SubModelUpdated is set; otherwise its boundary would be fed from a field that has not
        // been brought up to date.
        if (ad.BoundaryCondition == fatherCode && !p->SubModelUpdated) Stop(FormA("ERR12"));

        // Land points and present volumes come from the map and the geometry in both cases, with
        // integrated fluxes too.
        auto land = Lent<Int3>(map, mapBack, FormB("ERR11c"));
        auto volume = Lent<Real8>(geometry, volumeBack, FormB("ERR11b"));
        land.Take([&](Int3& l) {
            ModuleMap::GetLandPoints3D(me.ObjMap, l, &stat);
            if (stat != SUCCESS_) Stop(FormA("ERR08a"));
        });
        volume.Take([&](Real8& now) {
            ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, &now, nullptr, nullptr, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) Stop(FormB("ERR11a"));
        });

        // A property that takes the point discharges is transported on the
        // volumes without their water: their mass comes with it in the
        // discharge step that follows, so the transport must not spread the
        // water in without it (a uniform field would not stay uniform).
        Real8 volumeEnd = *volume;
        if (p->Discharges) {
            // The result is left in the instance's DischargeVolume, which the properties share, so
            // it is used at once in this turn of the loop. Take a cell of 100 that received 5 of
            // discharge and holds a concentration of 2: spread over 105 the mass 200 would give
            // 1.90, while over 100 it stays 2 until the discharge step.
            DischargedVolumes(WaterPropertiesID, *volume, dt);
            volumeEnd = me.DischargeVolume;
        }

        const AD::View3D boundary(p->BoundaryConcentration);
        const Array3DView<float> fixedValues(ad.BoundaryValues);
        // The concentration goes in as a writable view and is replaced in place by the transported
        // field. The fixed boundary values are passed just when their array is allocated;
        // otherwise the call receives a null pointer.
        AD::AdvectionDiffusion(me.ObjAdvectionDiffusion, Array3DView<float>(p->Concentration), ad.SchmidtNumberH,
                               ad.SchmidtCoefV, ad.SchmidtBackgroundV, ad.AdvectionUpDC, dt, ad.AdvectionVImpExp,
                               ad.DiffusionVImpExp, weightX, weightY, ad.DiffusionHImpExp, ad.NullDif, *fluxX, *fluxY,
                               *fluxZ, *volumeOld, volumeEnd, *open, *land, *facesU, *facesV, *facesW, *viscosity,
                               *diffusivity, &boxes, &boundary, &ad.BoundaryCondition, &ad.DecayTime,
                               &ad.NumericStability, ad.BoundaryValues.Allocated() ? &fixedValues : nullptr, &stat);
        if (stat != SUCCESS_) Stop(FormA("ERR13"));

        // The views of this property are returned before the loop goes on, so the next property
        // can borrow from another lender with none of these still out.
        volume.GiveBack();
        land.GiveBack();
        if (integrated) {
            for (auto* f : {&fluxX, &fluxY, &fluxZ}) f->GiveBack();
            for (auto* f : {&facesU, &facesV, &facesW, &open}) f->GiveBack();
        } else {
            for (auto* f : {&fluxX, &fluxY, &fluxZ}) f->GiveBack();
            for (auto* f : {&open, &facesU, &facesV, &facesW}) f->GiveBack();
        }
        volumeOld.GiveBack();

        // Without box output there are neither boxes nor the arrays of their sums.
        if (boxes && me.BoxFluxOutput) BoxFluxes(me, *p, actual);
    }

    // These two calls are required: outside a stop the destructor of TurbulenceView returns
    // without releasing anything.
    viscosity.GiveBack();
    diffusivity.GiveBack();
}

}  // namespace ModuleWaterProperties
