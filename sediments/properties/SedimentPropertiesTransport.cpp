// ModuleSedimentProperties: the transport of a dissolved property by the pore
// water, with its box fluxes, and the mixing of a property by diffusion alone.
#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <algorithm>
#include <string>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;
namespace AD = ModuleAdvectionDiffusion;

using detail::Lease;
using detail::Take;

namespace {

// The forms below already end in ERR, so the first three characters of ErrText's answer are
// dropped and only the rest is appended.
std::string Text(std::string_view form, int number) { return std::string(form).append(ErrText(number).substr(3)); }

// Three wordings are kept apart: one for the transport, one for its box-flux leases and one for
// the mixing.
constexpr std::string_view TransportStop = "Advection_Diffusion_Processes - ModuleSedimentProperties - ERR";
constexpr std::string_view TransportFluxStop = "Subroutine Advection_Diffusion_Processes; ModuleSedimentProperties. ERR";
constexpr std::string_view MixingStop = "Bioturbation_Processes - ModuleSedimentProperties - ERR";

// The weights of horizontal advection (0 implicit, 1 explicit): with
// implicit advection the implicit direction alternates from call to call,
// X first.
void HorizontalWeights(AdvectionDiffusionParameters& a, float& x, float& y) {
    // Each branch sets both weights, so the values the callers start with are never used.
    if (a.AdvectionHImpExp != 0.0f) {
        x = y = 1.0f;
    } else if (a.ImplicitDirection == 1.0f) {
        // With ImplicitDirection 1 this call gets x = 0 and y = 1 and stores 2; the next gets x =
        // 1 and y = 0 and stores 1 again. The state sits in the property's own parameters, so a
        // transport call and a mixing call on the same property advance one shared alternation.
        x = 0.0f;
        y = 1.0f;
        a.ImplicitDirection = 2.0f;
    } else {
        // Any stored value other than 1 lands here, so X comes first only if ImplicitDirection
        // starts at 1.
        x = 1.0f;
        y = 0.0f;
        a.ImplicitDirection = 1.0f;
    }
}

// Boundary code 5 asks for an imposed boundary, which nothing defines.
bool ImposedBoundaryMissing(const SedimentProperty& p) {
    // Only the fifth code of the list is wanted; the null pointers leave the other four unasked.
    int imposed = 0;
    AD::GetBoundaryConditionList(nullptr, nullptr, nullptr, nullptr, &imposed);
    return p.AdvDiffParameters.BoundaryCondition == imposed && !p.ImposedBoundaryDefined;
}

// The face masks of the map, lent in one request.
struct Faces {
    // The three views are requested together but leased one by one, so each lease carries its own
    // stop text while the request has a single one.
    tidra::LentView<MAP::MapView> U, V, W;
    Faces(MAP::MapHandle map, std::string u, std::string v, std::string w)
        : U(Lease<MAP::MapView>(map, std::move(u))), V(Lease<MAP::MapView>(map, std::move(v))),
          W(Lease<MAP::MapView>(map, std::move(w))) {}
    void Take(MAP::MapHandle map, std::string_view text) {
        // The qualification is needed: inside this struct the plain name Take finds the member and
        // hides the free function.
        detail::Take(text, [&](int& s) { MAP::GetComputeFaces3D(map, &U.Get(), &V.Get(), &W.Get(), nullptr, &s); }, U,
                     V, W);
    }
    // The views leave in the order they were requested; the caller must do this once the solver no
    // longer reads the masks.
    void GiveBack() {
        U.GiveBack();
        V.GiveBack();
        W.GiveBack();
    }
};

// "Sed_" and the property's name, as the box output registered it.
std::string BoxName(const SedimentProperty& p) { return "Sed_" + Trim(TrimLeft(p.ID.Name)); }

bool BoxOutputDue(const SedimentProperty& p, const DateTime& T) {
    // The order of the tests matters: OutTime is indexed only after it is known to be allocated
    // and to contain NextOutPut. Once NextOutPut has run past the last instant the answer is
    // false. NextOutPut is only read here, never advanced.
    return p.OutputHDF && p.OutTime.Allocated() && p.OutTime.Contains(p.NextOutPut) && T >= p.OutTime(p.NextOutPut);
}

}  // namespace

// Runs one transport step for one property. The water volumes and the map's masks are borrowed
// first, the solver then works on the concentration with the water fluxes, and the box fluxes are
// built from what the solver leaves behind. A property without AdvectionDiffusion only causes the
// first views to be borrowed and returned.
void Advection_Diffusion_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const DateTime T = Me.ActualTime;
    const auto text = [](int n) { return Text(TransportStop, n); };
    auto volume = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(27));
    auto volumeOld = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(28));
    auto open = Lease<MAP::MapView>(Me.ObjMap, text(22));
    Faces faces(Me.ObjMap, text(23), text(24), text(25));
    auto water = Lease<MAP::MapView>(Me.ObjMap, text(26));
    auto land = Lease<MAP::MapView>(Me.ObjMap, text(29));
    // Both volumes come from a single request, so the old and the new one belong to the same state
    // of the hydrodynamics.
    Take(text(1), [&](int& s) {
        SH::GetSedimentWaterVolume(Me.ObjSedimentHydrodynamic, &volume.Get(), &volumeOld.Get(), &s);
    }, volume, volumeOld);
    Take(text(2), [&](int& s) { MAP::GetOpenPoints3D(Me.ObjMap, open.Get(), &s); }, open);
    faces.Take(Me.ObjMap, text(3));
    Take(text(4), [&](int& s) { MAP::GetWaterPoints3D(Me.ObjMap, water.Get(), &s); }, water);
    Take(text(5), [&](int& s) { MAP::GetLandPoints3D(Me.ObjMap, land.Get(), &s); }, land);

    if (PropertyX.AdvectionDiffusion) {
        // Box fluxes need both the instance's switch and the property's own; either one off skips
        // the whole box section below.
        const bool boxFluxes = Me.BoxFluxesOn && PropertyX.BoxTimeSerie;
        auto fluxX = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(19));
        auto fluxY = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(20));
        auto fluxZ = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(21));
        // The water fluxes are borrowed only when the property is transported, which is why their
        // leases live inside this block and are returned at its end.
        Take(text(6), [&](int& s) {
            SH::GetWaterFluxes(Me.ObjSedimentHydrodynamic, &fluxX.Get(), &fluxY.Get(), &fluxZ.Get(), nullptr, &s);
        }, fluxX, fluxY, fluxZ);

        AdvectionDiffusionParameters& a = PropertyX.AdvDiffParameters;
        float weightX = 1.0f, weightY = 1.0f;
        // This changes the stored direction, so it must run exactly once for each solver call; a
        // second call would skip a direction.
        HorizontalWeights(a, weightX, weightY);
        // Checked before the solver is reached, so no step is taken with an imposed boundary that
        // has no definition.
        if (ImposedBoundaryMissing(PropertyX)) Stop(text(7));

        // The vertical fluxes go to the transport as a copy of the instance's
        // own, without flow through the top of a water column: the front
        // end's array is only read.
        const SH::View3DReal8& z = *fluxZ;
        // The bounds are compared, not just the sizes: the copy runs element by element and the
        // loop below uses the same (i, j, k) indices, so both arrays must start and end alike.
        if (!Me.WaterFluxZ.Allocated() || Me.WaterFluxZ.GetBounds() != z.GetBounds())
            AllocateOrStop(Me.WaterFluxZ, z.GetBounds(), 0.0, AllocationStop::Plain(text(30)));
        // The copy is renewed on each call, which also wipes out the zeros written at the top
        // faces last time.
        std::copy(z.begin(), z.end(), Me.WaterFluxZ.begin());
        const Size3D& w = Me.WorkSize;
        // The vertical faces run one further than the cells: with KUB = 10 the top face of the
        // column is 11. Only columns whose uppermost cell is a water point are closed, and
        // Contains skips a flux array that has no such layer.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if ((*water)(i, j, w.KUB) == 1 && Me.WaterFluxZ.Contains(i, j, w.KUB + 1))
                    Me.WaterFluxZ(i, j, w.KUB + 1) = 0.0;

        const bool fluxes = true;
        // The status starts at a failing value, so a call that returns without setting it is
        // treated as an error.
        int stat = -1;
        // The old volume goes before the new one; swapping them would reverse the change of
        // storage over the step. The fluxes switch is true on each call, whether or not the box
        // section follows.
        AD::AdvectionDiffusion(Me.ObjAdvectionDiffusion, PropertyX.Concentration, a.SchmidtNumberH, a.SchmidtCoefV,
                               a.SchmidtBackgroundV, a.AdvectionUpDC, PropertyX.DTInterval, a.AdvectionVImpExp,
                               a.DiffusionVImpExp, weightX, weightY, a.DiffusionHImpExp, a.NullDif, *fluxX, *fluxY,
                               Me.WaterFluxZ, *volumeOld, *volume, *open, *land, *faces.U, *faces.V, *faces.W,
                               PropertyX.DiffusivityH, PropertyX.DiffusivityV, &fluxes, nullptr,
                               &a.BoundaryCondition, &a.DecayTime, &a.NumericStability, nullptr, &stat);
        if (stat != SUCCESS_) Stop(text(8));

        // This must follow the solver call, because the advective and diffusive fluxes read here
        // are those of the step just made for this property.
        if (boxFluxes) {
            const auto fluxText = [](int n) { return Text(TransportFluxStop, n); };
            auto advX = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(13));
            auto advY = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(14));
            auto advZ = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(15));
            auto difX = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(16));
            auto difY = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(17));
            auto difZ = Lease<AD::View3D8>(Me.ObjAdvectionDiffusion, fluxText(18));
            Take(text(9), [&](int& s) {
                AD::GetAdvFlux(Me.ObjAdvectionDiffusion, &advX.Get(), &advY.Get(), &advZ.Get(), &s);
            }, advX, advY, advZ);
            Take(text(10), [&](int& s) {
                AD::GetDifFlux(Me.ObjAdvectionDiffusion, &difX.Get(), &difY.Get(), &difZ.Get(), &s);
            }, difX, difY, difZ);
            // The loop covers the whole allocated domain, border included, and not just WorkSize,
            // so no value of the previous property stays in these shared arrays.
            const Size3D& s = Me.Size;
            for (int k = s.KLB; k <= s.KUB; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i) {
                        // The box module gets one total for each face, the advective part plus the
                        // diffusive part: 3 and -1 give 2.
                        Me.BoxFluxX(i, j, k) = (*advX)(i, j, k) + (*difX)(i, j, k);
                        Me.BoxFluxY(i, j, k) = (*advY)(i, j, k) + (*difY)(i, j, k);
                        Me.BoxFluxZ(i, j, k) = (*advZ)(i, j, k) + (*difZ)(i, j, k);
                        // The mass uses the new volume, to match the concentration after the step.
                        // The float concentration is widened first, so the product is formed in
                        // double precision.
                        Me.CellMass(i, j, k) = static_cast<double>(PropertyX.Concentration(i, j, k)) * (*volume)(i, j, k);
                    }
            stat = -1;
            // The name has to match the registered one exactly, hence BoxName. The integration
            // comes before the output below, which follows it for the same property.
            ModuleBoxDif::BoxDif3D(Me.ObjBoxDif, Me.BoxFluxX, Me.BoxFluxY, Me.BoxFluxZ, BoxName(PropertyX), Me.CellMass,
                                   &stat);
            if (stat != SUCCESS_) Stop(text(11));
            // No box output once the output instants are spent.
            if (BoxOutputDue(PropertyX, T)) {
                stat = -1;
                ModuleBoxDif::BoxDifOutPut(Me.ObjBoxDif, PropertyX.NextOutPut, &stat);
                if (stat != SUCCESS_) Stop(text(12));
            }
            // The solver's fluxes are returned within this block, before the instance can be asked
            // to transport another property.
            advX.GiveBack();
            advY.GiveBack();
            advZ.GiveBack();
            difX.GiveBack();
            difY.GiveBack();
            difZ.GiveBack();
        }
        fluxX.GiveBack();
        fluxY.GiveBack();
        fluxZ.GiveBack();
    }

    // These views were borrowed for any property, so they are returned outside the transport
    // block, on both paths.
    open.GiveBack();
    faces.GiveBack();
    water.GiveBack();
    volume.GiveBack();
    volumeOld.GiveBack();
    land.GiveBack();
}

// Spreads a property through the same solver as the transport, but over the dry sediment volumes
// and with zero water fluxes, so that only the diffusive exchange is left. As there, a property
// without AdvectionDiffusion passes through unchanged.
void Bioturbation_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const auto text = [](int n) { return Text(MixingStop, n); };
    auto land = Lease<MAP::MapView>(Me.ObjMap, text(15));
    Take(text(1), [&](int& s) { MAP::GetLandPoints3D(Me.ObjMap, land.Get(), &s); }, land);

    if (PropertyX.AdvectionDiffusion) {
        Faces faces(Me.ObjMap, text(10), text(11), text(12));
        auto open = Lease<MAP::MapView>(Me.ObjMap, text(9));
        auto dry = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(13));
        auto dryOld = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text(14));
        faces.Take(Me.ObjMap, text(2));
        Take(text(3), [&](int& s) { MAP::GetOpenPoints3D(Me.ObjMap, open.Get(), &s); }, open);
        // The dry volumes take the place that the water volumes have in the transport: the old one
        // and the new one, from a single request.
        Take(text(4), [&](int& s) {
            SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &dry.Get(), &dryOld.Get(), &s);
        }, dry, dryOld);

        AdvectionDiffusionParameters& a = PropertyX.AdvDiffParameters;
        float weightX = 1.0f, weightY = 1.0f;
        // The weights are still needed as arguments although no water moves, and asking for them
        // turns the stored direction once.
        HorizontalWeights(a, weightX, weightY);
        if (ImposedBoundaryMissing(PropertyX)) Stop("Subroutine Bioturbation_Processes; ModuleSedimentProperties. ERR05");

        // No water flows in a mixing step: one field of zeros, kept by the
        // instance, stands for the three face fluxes.
        if (!Me.ZeroFluxes.Allocated())
            AllocateOrStop(Me.ZeroFluxes, BoundsOf(Me.Size), 0.0, AllocationStop::Plain(text(6)));
        const bool fluxes = true;
        // The view is a named local because the solver takes its address; it has to live until the
        // call returns.
        const AD::View3D boundary(PropertyX.BoundaryConcentration);
        int stat = -1;
        // Apart from the volumes and the fluxes, this call differs from the transport's in passing
        // the boundary concentration, where the other passes null.
        AD::AdvectionDiffusion(Me.ObjAdvectionDiffusion, PropertyX.Concentration, a.SchmidtNumberH, a.SchmidtCoefV,
                               a.SchmidtBackgroundV, a.AdvectionUpDC, PropertyX.DTInterval, a.AdvectionVImpExp,
                               a.DiffusionVImpExp, weightX, weightY, a.DiffusionHImpExp, a.NullDif, Me.ZeroFluxes,
                               Me.ZeroFluxes, Me.ZeroFluxes, *dryOld, *dry, *open, *land, *faces.U, *faces.V,
                               *faces.W, PropertyX.DiffusivityH, PropertyX.DiffusivityV, &fluxes, &boundary,
                               &a.BoundaryCondition, &a.DecayTime, &a.NumericStability, nullptr, &stat);
        if (stat != SUCCESS_) Stop("Bioturbation_Processes -  ModuleSedimentProperties. ERR07");

        // What was borrowed for the solver goes back here; the land points, borrowed outside the
        // block, follow after it.
        open.GiveBack();
        faces.GiveBack();
        dry.GiveBack();
        dryOld.GiveBack();
    }
    land.GiveBack();
}

}  // namespace ModuleSedimentProperties
