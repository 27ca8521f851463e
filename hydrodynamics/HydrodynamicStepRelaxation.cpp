// ModuleHydrodynamic: relaxation of the solved water level and velocity
// towards the reference fields of the assimilation (or the father's fields in
// a son model), and the relaxation acceleration of the momentum terms.
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include "hydrodynamics/Hydrodynamic.h"
#include "model/AssimilationOvershoot.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleAssimilation::GetAssimilationCoef;
using ModuleAssimilation::GetAssimilationField;
using ModuleAssimilation::UngetAssimilation2D;
using ModuleAssimilation::UngetAssimilation3D;
using H = HydrodynamicObject;
using Field2D = Array2DView<const float>;
using Field3D = Array3DView<const float>;

namespace {

// Property numbers of the global property list.
constexpr int WaterLevelProperty = 101;
constexpr int VelocityUProperty = 102;
constexpr int VelocityVProperty = 103;

// The texts of a routine's failures: the reference and the relaxation times
// not lent, a run shorter than the cold period, the relaxation times and the
// reference not taken back, a relaxation time not above 0.
struct FailureTexts {
    // The fields are filled by position in the three tables below, so a change of order here must
    // be made in each table too, or a failure would report the text of another.
    const char *Field, *Coef, *RunLength, *CoefRelease, *FieldRelease, *BadTime;
};
constexpr FailureTexts Texts3D{"HydroPropAssimilation3D - Hydrodynamic - ERR01",
                               "HydroPropAssimilation3D - Hydrodynamic - ERR02",
                               "HydroPropAssimilation3D - Hydrodynamic - ERR03",
                               "HydroPropAssimilation3D - Hydrodynamic - ERR04",
                               "HydroPropAssimilation3D - Hydrodynamic - ERR05",
                               "HydroPropAssimilation3D - Hydrodynamic - ERR06"};
constexpr FailureTexts Texts2D{"HydroPropAssimilation2D - Hydrodynamic - ERR01",
                               "HydroPropAssimilation2D - Hydrodynamic - ERR02",
                               "HydroPropAssimilation2D - Hydrodynamic - ERR03",
                               "HydroPropAssimilation2D - Hydrodynamic - ERR04",
                               "HydroPropAssimilation2D - Hydrodynamic - ERR05",
                               "HydroPropAssimilation2D - Hydrodynamic - ERR06"};
constexpr FailureTexts TextsAcceleration{"ModifyRelaxAceleration - Hydrodynamic - ERR01",
                                         "ModifyRelaxAceleration - Hydrodynamic - ERR02",
                                         "ModifyRelaxAceleration - Hydrodynamic - ERR03",
                                         "ModifyRelaxAceleration - Hydrodynamic - ERR04",
                                         "ModifyRelaxAceleration - Hydrodynamic - ERR05",
                                         "ModifyRelaxAceleration - Hydrodynamic - ERR06"};

// A fatal internal report, which stops.
[[noreturn]] void Fatal(const char* text) {
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text);
    Stop(text);  // not reached
}

// A view of the assimilation's, given back with its Unget; a failed release
// reports the text. The release captures two pointers: no allocation.
template <class View>
LentView<View> LentByAssimilation(H& h, const char* text) {
    // The release lambda keeps a reference to h and the pointer text, so h must outlive the
    // returned view; the texts are literals and last for the whole run.
    return LentView<View>(HeaderOf(h.AssimilationID), [&h, text](View& view) {
        int stat = -1;
        // The branch is chosen at compile time from the view's rank, so the Unget of the other
        // rank is not compiled for a view type it isn't meant for.
        if constexpr (std::is_same_v<View, Field2D>)
            UngetAssimilation2D(h.AssimilationID, view, &stat);
        else
            UngetAssimilation3D(h.AssimilationID, view, &stat);
        if (stat != SUCCESS_) Fatal(text);
    });
}

// The ramp of a reference over the cold-relaxation period: the elapsed time
// over the period while it lasts, then 1. A run shorter than the period stops.
float ColdRamp(const H& h, float period, const char* text) {
    const ModuleTime::DateTime end = h.EndTime, begin = h.BeginTime, now = h.CurrentTime;
    const float elapsed = static_cast<float>(now - begin);
    // Tested even when the period is already over, so a run that is too short stops at its first
    // relaxation. A period of 0 passes for a run whose end is not before its beginning.
    if (static_cast<float>(end - begin) < period) Fatal(text);
    // With a period of 86400 and 21600 elapsed the ramp is 0.25; from 86400 on it is 1. The strict
    // comparison also means a period of 0 gives 1 and isn't divided by.
    return period > elapsed ? elapsed / period : 1.0f;
}

// A relaxation time above 0 but shorter than the step carries the value past
// its reference each step (it swings about it, and away from it for a time
// below half the step): the run stops naming the cell, both times, what the
// value would do and the keyword to mend. Layer 0 names a 2-D field.
[[noreturn]] void StopTimeShorterThanStep(int PropertyID, int i, int j, int k, double T, double DT) {
    std::string name;
    int stat = -1;
    ModuleGlobalData::GetPropertyName(PropertyID, name, 128, stat);
    std::ostringstream text;
    text << "The assimilation's relaxation time of " << Trim(name) << " at cell " << i << " " << j;
    if (k > 0) text << " " << k;
    text << " is " << T << " s, shorter than the hydrodynamic time step of " << DT
         << " s: " << ModuleAssimilation::OvershootText("the value", T, DT)
         << ". Give DEFAULT_COEF (or the field of FILENAME_COEF) of the assimilation's property block a time of at "
            "least "
         << DT << " s";
    // Reported as KEYWORD, where Fatal reports INTERNAL, because the cure lies in the user's
    // input.
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::KEYWORD, text.str());
    Stop(text.str());  // not reached
}

// With DT = 60, T = 40 gives the old value the weight 1 - 1.5 = -0.5, so the distance to the
// reference changes sign. T = 60 is accepted: its weight is 0 and the value lands on the ramped
// reference. A time of 0, below 0 or not a number returns false and is left to the BadTime test of
// the update loops.
bool ShorterThanStep(double T, double DT) { return T > 0.0 && T < DT; }

}  // namespace

// Borrows the reference if none is given, then the relaxation times, scans for times shorter than
// the step, updates Field in place and gives both views back. The failures end the run, so there
// is no error path back to the caller.
void HydroPropAssimilation3D(HydrodynamicObject& HydrodynamicID, int PropertyID, const Array3DView<float>& Field,
                             const Array3DView<const float>& Reference, const Array3DView<const int>& Mask,
                             const Array2DView<const int>& KFloor, float DT) {
    const FailureTexts& texts = Texts3D;
    H& h = HydrodynamicID;
    // Stays 0 when the caller gives a Reference, which makes ColdRamp return 1, so a given field
    // is not ramped.
    float period = 0.0f;
    LentView<Field3D> lentReference = LentByAssimilation<Field3D>(h, texts.FieldRelease);
    if (Reference.IsNull()) {
        lentReference.Take([&](Field3D& view) {
            int stat = -1;
            // Fills the period along with the view, so this call has to come before ColdRamp. The
            // nullptr stands in the place of the 2-D field.
            GetAssimilationField(h.AssimilationID, PropertyID, nullptr, &view, &period, &stat);
            if (stat != SUCCESS_) Fatal(texts.Field);
        });
    }
    LentView<Field3D> coef = LentByAssimilation<Field3D>(h, texts.CoefRelease);
    coef.Take([&](Field3D& view) {
        int stat = -1;
        GetAssimilationCoef(h.AssimilationID, PropertyID, nullptr, &view, &stat);
        if (stat != SUCCESS_) Fatal(texts.Coef);
    });
    const double ramp = ColdRamp(h, period, texts.RunLength);

    // Both the reference and T may look into lent memory, so the views are given back after the
    // last loop that reads them.
    const Field3D& reference = Reference.IsNull() ? *lentReference : Reference;
    const Field3D& T = *coef;
    const Size3D& w = h.WorkSize;
    // Widened so that the weights and the sum are worked out in double and rounded once, when
    // stored in Field.
    const double dt = DT;
    // Checked before any value changes, the first cell in memory order.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (Mask(i, j, w.KUB) == 1 && k >= KFloor(i, j) && ShorterThanStep(T(i, j, k), dt))
                    StopTimeShorterThanStep(PropertyID, i, j, k, T(i, j, k), dt);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The surface layer's mask decides for the whole column; where it isn't 1, Field keeps
            // its value in every layer.
            if (Mask(i, j, w.KUB) != 1) continue;
            for (int k = KFloor(i, j); k <= w.KUB; ++k) {
                const double t = T(i, j, k);
                // Written as a negation so that a time that is not a number stops the run too,
                // which t <= 0.0 would let through.
                if (!(t > 0.0)) Fatal(texts.BadTime);
                // The ramp scales the reference's share alone, not the weight of the old value.
                // With dt = 10, t = 100, ramp = 0.5, an old value of 2 and a reference of 4: 0.9 *
                // 2 + 0.05 * 4 = 2.0.
                Field(i, j, k) = static_cast<float>((1.0 - dt / t) * Field(i, j, k) + (ramp * dt / t) * reference(i, j, k));
            }
        }
    coef.GiveBack();
    lentReference.GiveBack();
}

// Same sequence as the 3-D routine, but through the 2-D slots of the assimilation calls and with
// no loop over layers.
void HydroPropAssimilation2D(HydrodynamicObject& HydrodynamicID, int PropertyID, const Array2DView<float>& Field,
                             const Array2DView<const float>& Reference, const Array3DView<const int>& Mask,
                             float DT) {
    const FailureTexts& texts = Texts2D;
    H& h = HydrodynamicID;
    float period = 0.0f;
    LentView<Field2D> lentReference = LentByAssimilation<Field2D>(h, texts.FieldRelease);
    if (Reference.IsNull()) {
        lentReference.Take([&](Field2D& view) {
            int stat = -1;
            GetAssimilationField(h.AssimilationID, PropertyID, &view, nullptr, &period, &stat);
            if (stat != SUCCESS_) Fatal(texts.Field);
        });
    }
    LentView<Field2D> coef = LentByAssimilation<Field2D>(h, texts.CoefRelease);
    coef.Take([&](Field2D& view) {
        int stat = -1;
        GetAssimilationCoef(h.AssimilationID, PropertyID, &view, nullptr, &stat);
        if (stat != SUCCESS_) Fatal(texts.Coef);
    });
    const double ramp = ColdRamp(h, period, texts.RunLength);

    const Field2D& reference = Reference.IsNull() ? *lentReference : Reference;
    const Field2D& T = *coef;
    const Size3D& w = h.WorkSize;
    // A separate pass ahead of the update, as in 3-D, so a time that is too short stops the run
    // while Field is still untouched.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (Mask(i, j, w.KUB) == 1 && ShorterThanStep(T(i, j), DT))
                StopTimeShorterThanStep(PropertyID, i, j, 0, T(i, j), DT);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The mask is three-dimensional even for a level, so its surface layer KUB is the one
            // read.
            if (Mask(i, j, w.KUB) != 1) continue;
            const float t = T(i, j);
            if (!(t > 0.0f)) Fatal(texts.BadTime);
            const float a = DT / t;
            // With DT = 60 and t = 600, a is 0.1; a level of 1.0 and a reference of 2.0 at full
            // ramp give 0.9 + 0.2 = 1.1.
            Field(i, j) = static_cast<float>((1.0 - a) * Field(i, j) + static_cast<double>(a) * reference(i, j) * ramp);
        }
    coef.GiveBack();
    lentReference.GiveBack();
}

void VelocityAssimilation(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const bool alongX = h.Direction == 1;
    // Left null outside a son model, which is what makes HydroPropAssimilation3D borrow the
    // assimilation's own field.
    Field3D father;
    if (h.SUBMODEL) father = alongX ? Field3D(h.SubVelocityU) : Field3D(h.SubVelocityV);
    // The property and the father's field follow Direction here, so h.Velocity, the face mask and
    // the floor must already be set for that same direction when this is called.
    HydroPropAssimilation3D(h, alongX ? VelocityUProperty : VelocityVProperty, h.Velocity, father,
                            h.ComputeFacesAlong3D, h.KFloorAlong, h.VelocityTimeIncrement);
}

// Works on cells rather than faces, so it doesn't depend on the sweep direction; the open points
// are the mask, and the level has its own time increment.
void WaterLevelAssimilation(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    Field2D father;
    if (h.SUBMODEL) father = Field2D(h.SubWaterLevel);
    HydroPropAssimilation2D(h, WaterLevelProperty, h.WaterLevel, father, h.ExternalMap.OpenPoints,
                            h.WaterLevelTimeIncrement);
}

// Leaves the velocity as it is and writes the pull towards the reference as an acceleration. Faces
// that are not computed keep whatever RelaxationAcceleration held before.
void ModifyRelaxAceleration(HydrodynamicObject& HydrodynamicID) {
    const FailureTexts& texts = TextsAcceleration;
    H& h = HydrodynamicID;
    // RELAX_REF_VEL picks what is compared with the reference: 3 the baroclinic velocity, 2 the
    // depth mean of the model velocity, other values the model velocity layer by layer.
    const Array3DView<const float> U = h.RELAX_REF_VEL == 3 ? h.BaroclinicVelocity : h.Velocity;
    const bool alongX = h.Direction == 1;
    const int property = alongX ? VelocityUProperty : VelocityVProperty;
    Field3D father;
    if (h.SUBMODEL) father = alongX ? Field3D(h.SubVelocityU) : Field3D(h.SubVelocityV);

    float period = 0.0f;
    LentView<Field3D> reference = LentByAssimilation<Field3D>(h, texts.FieldRelease);
    // Borrowed in son models too, unlike in VelocityAssimilation: there the father's field
    // replaces this reference, here it is added to it.
    reference.Take([&](Field3D& view) {
        int stat = -1;
        GetAssimilationField(h.AssimilationID, property, nullptr, &view, &period, &stat);
        if (stat != SUCCESS_) Fatal(texts.Field);
    });
    LentView<Field3D> coef = LentByAssimilation<Field3D>(h, texts.CoefRelease);
    coef.Take([&](Field3D& view) {
        int stat = -1;
        GetAssimilationCoef(h.AssimilationID, property, nullptr, &view, &stat);
        if (stat != SUCCESS_) Fatal(texts.Coef);
    });
    const double factor = ColdRamp(h, period, texts.RunLength);

    const Field3D& R = *reference;
    const Field3D& C = *coef;
    const Size3D& w = h.WorkSize;
    const bool depthMean = h.RELAX_REF_VEL == 2;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (h.ComputeFacesAlong3D(i, j, w.KUB) != 1) continue;
            const int kb = h.KFloorAlong(i, j);
            // Starts again at 0 for each face, since the loop below adds up the layers' shares.
            // Layers of 1 m at 0.2 and 3 m at 0.4 in a 4 m column give 0.05 + 0.3 = 0.35.
            float mean = 0.0f;
            if (depthMean)
                for (int k = kb; k <= w.KUB; ++k)
                    mean = static_cast<float>(mean + static_cast<double>(U(i, j, k)) * h.LayerThicknessAlong(i, j, k) /
                                                         h.WaterColumnAlong(i, j));
            for (int k = kb; k <= w.KUB; ++k) {
                const double c = C(i, j, k);
                // The time divides the difference below, so it must be above 0; the negated test
                // catches a value that is not a number as well.
                if (!(c > 0.0)) Fatal(texts.BadTime);
                // With the depth mean, the layers of a face share one m, so the pull differs
                // between them only through the reference and the relaxation time.
                const double m = depthMean ? mean : U(i, j, k);
                double r = R(i, j, k);
                if (h.SUBMODEL) r += father(i, j, k);
                // The ramp scales the whole difference, so at factor 0 there is no pull at all.
                // With r = 0.5, m = 0.3, factor = 0.5 and c = 100 the result is 0.2 * 0.5 / 100 =
                // 0.001, positive because the model velocity lies below the reference.
                h.RelaxationAcceleration(i, j, k) = static_cast<float>((r - m) * factor / c);
            }
        }
    // R and C are not read past this point; the views go back in the reverse of the order they
    // were taken.
    coef.GiveBack();
    reference.GiveBack();
}

}  // namespace ModuleHydrodynamic
