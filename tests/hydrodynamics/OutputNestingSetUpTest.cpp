// The son-coupling arrays of a son instance (with its dead zone) and the time
// interpolation set-up of the first exchange.
#include "OutputNestingFixture.h"

#include "foundation/Allocate.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace H = ModuleHydrodynamic;
// The arrays are compared with this null value by exact equality, which works because a fill
// copies the value without arithmetic. The double literal in the flux check below is the same
// float widened: -9.9e15f is stored as -9899999475269632, so both spell one number.
constexpr float Fill = -9.9e15f;

// Tests ConstructSubModel on a son that is really built but has no father. Building the son fills
// its coupling arrays, and the dead-zone and failure tests then call ConstructSubModel again on
// that same record.
class ModuleHydrodynamicSubModelSetUp : public NestingTest {
protected:
    void TearDown() override {
        // A box call that fails stops the construction before KillBoxDif has done its work, which
        // leaves the fake's instance alive. Such leftovers are destroyed before the base class
        // kills the son.
        for (auto b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        NestingTest::TearDown();
    }
    // The father stays unbuilt, so the base TearDown skips it. The son keeps the layout's default
    // of 4 x 4 cells and gets two layers.
    void BuildSon(const std::string& options = "") {
        NestedLayout s;
        s.Dir = sonDir;
        s.Layers = 2;
        s.Options = "SUBMODEL : 1\n" + options;
        Build(son, s);
    }
    // The son with a dead-zone box file whose box map the fake hands out:
    // box 1 at the frame cell (0, 0, KLB) and at (2, 3, KUB), 0 (the
    // environment) at (1, 1, KLB), -999999 elsewhere.
    void ScriptBoxes() {
        // Call this after BuildSon, because the bounds come from the built son's Size. It changes
        // just the script and the record, so the dead zone takes effect when the test runs
        // ConstructSubModel again.
        auto& script = ModuleBoxDif::fake::Scripted();
        script.Boxes3D.Allocate(BoundsOf(S().Size), -999999);
        script.Boxes3D(S().Size.ILB, S().Size.JLB, S().Size.KLB) = 1;
        script.Boxes3D(2, 3, S().WorkSize.KUB) = 1;
        script.Boxes3D(1, 1, S().WorkSize.KLB) = 0;
        script.NumberOfBoxes3D = 1;
        S().DEADZONE = true;
        // The name has 16 characters, so 112 blanks fill it up to 128. The dead-zone test expects
        // StartBoxDif to receive it without these blanks.
        S().DEADZONE_FILE = std::string("son/deadzone.dat").append(128 - 16, ' ');
    }
};

TEST_F(ModuleHydrodynamicSubModelSetUp, ConstructionFillsEveryArrayWithoutDeadZone) {
    BuildSon();
    H::HydrodynamicObject& s = S();
    const Bounds<3> b3 = BoundsOf(s.Size);
    EXPECT_EQ(s.SubWaterLevel.GetBounds(), BoundsOf(Size2D{s.Size.ILB, s.Size.IUB, s.Size.JLB, s.Size.JUB}));
    for (const Array3D<float>* a : {&s.SubVelocityU, &s.SubFaceThicknessU, &s.SubVelocityV, &s.SubFaceThicknessV,
                                    &s.SubFaceThicknessUOld, &s.SubFaceThicknessVOld, &s.SubVelocityUOld,
                                    &s.SubVelocityVOld}) {
        ASSERT_EQ(a->GetBounds(), b3);
        EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](float x) { return x == Fill; }));
    }
    EXPECT_TRUE(std::all_of(s.SubWaterLevel.begin(), s.SubWaterLevel.end(), [](float x) { return x == Fill; }));
    for (const Array3D<double>* a : {&s.SubWaterFluxX, &s.SubWaterFluxY}) {
        ASSERT_EQ(a->GetBounds(), b3);
        EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](double x) { return x == -9899999475269632.0; }));
    }
    EXPECT_FALSE(s.DeadZoneCells.Allocated());
    EXPECT_FALSE(s.FatherValuesSet);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
}

TEST_F(ModuleHydrodynamicSubModelSetUp, DeadZoneTakesTheCellsOfPositiveBoxesFrameIncluded) {
    BuildSon();
    ScriptBoxes();
    H::ConstructSubModel(S());
    const Size3D& z = S().Size;
    ASSERT_EQ(S().DeadZoneCells.GetBounds(), BoundsOf(z));
    // The count runs over the whole of Size rather than WorkSize, so a dead cell in the frame is
    // seen too. A total of 2 rules out any further dead cell, and the checks after it tell which
    // two they are.
    int dead = 0;
    for (int k = z.KLB; k <= z.KUB; ++k)
        for (int j = z.JLB; j <= z.JUB; ++j)
            for (int i = z.ILB; i <= z.IUB; ++i) dead += S().DeadZoneCells(i, j, k) != 0;
    EXPECT_EQ(dead, 2);
    EXPECT_NE(S().DeadZoneCells(z.ILB, z.JLB, z.KLB), 0);
    EXPECT_NE(S().DeadZoneCells(2, 3, S().WorkSize.KUB), 0);
    EXPECT_EQ(S().DeadZoneCells(1, 1, S().WorkSize.KLB), 0);

    const auto& calls = ModuleBoxDif::fake::Calls();
    // The box instance lives only within the construction: the map is borrowed, given back, and
    // the instance killed, in this order. The son keeps its own DeadZoneCells and needs no box
    // instance afterwards.
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(),
              (std::vector<std::string>{"StartBoxDif", "GetBoxes3D", "UngetBoxDif3D", "KillBoxDif"}));
    EXPECT_EQ(calls[0].BoxFileName, std::optional<std::string>("son/deadzone.dat"));
    EXPECT_EQ(calls[0].Hmin, std::optional<float>(0.0f));
    EXPECT_EQ(calls[0].ObjGeometry, S().GeometryID);
    EXPECT_EQ(calls[0].ObjHorizontalGrid, S().HorizontalGridID);
    EXPECT_EQ(calls[0].ObjTime, S().TimeID);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
}

TEST_F(ModuleHydrodynamicSubModelSetUp, EachFailingBoxCallStops) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"StartBoxDif", "ConstructSubModel - Hydrodynamic - ERR13"},
        {"GetBoxes3D", "ConstructSubModel - Hydrodynamic - ERR14"},
        {"UngetBoxDif3D", "ConstructSubModel - Hydrodynamic - ERR15"},
        {"KillBoxDif", "ConstructSubModel - Hydrodynamic - ERR16"},
    };
    BuildSon();
    for (const auto& [call, text] : rows) {
        SCOPED_TRACE(call);
        // Reset comes first in each row, as it clears the script that ScriptBoxes then fills. It
        // must also drop the failure set by the row before: if StartBoxDif went on failing, the
        // later rows would stop at ERR13 too.
        ModuleBoxDif::fake::Reset();
        ScriptBoxes();
        ModuleBoxDif::fake::FailWith()[call] = 30;
        EXPECT_FATAL_REPORT(H::ConstructSubModel(S()), text);
        for (auto b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
    }
}

TEST_F(ModuleHydrodynamicSubModelSetUp, FailedAllocationsStopWithTheirText) {
    BuildSon();
    const Size3D& z = S().Size;
    const std::size_t cells2 = static_cast<std::size_t>((z.IUB - z.ILB + 1) * (z.JUB - z.JLB + 1));
    const std::size_t cells3 = cells2 * static_cast<std::size_t>(z.KUB - z.KLB + 1);
    // Each cap lets the smaller arrays through and stops the first larger one. With the frame the
    // son has 6 x 6 x 4 cells, so the caps are 1, 144 and 576 bytes. The first stops the first
    // allocation, the second passes the level but no 3-D array, and the third passes the 3-D
    // floats but not the fluxes, whose doubles need 1152 bytes.
    const std::vector<std::pair<std::size_t, std::string>> rows = {
        {1, "ConstructSubModel - Hydrodynamic - ERR01"},
        {cells2 * sizeof(float), "ConstructSubModel - Hydrodynamic - ERR02"},
        {cells3 * sizeof(float), "ConstructSubModel - Hydrodynamic - ERR06"},
    };
    for (const auto& [cap, text] : rows) {
        ScopedAllocationCap limit(cap);
        EXPECT_FATAL_REPORT(H::ConstructSubModel(S()), text);
    }
    H::ConstructSubModel(S());  // whole again for the kill
}

// ---------------------------------------------------------------------------
// The time interpolation set-up, on two records and their clocks.

struct StepCase {
    // The father's step is divided by FatherDivisor before it is compared with the son's, so 60 s
    // with a divisor of 2 counts as 30 s.
    float FatherDT, SonDT;
    int FatherLayers, SonLayers;
    float FatherDivisor = 1.0f;
    bool Interpolation = false;  // expected
    int Type = 1;
    // When this is set, Interpolation and Type are not checked, since the loop moves on after the
    // stop.
    const char* Stop = nullptr;  // expected fatal report instead
};

// Works on two bare records instead of built models: a clock, the sizes and the begin time are set
// by hand, and the son also gets its coupling arrays.
class ModuleHydrodynamicTimeInterpolation : public TempDirTest {
protected:
    void TearDown() override {
        Clocks();
        TempDirTest::TearDown();
    }
    // Has to run before a record is overwritten, because TimeID is the test's handle for killing
    // the clock. A record without a clock is skipped, as on the first pass of the case loop.
    void Clocks() {
        if (father.TimeID) ModuleTime::KillComputeTime(father.TimeID);
        if (son.TimeID) ModuleTime::KillComputeTime(son.TimeID);
    }
    void Make(H::HydrodynamicObject& h, float dt, float divisor, int layers) {
        int stat = -1;
        ModuleTime::StartComputeTime1(h.TimeID, h.TimeID, Date(2003, 6, 2), Date(2003, 6, 3), dt, divisor, false,
                                      &stat);
        // Three rows and four columns with a frame of one cell around them, so U faces reach j = 5
        // and V faces i = 4, both still inside Size.
        h.WorkSize = Size3D{1, 3, 1, 4, 1, layers};
        h.Size = Size3D{0, 4, 0, 5, 0, layers + 1};
        h.BeginTime = Date(2003, 6, 2);
    }
    void Make(const StepCase& c) {
        Make(father, c.FatherDT, c.FatherDivisor, c.FatherLayers);
        Make(son, c.SonDT, 1.0f, c.SonLayers);
        // ConstructSubModel must come before ConstructTimeInterpolation: without interpolation the
        // Previous and Next views point into the Sub arrays allocated here.
        H::ConstructSubModel(son);
    }
    H::HydrodynamicObject father, son;
};

TEST_F(ModuleHydrodynamicTimeInterpolation, StepsAndLayersDecideInterpolationAndType) {
    // A father step that is a whole multiple of the son's is accepted, and interpolation is needed
    // when the multiple exceeds one: 60 over 20 gives 3, while 60 over 25 gives 2.4 and stops. 0.3
    // over 0.1 stops as well, because as floats the first is not exactly three times the second.
    // Equal layer counts give type 1, a one-layer father over several son layers type 2, and other
    // combinations stop.
    const std::vector<StepCase> cases = {
        {60.0f, 60.0f, 3, 3, 1.0f, false, 1},
        {60.0f, 20.0f, 3, 3, 1.0f, true, 1},
        {60.0f, 25.0f, 3, 3, 1.0f, false, 0, "ConstructTimeInterpolation; Hydrodynamic. ERR03"},
        {0.3f, 0.1f, 3, 3, 1.0f, false, 0, "ConstructTimeInterpolation; Hydrodynamic. ERR03"},
        {20.0f, 60.0f, 3, 3, 1.0f, false, 0, "ConstructTimeInterpolation; Hydrodynamic. ERR04"},
        {60.0f, 60.0f, 1, 1, 1.0f, false, 1},
        {60.0f, 60.0f, 1, 10, 1.0f, false, 2},
        {60.0f, 60.0f, 5, 1, 1.0f, false, 0, "ConstructTimeInterpolation - Hydrodynamic - ERR15"},
        {60.0f, 60.0f, 5, 10, 1.0f, false, 0, "ConstructTimeInterpolation - Hydrodynamic - ERR16"},
        // Double splitting: the father is compared by its half step.
        {60.0f, 30.0f, 3, 3, 2.0f, false, 1},
        {60.0f, 10.0f, 3, 3, 2.0f, true, 1},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.FatherDT << "/" << c.FatherDivisor << " s over " << c.SonDT << " s, "
                                          << c.FatherLayers << " and " << c.SonLayers << " layers");
        Clocks();
        father = H::HydrodynamicObject{};
        son = H::HydrodynamicObject{};
        Make(c);
        if (c.Stop) {
            EXPECT_FATAL_REPORT(H::ConstructTimeInterpolation(father, son), c.Stop);
            continue;
        }
        H::ConstructTimeInterpolation(father, son);
        EXPECT_EQ(son.TimeInterpolation, c.Interpolation);
        EXPECT_EQ(son.SubModelType, c.Type);
        // The previous instant stays null, since at set-up there is just one father instant, the
        // begin time, and it is held as the next one.
        EXPECT_EQ(son.PreviousFatherTime.Year, ModuleTime::NullTimeValue);
        EXPECT_EQ(son.PreviousFatherTime.Second, ModuleTime::NullTimeValue);
        EXPECT_EQ(son.NextFatherTime, Date(2003, 6, 2));
        EXPECT_EQ(son.NextWaterLevel.Allocated(), c.Interpolation);
        EXPECT_EQ(son.NextFaceThicknessV.Allocated(), c.Interpolation);
    }
}

TEST_F(ModuleHydrodynamicTimeInterpolation, OwnBuffersWithInterpolationViewsOfTheCurrentArraysWithout) {
    Make({60.0f, 20.0f, 2, 2});
    H::ConstructTimeInterpolation(father, son);
    H::HydrodynamicObject& s = son;
    const Array3D<float>* own[] = {&s.PreviousVelocityU,      &s.NextVelocityU,      &s.PreviousVelocityV,
                                   &s.NextVelocityV,          &s.PreviousFaceThicknessU, &s.NextFaceThicknessU,
                                   &s.PreviousFaceThicknessV, &s.NextFaceThicknessV};
    for (const Array3D<float>* a : own) {
        ASSERT_EQ(a->GetBounds(), BoundsOf(s.Size));
        EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](float x) { return x == Fill; }));
    }
    EXPECT_EQ(s.PreviousWaterLevel.Size(), s.SubWaterLevel.Size());
    EXPECT_EQ(s.NextWaterLevelView.Data(), s.NextWaterLevel.Data());
    EXPECT_EQ(s.PreviousFaceThicknessVView.Data(), s.PreviousFaceThicknessV.Data());
    // A write through the view must stay in the buffer and leave the current level at its fill
    // value.
    s.NextWaterLevelView(2, 2) = 4.0f;
    EXPECT_EQ(s.SubWaterLevel(2, 2), Fill);

    Clocks();
    // s is a reference to the member son, so after these assignments it names the fresh record.
    father = H::HydrodynamicObject{};
    son = H::HydrodynamicObject{};
    Make({60.0f, 60.0f, 2, 2});
    H::ConstructTimeInterpolation(father, son);
    EXPECT_FALSE(s.NextWaterLevel.Allocated());
    s.NextWaterLevelView(2, 2) = 4.0f;
    s.NextVelocityUView(1, 5, 2) = 1.5f;
    s.PreviousFaceThicknessVView(4, 1, 1) = 0.5f;
    s.NextFaceThicknessUView(3, 3, 1) = 2.5f;
    s.PreviousVelocityVView(4, 4, 2) = -1.0f;
    EXPECT_EQ(s.SubWaterLevel(2, 2), 4.0f);
    // Previous and Next are views of the same storage here, so the value written through the Next
    // view is read back through the Previous one.
    EXPECT_EQ(s.PreviousWaterLevelView(2, 2), 4.0f);
    EXPECT_EQ(s.SubVelocityU(1, 5, 2), 1.5f);
    EXPECT_EQ(s.SubFaceThicknessV(4, 1, 1), 0.5f);
    EXPECT_EQ(s.SubFaceThicknessU(3, 3, 1), 2.5f);
    EXPECT_EQ(s.SubVelocityV(4, 4, 2), -1.0f);
}

// The cap of one allocation picks the first buffer of each size: the first
// 2-D one and the first 3-D one.
TEST_F(ModuleHydrodynamicTimeInterpolation, FailedBufferAllocationsStopWithTheirText) {
    // The arrays of ConstructSubModel are allocated here, before a cap is in force, so the caps
    // meet just the interpolation buffers.
    Make({60.0f, 20.0f, 2, 2});
    const Size3D& z = son.Size;
    const std::size_t cells2 = static_cast<std::size_t>((z.IUB - z.ILB + 1) * (z.JUB - z.JLB + 1));
    // With the frame a 2-D buffer has 5 x 6 cells, or 120 bytes. A cap of 119 stops the first
    // level buffer; 120 lets the level buffers through and stops the first 3-D one, which needs
    // 480 bytes.
    const std::vector<std::pair<std::size_t, std::string>> rows = {
        {cells2 * sizeof(float) - 1, "ConstructTimeInterpolation - Hydrodynamic - ERR05"},
        {cells2 * sizeof(float), "ConstructTimeInterpolation - Hydrodynamic - ERR07"},
    };
    for (const auto& [cap, text] : rows) {
        ScopedAllocationCap limit(cap);
        EXPECT_FATAL_REPORT(H::ConstructTimeInterpolation(father, son), text);
    }
}

TEST_F(ModuleHydrodynamicTimeInterpolation, AClockWithoutTimeStepStops) {
    Make({60.0f, 60.0f, 2, 2});
    ModuleTime::ComputeTimeHandle clock = father.TimeID;
    father.TimeID = nullptr;
    EXPECT_FATAL_REPORT(H::ConstructTimeInterpolation(father, son), "ConstructTimeInterpolation; Hydrodynamic. ERR01");
    // The father's clock has to be back before the son's is taken away, or the second call would
    // stop at ERR01 again. Restoring both handles also lets TearDown kill the clocks.
    father.TimeID = clock;
    clock = son.TimeID;
    son.TimeID = nullptr;
    EXPECT_FATAL_REPORT(H::ConstructTimeInterpolation(father, son), "ConstructTimeInterpolation; Hydrodynamic. ERR02");
    son.TimeID = clock;
}

}  // namespace
}  // namespace tidra::test
