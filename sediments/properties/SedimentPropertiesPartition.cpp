// ModuleSedimentProperties: the split of a property and its couple between
// the dissolved and the particulate phase by a nonlinear isotherm.
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <cmath>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;

using detail::Lease;
using detail::Take;

// Moves mass between the dissolved and the particulate form of a property, cell by cell over the
// water points. PropertyX is the dissolved side and names the other in PartitionCouple. If its
// fractions are variable, Sediment_PartitionProcesses first has Variable_Partition write both
// Fraction fields from the isotherm, then uses them to exchange the two concentrations over one
// step. Both do nothing while ActualTime is before NextCompute and neither moves that date, so it
// has to be advanced after them. Volumes and water points are borrowed for the call, the latter
// shown in Me.WaterPoints3D.
void Variable_Partition(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const DateTime T = Me.ActualTime;
    if (T < PropertyX.NextCompute) return;

    auto water = Lease<MAP::MapView>(Me.ObjMap, "Variable_Partition; ModuleSedimentProperties. ERR08.");
    auto V = Lease<GEO::View3DReal8>(Me.ObjGeometry, "Variable_Partition; ModuleSedimentProperties. ERR10.");
    auto Vw = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, "Variable_Partition; ModuleSedimentProperties. ERR11.");
    auto Vd = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, "Variable_Partition; ModuleSedimentProperties. ERR12.");
    // The instance shows the water points while they are held.
    ScopeExit hide([&] { Me.WaterPoints3D = {}; });
    Take("Variable_Partition - ModuleSedimentProperties - ERR01", [&](int& stat) {
        GEO::GetGeometryVolumes(Me.ObjGeometry, &V.Get(), nullptr, nullptr, nullptr, nullptr, &stat);
    }, V);
    Take("Variable_Partition - ModuleSedimentProperties - ERR02", [&](int& stat) {
        SH::GetSedimentWaterVolume(Me.ObjSedimentHydrodynamic, &Vw.Get(), nullptr, &stat);
    }, Vw);
    Take("Variable_Partition - ModuleSedimentProperties - ERR03", [&](int& stat) {
        SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &Vd.Get(), nullptr, &stat);
    }, Vd);
    Take("Variable_Partition - ModuleSedimentProperties - ERR04",
         [&](int& stat) { MAP::GetWaterPoints3D(Me.ObjMap, water.Get(), &stat); }, water);
    Me.WaterPoints3D = *water;

    int coupleID = 0;
    if (!ModuleGlobalData::CheckPropertyName(Trim(TrimLeft(PropertyX.PartitionCouple)), &coupleID)) {
        WriteLine("");
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("PARTITION_COUPLE", Trim(PropertyX.PartitionCouple),
                                                  "property " + Trim(PropertyX.ID.Name));
        Stop("Subroutine Variable_Partition; Module ModuleSedimentProperties. ERR03.");
    }
    SedimentProperty* couple = nullptr;
    int stat = -1;
    Search_Property(ObjSedimentProperties, couple, std::nullopt, coupleID, &stat);
    if (stat != SUCCESS_) Stop("Variable_Partition; ModuleSedimentProperties. ERR06");
    SedimentProperty& Y = *couple;

    const Array3D<float>& ks = PropertyX.KS.Field3D;
    const Array3D<float>& nu = PropertyX.NU.Field3D;
    const Array3D<float>& be = PropertyX.BE.Field3D;
    const Array3D<float>& c = PropertyX.Concentration;
    const Array3D<float>& rho = Me.DryDensity.Field3D;
    Array3D<float>& dissolved = PropertyX.Fraction.Field3D;
    Array3D<float>& particulate = Y.Fraction.Field3D;
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (Me.WaterPoints3D(i, j, k) != 1) continue;
                // The constants are compared exactly, because one isotherm with the values of
                // PropertyX fills the fractions of both members.
                if (Y.KS.Field3D(i, j, k) != ks(i, j, k) || Y.BE.Field3D(i, j, k) != be(i, j, k) ||
                    Y.NU.Field3D(i, j, k) != nu(i, j, k)) {
                    WriteLine("");
                    WriteLine("Constants of the nonlinear isoterm must be ");
                    WriteLine("equal in particulate and dissolved properties.");
                    Stop("Variable_Partition; ModuleSedimentProperties. ERR07");
                }
                const long double cc = c(i, j, k);
                // With a positive BE, S and D would both be 0 here and their shares undefined.
                // Both fractions become 0, and the exchange then leaves the masses of the cell
                // where they are.
                if (cc == 0.0L) {
                    dissolved(i, j, k) = 0.0f;
                    particulate(i, j, k) = 0.0f;
                    continue;
                }
                const long double volume = (*V)(i, j, k);
                const long double exponent = be(i, j, k);
                // Cells where a formula would divide by zero, or take a
                // fractional power of a negative concentration, keep their fractions.
                if (volume <= 0.0L || (cc < 0.0L && exponent != std::trunc(exponent))) continue;
                const long double P = std::pow(cc, exponent);
                // Sorbed amount per unit of dry mass. With NU 0 it is KS c^BE, the Freundlich
                // form; with BE 1 it is KS c / (1 + NU c), the Langmuir form.
                const long double q = ks(i, j, k) * P / (nu(i, j, k) * P + 1.0L);
                // S and D are the sorbed and dissolved amounts per cell volume. With c 2, KS 1, NU
                // 0, BE 1, volume 1, Vd and Vw 0.5 and density 3, q is 2, S is 3 and D is 1, so
                // the fractions become 0.25 dissolved and 0.75 particulate.
                const float S = static_cast<float>(q / volume * (*Vd)(i, j, k) * rho(i, j, k));
                const float D = static_cast<float>(cc / volume * (*Vw)(i, j, k));
                // Amounts that vanish or cancel in 4 bytes would give a division by zero; the cell
                // keeps its former fractions.
                if (S + D == 0.0f) continue;
                dissolved(i, j, k) = D / (S + D);
                particulate(i, j, k) = S / (S + D);
            }

    // Cleared before the view goes back, so that Me does not show points it no longer holds. The
    // scope exit repeats this on return without further effect.
    Me.WaterPoints3D = {};
    water.GiveBack();
    V.GiveBack();
    Vw.GiveBack();
    Vd.GiveBack();
}

}  // namespace ModuleSedimentProperties

namespace ModuleSedimentProperties {

// One implicit step of dc/dt = rate (f p - g c), with dp/dt the opposite and f and g the dissolved
// and particulate fractions. Both new values are solved for together, so their sum is kept and a
// large rate leads to the split f to g without oscillation.
void Sediment_PartitionProcesses(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    // Comes before this routine borrows anything: it writes the fractions read below and clears
    // Me.WaterPoints3D when it leaves.
    if (PropertyX.VariablePartition) Variable_Partition(ObjSedimentProperties, PropertyX);
    if (Me.ActualTime < PropertyX.NextCompute) return;

    constexpr std::string_view r = "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR";
    const auto text = [&](std::string_view code) { return std::string(r).append(code); };
    auto water = Lease<MAP::MapView>(Me.ObjMap, text("09"));
    auto V = Lease<GEO::View3DReal8>(Me.ObjGeometry, text("12"));
    auto Vw = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text("13"));
    auto Vd = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text("14"));
    ScopeExit hide([&] { Me.WaterPoints3D = {}; });
    Take(text("01"), [&](int& stat) { MAP::GetWaterPoints3D(Me.ObjMap, water.Get(), &stat); }, water);
    Me.WaterPoints3D = *water;
    Take(text("04"), [&](int& stat) {
        GEO::GetGeometryVolumes(Me.ObjGeometry, &V.Get(), nullptr, nullptr, nullptr, nullptr, &stat);
    }, V);
    Take(text("05"), [&](int& stat) {
        SH::GetSedimentWaterVolume(Me.ObjSedimentHydrodynamic, &Vw.Get(), nullptr, &stat);
    }, Vw);
    Take(text("06"), [&](int& stat) {
        SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &Vd.Get(), nullptr, &stat);
    }, Vd);

    int coupleID = 0;
    if (!ModuleGlobalData::CheckPropertyName(Trim(TrimLeft(PropertyX.PartitionCouple)), &coupleID)) {
        WriteLine("");
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("PARTITION_COUPLE", Trim(PropertyX.PartitionCouple),
                                                  "property " + Trim(PropertyX.ID.Name));
        Stop(text("07"));
    }
    SedimentProperty* couple = nullptr;
    int stat = -1;
    Search_Property(ObjSedimentProperties, couple, std::nullopt, coupleID, &stat);
    if (stat != SUCCESS_) Stop("Sediment_PartitionProcesses - ModuleSedimentProperties. ERR08");
    SedimentProperty& Y = *couple;

    // Rate and step come from PropertyX and serve the pair, which is why CheckPartitionPair
    // demands equal values.
    const float R = PropertyX.PartitionRate * PropertyX.DTInterval;
    const Array3D<float>& rho = Me.DryDensity.Field3D;
    Array3D<float>& c = PropertyX.Concentration;
    Array3D<float>& p = Y.Concentration;
    const Size3D& w = Me.WorkSize;
    // The three passes (to mass per cell volume, exchange, back) touch one
    // cell each, so they run cell by cell; values are stored as 4-byte reals
    // after each.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (Me.WaterPoints3D(i, j, k) != 1) continue;
                const long double v = (*V)(i, j, k), vw = (*Vw)(i, j, k), vd = (*Vd)(i, j, k), density = rho(i, j, k);
                // Without volume or density the conversions would divide by zero.
                if (v <= 0.0L || vw <= 0.0L || vd <= 0.0L || density <= 0.0L) continue;
                // c is per volume of water and p per dry mass, so they need a common basis. With v
                // 10, vw 4 and c 5, cm is 2; with vd 6, density 2 and p 1, pm is 1.2.
                const float cm = static_cast<float>(c(i, j, k) / v * vw);
                const float pm = static_cast<float>(p(i, j, k) / v * vd * density);
                const long double f = PropertyX.Fraction.Field3D(i, j, k), g = Y.Fraction.Field3D(i, j, k);
                const long double a = 1.0L + f * R, b = 1.0L + g * R;
                // Solving b cn = cm + f R pn and a pn = pm + g R cn gives this D, equal to (1 + (f
                // + g) R) / (a b). With cm 1, pm 0, f 0.25, g 0.75 and R 1, D is about 0.914, cn
                // 0.625 and pn 0.375, which still add up to 1.
                const long double D = 1.0L - static_cast<long double>(R) * R * f * g / (a * b);
                const float cn = static_cast<float>((cm / b + f * R * pm / (a * b)) / D);
                const float pn = static_cast<float>((pm / a + g * R * cm / (a * b)) / D);
                // Undoes the conversion above: a cn of 2 with v 10 and vw 4 gives 5 again. The
                // couple's concentration is written too, so one call updates both members.
                c(i, j, k) = static_cast<float>(cn * v / vw);
                p(i, j, k) = static_cast<float>(pn * v / vd / density);
            }

    Me.WaterPoints3D = {};
    water.GiveBack();
    V.GiveBack();
    Vw.GiveBack();
    Vd.GiveBack();
}

}  // namespace ModuleSedimentProperties
