// The numerical stability report: its numbers and limits, the checks the
// weights select, the records it writes, and the sample of steps it runs in.
#include "transport/AdvectionDiffusion.h"

#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The lines written, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    // getline drops the line end, so a blank line becomes an empty string and a final line end
    // adds no extra entry: "a\n\n" gives {"a", ""}, and empty text gives an empty vector.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first and last entries are blank lines. The tests compare whole vectors, so a lost blank
// line or a changed leading space fails them.
const std::vector<std::string> Header{"", " --------------------------------------------------------",
                                      " Verifying numerical stability -> ModuleAdvectionDiffusion",
                                      " --------------------------------------------------------", ""};

// The three records of one offending cell, as the free-form writer gives them.
struct Message {
    std::string Routine, Label;
    float Number;
    int I, J, K;
};
std::vector<std::string> Records(const std::vector<Message>& messages) {
    std::vector<std::string> lines;
    for (const Message& m : messages) {
        lines.push_back(" Module ModuleAdvectionDiffusion, subroutine " + m.Routine + ".");
        lines.push_back(" " + m.Label + " " + ListReal4(m.Number) + "  point i=  " + ListInteger(m.I) +
                        "  j=  " + ListInteger(m.J) + "  k=  " + ListInteger(m.K));
        lines.push_back("");
    }
    return lines;
}

// The routine of each message in a report.
std::vector<std::string> Routines(const std::string& text) {
    const std::string prefix = " Module ModuleAdvectionDiffusion, subroutine ";
    std::vector<std::string> names;
    // rfind with start 0 can match only at the front, which makes it a starts-with test. The name
    // is what follows the prefix less one character, the closing full stop: "... subroutine
    // VerifyVerticalCourant." gives "VerifyVerticalCourant".
    for (const std::string& line : Lines(text))
        if (line.rfind(prefix, 0) == 0) names.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    return names;
}

// A domain of 2 x 2 columns of two layers whose every length, area and width
// is 1 and every cell computed; no flux and no diffusion until a case sets
// them. DT is 1 and every check runs.
class ModuleAdvectionDiffusionStability : public AdvectionDiffusionBasin {
protected:
    void SetUp() override {
        AdvectionDiffusionBasin::SetUp();
        Build(2, 2, 2, {1.5f});
        // The cases name cells by indices up to 2 and expect complete reports, so another work
        // range would upset them; stop here if it differs.
        ASSERT_EQ(work.IUB, 2);
        ASSERT_EQ(work.JUB, 2);
        ASSERT_EQ(work.KUB, 2);
        StepArgs s;
        s.DT = 1.0f;
        // Just below 1 is enough to select the three Reynolds checks; at exactly 1 the weight
        // table below expects them to be skipped.
        s.AdvectionUpDC = 0.999f;
        s.AdvectionVImpExp = s.DiffusionVImpExp = 1.0f;
        // Prepare has to come before the assignments to ExternalVar below, which put the test's
        // own arrays in place of what it set there.
        Prepare(s);
        const Bounds<3> b3 = BoundsOf(size);
        const Bounds<2> b2 = BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB});
        Open3D.Allocate(b3);
        for (Array3D<float>* a : {&AreaU, &AreaV, &DistanceA}) a->Allocate(b3);
        for (Array2D<float>* a : {&WidthX, &WidthY, &DistanceX, &DistanceY}) a->Allocate(b2);
        AD::AdvectionDiffusionExternalVar& x = *ad->ExternalVar;
        // ExternalVar must refer to these arrays and not to copies: Reset fills them after this
        // point, and the tests change them later and expect the checks to see the new values.
        x.OpenPoints3D = Open3D;
        x.AreaU = AreaU;
        x.AreaV = AreaV;
        x.VerticalDistanceA = DistanceA;
        x.CellWidthX = WidthX;
        x.CellWidthY = WidthY;
        x.CenterDistanceX = DistanceX;
        x.CenterDistanceY = DistanceY;
        Reset();
    }

    // Back to no flux, no diffusion, every cell open and every length 1.
    void Reset() {
        // Puts back arrays only. The weights set on ExternalVar are left as they are, so a test
        // that changes those has to set them again itself.
        Open3D.Fill(1);
        for (Array3D<float>* a : {&AreaU, &AreaV, &DistanceA}) a->Fill(1.0f);
        for (Array2D<float>* a : {&WidthX, &WidthY, &DistanceX, &DistanceY}) a->Fill(1.0f);
        for (Array3D<double>* f : {&FluxX, &FluxY, &FluxZ}) f->Fill(0.0);
        ad->DiffusionCoef.Fill({0.0f, 0.0f, 0.0f});
    }

public:
    // Public because the Set functions of the check table work through a reference to the fixture
    // class, for example on WidthX, and C++ would refuse them a protected member there.
    Array3D<int> Open3D;
    Array3D<float> AreaU, AreaV, DistanceA;
    Array2D<float> WidthX, WidthY, DistanceX, DistanceY;
};

TEST_F(ModuleAdvectionDiffusionStability, TheNumbersAreZeroWithoutALengthOrADiffusivity) {
    // The speed counts by its magnitude: |-3| * 2 / 4 = 1.5. A zero length or a negative
    // diffusivity gives 0, which can exceed no limit.
    EXPECT_EQ(AD::ReynoldsNumber(-3.0f, 2.0f, 4.0f), 1.5f);
    EXPECT_EQ(AD::ReynoldsNumber(3.0f, 0.0f, 4.0f), 0.0f);
    EXPECT_EQ(AD::ReynoldsNumber(3.0f, 2.0f, -4.0f), 0.0f);
    // |-2| * 3 / 4 = 1.5, again by magnitude; a negative length gives 0.
    EXPECT_EQ(AD::CourantNumber(-2.0f, 3.0f, 4.0f), 1.5f);
    EXPECT_EQ(AD::CourantNumber(2.0f, 3.0f, -4.0f), 0.0f);
    // The length enters squared: -2 * 3 / (2 * 2) = -1.5. The sign is kept, so a negative
    // diffusivity stays below the limit instead of being reported.
    EXPECT_EQ(AD::DiffusionNumber(-2.0f, 3.0f, 2.0f), -1.5f);  // either sign
    EXPECT_EQ(AD::DiffusionNumber(2.0f, 3.0f, 0.0f), 0.0f);
}

// ---------------------------------------------------------------------------
// The weights choose the checks.

struct WeightCase {
    const char* Name;
    // The rows give these five in this order. For the last four, 1 stands for fully explicit and 0
    // for fully implicit.
    float UpDC, V, DiffusionV, X, Y;
    std::vector<std::string> Routines;
};

TEST_F(ModuleAdvectionDiffusionStability, TheWeightsChooseTheChecks) {
    // Cell (1, 1, 1) exceeds every limit, by 10 or by 1 for the diffusion.
    FluxX(1, 1, 1) = FluxY(1, 1, 1) = FluxZ(1, 1, 1) = 10.0;
    ad->DiffusionCoef(1, 1, 1) = {1.0f, 1.0f, 1.0f};
    // In the order the report runs the checks. The rows below pick from this list by position, so
    // a reordering here changes what they expect: begin() + 3 drops the three Reynolds checks.
    const std::vector<std::string> all{"VerifyVerticalReynolds",      "VerifyHorizontalReynoldsXX",
                                       "VerifyHorizontalReynoldsYY",  "VerifyVerticalCourant",
                                       "VerifyHorizontalCourant",     "VerifyVerticalDiffusion",
                                       "VerifyHorizontalDiffusionXX", "VerifyHorizontalDiffusionYY"};
    // Ordered comparisons with NaN are false. The NaN row expects the same five checks as pure
    // upwind, so a gate asking whether the weight is below 1 can't be turned round into "not
    // (weight >= 1)", which NaN would pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One weight at a time takes out its own check: an implicit Y removes the horizontal Courant
    // check but neither Reynolds nor diffusion along Y, and a vertical diffusion weight of 0.5 is
    // already enough to remove the vertical diffusion check. The last row leaves just the two
    // horizontal diffusion checks, which no row switches off.
    const std::vector<WeightCase> cases{
        {"everything explicit, partly centred", 0.999f, 1, 1, 1, 1, all},
        {"pure upwind", 1.0f, 1, 1, 1, 1, {all.begin() + 3, all.end()}},
        {"an unordered upwind weight", nan, 1, 1, 1, 1, {all.begin() + 3, all.end()}},
        {"Y implicit", 0.999f, 1, 1, 1, 0, {all[0], all[1], all[2], all[3], all[5], all[6], all[7]}},
        {"vertical diffusion partly implicit",
         0.999f,
         1,
         0.5f,
         1,
         1,
         {all[0], all[1], all[2], all[3], all[4], all[6], all[7]}},
        {"only horizontal diffusion left", 1.0f, 0, 0, 0, 1, {all[6], all[7]}},
    };
    // All five weights are written in each pass, so nothing carries over from the row before.
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AD::AdvectionDiffusionExternalVar& x = *ad->ExternalVar;
        x.AdvectionUpDC = c.UpDC;
        x.AdvectionVImpExp = c.V;
        x.DiffusionVImpExp = c.DiffusionV;
        x.AdvectionXXImpExp = c.X;
        x.AdvectionYYImpExp = c.Y;
        Output().Clear();
        AD::VerifyNumericalStability(*ad);
        EXPECT_EQ(Routines(Output().Out()), c.Routines);
    }

    // The whole report of the first case: the header, then each message.
    ad->ExternalVar->AdvectionUpDC = 0.5f;
    ad->ExternalVar->AdvectionXXImpExp = ad->ExternalVar->AdvectionYYImpExp = 1.0f;
    ad->ExternalVar->DiffusionVImpExp = ad->ExternalVar->AdvectionVImpExp = 1.0f;
    Output().Clear();
    AD::VerifyNumericalStability(*ad);
    // The centre speed is the mean of the face speeds, 5 along each direction,
    // over 1 / sqrt(2).
    const float courant = std::sqrt(5.0f * 5.0f + 5.0f * 5.0f) / (1.0f / 1.4142135f);
    std::vector<std::string> expected = Header;
    for (const std::string& line : Records({{all[0], "Reynolds = ", 10.0f, 1, 1, 1},
                                            {all[1], "Reynolds = ", 10.0f, 1, 1, 1},
                                            {all[2], "Reynolds = ", 10.0f, 1, 1, 1},
                                            {all[3], "Courant = ", 10.0f, 1, 1, 1},
                                            {all[4], "Courant = ", courant, 1, 1, 1},
                                            {all[5], "DiffusionNumber = ", 1.0f, 1, 1, 1},
                                            {all[6], "DiffusionNumber = ", 1.0f, 1, 1, 1},
                                            {all[7], "DiffusionNumber = ", 1.0f, 1, 1, 1}}))
        expected.push_back(line);
    EXPECT_EQ(Lines(Output().Out()), expected);
    EXPECT_EQ(Output().Err(), "");
}

// SetUp ends with Reset, so fluxes and diffusivities are 0 and so are the numbers made from them.
// The header does not depend on a finding.
TEST_F(ModuleAdvectionDiffusionStability, WithNothingAboveItsLimitOnlyTheHeaderIsWritten) {
    Output().Clear();
    AD::VerifyNumericalStability(*ad);
    EXPECT_EQ(Lines(Output().Out()), Header);
}

// ---------------------------------------------------------------------------
// Each check at its limit and just above it, and the cells it passes over.

class ModuleAdvectionDiffusionStabilityChecks : public ModuleAdvectionDiffusionStability {
public:
    // These accessors let the Set functions reach the arrays through an F&. Direction 0 is X and 1
    // is Y; in Flux any other value gives Z, while Area and Centre take any value but 0 as Y.
    AD::DirectionTriple& K(int i, int j, int k) { return ad->DiffusionCoef(i, j, k); }
    Array3D<double>& Flux(int direction) { return direction == 0 ? FluxX : direction == 1 ? FluxY : FluxZ; }
    Array3D<float>& Area(int direction) { return direction == 0 ? AreaU : AreaV; }
    Array3D<float>& Vertical() { return DistanceA; }
    Array2D<float>& Centre(int direction) { return direction == 0 ? DistanceX : DistanceY; }
    Array3D<int>& Open() { return Open3D; }
};
using F = ModuleAdvectionDiffusionStabilityChecks;

struct CheckCase {
    const char* Name;
    // A plain function pointer, since the loop below compares it with VerifyNumericalStability; a
    // std::function can't be compared with a function.
    void (*Check)(const AD::AdvectionDiffusionObject&);
    std::function<void(ModuleAdvectionDiffusionStabilityChecks&)> Set;
    std::vector<Message> Expected;
};

TEST_F(ModuleAdvectionDiffusionStabilityChecks, EachCheckReportsTheCellsAboveItsLimit) {
    // The smallest floats above the limits 2, 1 and 0.5. Reporting them while the limit itself
    // stays silent shows that the comparison is strict.
    const float above2 = std::nextafter(2.0f, 3.0f), above1 = std::nextafter(1.0f, 2.0f);
    const float aboveHalf = std::nextafter(0.5f, 1.0f);
    const std::vector<CheckCase> cases{
        {"vertical Reynolds at 2 and above",
         AD::VerifyVerticalReynolds,
         [&](F& f) {
             // Area, distance and diffusivity are 1, so the number equals the flux: 2 is not
             // reported, the next float is.
             f.Flux(2)(2, 1, 2) = 2.0;
             f.Flux(2)(1, 2, 2) = above2;
             f.K(2, 1, 2).Z = f.K(1, 2, 2).Z = 1.0f;
         },
         {{"VerifyVerticalReynolds", "Reynolds = ", above2, 1, 2, 2}}},
        {"horizontal Reynolds along X, a negative diffusivity",
         AD::VerifyHorizontalReynoldsXX,
         [&](F& f) {
             // Both cells have speed 3. The first gives 3 * 1 / 1 = 3; the negative diffusivity of
             // the second makes its number 0.
             f.Flux(0)(1, 2, 1) = f.Flux(0)(2, 2, 2) = -3.0;
             f.K(1, 2, 1).X = 1.0f;
             f.K(2, 2, 2).X = -1.0f;
         },
         {{"VerifyHorizontalReynoldsXX", "Reynolds = ", 3.0f, 1, 2, 1}}},
        {"horizontal Reynolds along Y over the centre distance below",
         AD::VerifyHorizontalReynoldsYY,
         [&](F& f) {
             // With a distance of 1 the number would be just above 1 and pass. It reaches twice
             // that, above 2, only through the distance stored one row below the cell.
             f.Flux(1)(2, 1, 1) = above1;
             f.Centre(1)(1, 1) = 2.0f;
             f.K(2, 1, 1).Y = 1.0f;
         },
         {{"VerifyHorizontalReynoldsYY", "Reynolds = ", 2.0f * above1, 2, 1, 1}}},
        {"vertical Courant at 1 and above, the velocity over the column's area",
         AD::VerifyVerticalCourant,
         [&](F& f) {
             // The second flux is spread over 2 * 2 = 4 units of area, which gives the next float
             // above 1. The first cell sits at 1 and is not reported.
             f.Flux(2)(1, 1, 2) = 1.0;
             f.Flux(2)(2, 2, 2) = 4.0 * above1;
             f.WidthX(2, 2) = 2.0f;
             f.WidthY(2, 2) = 2.0f;
         },
         {{"VerifyVerticalCourant", "Courant = ", above1, 2, 2, 2}}},
        {"vertical diffusion at 0.5 and above",
         AD::VerifyVerticalDiffusion,
         [&](F& f) {
             f.K(1, 1, 2).Z = 0.5f;
             f.K(2, 1, 2).Z = aboveHalf;
         },
         {{"VerifyVerticalDiffusion", "DiffusionNumber = ", aboveHalf, 2, 1, 2}}},
        {"horizontal diffusion along X, sweep order k, j, i",
         AD::VerifyHorizontalDiffusionXX,
         [&](F& f) {
             // Set in an order that says nothing about the sweep. The expected list has i running
             // fastest, then j, then k. The -5 gives a number of -5, which is below the limit
             // because no magnitude is taken.
             f.K(2, 1, 1).X = f.K(1, 2, 1).X = f.K(1, 1, 2).X = 1.0f;
             f.K(2, 2, 2).X = -5.0f;
         },
         {{"VerifyHorizontalDiffusionXX", "DiffusionNumber = ", 1.0f, 2, 1, 1},
          {"VerifyHorizontalDiffusionXX", "DiffusionNumber = ", 1.0f, 1, 2, 1},
          {"VerifyHorizontalDiffusionXX", "DiffusionNumber = ", 1.0f, 1, 1, 2}}},
        {"horizontal diffusion along Y",
         AD::VerifyHorizontalDiffusionYY,
         [&](F& f) { f.K(2, 2, 1).Y = 1.0f; },
         {{"VerifyHorizontalDiffusionYY", "DiffusionNumber = ", 1.0f, 2, 2, 1}}},
        {"a zero distance read below the first layer, column or row",
         AD::VerifyNumericalStability,
         [&](F& f) {
             // The fluxes and diffusivities would break the limits at distance 1. The zero
             // distances lie at index 0 in each direction, and the cell's numbers must then drop
             // out rather than grow without bound.
             f.Flux(0)(1, 1, 1) = f.Flux(1)(1, 1, 1) = f.Flux(2)(1, 1, 1) = 10.0;
             f.K(1, 1, 1) = {1.0f, 1.0f, 1.0f};
             f.Vertical()(1, 1, 0) = 0.0f;
             f.Centre(0)(1, 0) = 0.0f;
             f.Centre(1)(0, 1) = 0.0f;
         },
         {}},
        {"a closed face: no area and no flux",
         AD::VerifyNumericalStability,
         [&](F& f) {
             // A diffusivity of 0.1 stays under 0.5. What is tested is zero flux over zero area,
             // on both faces along X and Y and on the column, which must raise no message.
             f.K(1, 1, 1) = {0.1f, 0.1f, 0.1f};
             f.Area(0)(1, 1, 1) = f.Area(0)(1, 2, 1) = f.Area(1)(1, 1, 1) = f.Area(1)(2, 1, 1) = 0.0f;
             f.WidthX(1, 1) = 0.0f;
         },
         {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Needed before each case, as a Set function changes just a few entries and relies on 1 or
        // 0 elsewhere.
        Reset();
        c.Set(*this);
        Output().Clear();
        c.Check(*ad);
        std::vector<std::string> expected = Records(c.Expected);
        // A single check writes its messages alone; the header comes from the full report.
        if (c.Check == AD::VerifyNumericalStability) expected.insert(expected.begin(), Header.begin(), Header.end());
        EXPECT_EQ(Lines(Output().Out()), expected);
    }
}

TEST_F(ModuleAdvectionDiffusionStabilityChecks, HorizontalCourantNeedsTheCellAndItsUpperNeighboursOpen) {
    // Every face carries 10: a centre speed of 10 sqrt(2) over 1 / sqrt(2).
    FluxX.Fill(10.0);
    FluxY.Fill(10.0);
    Open3D(1, 2, 1) = 0;  // takes (1, 1, 1) out: its neighbour along X
    Open3D(2, 2, 2) = 0;  // (1, 2, 2): along Y; (2, 1, 2): along X
    // Row 3 is beyond the work range, yet its mask is read as the upper neighbour of row 2, so the
    // frame must be filled too.
    Open3D(3, 1, 1) = 0;  // (2, 1, 1): along Y
    Output().Clear();
    AD::VerifyHorizontalCourant(*ad);
    // About 14.142, which gives a Courant number close to 20.
    const float speed = std::sqrt(10.0f * 10.0f + 10.0f * 10.0f);
    const float courant = speed / (1.0f / 1.4142135f);
    // Left: (2, 2, 1), (1, 1, 2); (1, 2, 1) and (2, 2, 2) are closed themselves.
    EXPECT_EQ(Lines(Output().Out()), Records({{"VerifyHorizontalCourant", "Courant = ", courant, 2, 2, 1},
                                              {"VerifyHorizontalCourant", "Courant = ", courant, 1, 1, 2}}));
}

// ---------------------------------------------------------------------------
// The report in the step: a sample of the iterations.

class ModuleAdvectionDiffusionStabilitySample : public AdvectionDiffusionBasin {
protected:
    void TearDown() override {
        // The source installed by a test may refer to local variables of its body, which are gone
        // by now, so it is removed before the base class tears down.
        SetRandomSource({});
        AdvectionDiffusionBasin::TearDown();
    }
};

TEST_F(ModuleAdvectionDiffusionStabilitySample, TheReportRunsWhenTheDrawIsAboveNinetyFivePercent) {
    Build(3, 4, 2, {1.5f});
    int asked = 0;
    double draw = 0.0;
    // Counts its calls, so that the test sees whether a draw was made as well as what came of it.
    SetRandomSource([&] {
        ++asked;
        return draw;
    });
    struct Case {
        std::optional<bool> Switch;
        double Draw;
        bool Report;
    };
    // 0.95 itself gives no report. A missing switch behaves like one that is off.
    for (const Case& c : {Case{true, 0.95, false}, Case{true, 0.951, true}, Case{false, 0.99, false},
                          Case{std::nullopt, 0.99, false}}) {
        SCOPED_TRACE(c.Draw);
        draw = c.Draw;
        asked = 0;
        StepArgs s;
        s.NumericStability = c.Switch;
        Advance(60.0f);
        Output().Clear();
        Step(s);
        // With the switch off or missing no number is drawn at all, so leaving the report out does
        // not use up the random sequence.
        EXPECT_EQ(asked, c.Switch.value_or(false) ? 1 : 0);
        EXPECT_EQ(Output().Out().find("Verifying numerical stability") != std::string::npos, c.Report);
    }
}

// The same inputs give no such message on the first step and some on the second, so the horizontal
// coefficients the report reads are those left by an earlier step.
TEST_F(ModuleAdvectionDiffusionStabilitySample, AnInstancesFirstReportSeesNoHorizontalCoefficients) {
    // A viscosity far above the limit of horizontal diffusion.
    Build(3, 4, 2, {1.5f});
    Viscosity.Fill(1e6f);
    FluxX.Fill(100.0);
    FluxY.Fill(100.0);
    SetRandomSource([] { return 0.99; });
    StepArgs s;
    s.AdvectionUpDC = 0.5f;
    s.NumericStability = true;
    // The horizontal Courant check needs no diffusivity and may report on the first step already,
    // so it is left out of the count.
    auto horizontal = [](const std::vector<std::string>& routines) {
        int n = 0;
        for (const std::string& r : routines)
            n += r.find("Horizontal") != std::string::npos && r.find("Courant") == std::string::npos;
        return n;
    };
    Output().Clear();
    Step(s);
    EXPECT_EQ(horizontal(Routines(Output().Out())), 0);
    Advance(60.0f);
    Output().Clear();
    Step(s);
    EXPECT_GT(horizontal(Routines(Output().Out())), 0);
}

}  // namespace
}  // namespace tidra::test
