// The atmosphere's water in a soil step: which flux is taken over and where
// it is added to the rain of the top boundary.
#include "SoilFixture.h"

namespace tidra::test::soil {
inline namespace TIDRA_FILE_ID {

class ModuleSoilAtmosphere : public SoilFixture {
protected:
    void SetUp() override {
        SoilFixture::SetUp();
        SoilObject& me = Me();
        AllocateVariables(me);
        me.Rain = Array2D<float>(BoundsOf(Size2D{me.Size.ILB, me.Size.IUB, me.Size.JLB, me.Size.JUB}), 0.0f);
        me.AtmosphereFlux.Fill(7.0f);
        me.DT = 100.0f;
        ReadLockExternalModules(me);
    }
    Array2D<float> Handed(float value) {
        const Size3D& s = Me().Size;
        return Array2D<float>(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), value);
    }
};

TEST_F(ModuleSoilAtmosphere, TheFluxIsTakenOverOnlyWhenBothSwitchesAreOn) {
    SoilObject& me = Me();
    const Size3D& w = me.WorkSize;
    const Array2D<float> handed = Handed(86.4f);
    for (const auto& [atmospheric, on] : {std::pair{true, true}, {true, false}, {false, true}}) {
        SCOPED_TRACE(std::to_string(atmospheric) + std::to_string(on));
        me.Atmospheric = atmospheric;
        me.AtmosphereFlux.Fill(7.0f);
        SetAtmosphereFlux(me, handed, on);
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float expected = atmospheric && on ? 86.4f : Water(i, j, w.KUB) ? 0.0f : 7.0f;
                EXPECT_EQ(me.AtmosphereFlux(i, j), expected) << i << "," << j;
            }
    }
}

TEST_F(ModuleSoilAtmosphere, RainReachesDryGroundAndEvaporationDrawsOnlyOnWaitingWater) {
    SoilObject& me = Me();
    me.Atmospheric = true;
    const Size3D& s = me.Size;
    const ExternalViews& x = *me.External;
    // Three open top columns: rain on dry ground, evaporation over an empty
    // column, evaporation of waiting rain.
    const Size3D& w = me.WorkSize;
    for (int i = w.ILB; i < w.ILB + 3; ++i) Map->OpenPoints3D(i, w.JLB, s.KUB - 1) = 1;
    std::vector<std::pair<int, int>> open;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i)
            if ((*x.OpenPoints3D)(i, j, s.KUB - 1) == 1) open.emplace_back(i, j);
    ASSERT_GE(open.size(), 3u);
    const auto [ri, rj] = open[0];
    const auto [ei, ej] = open[1];
    const auto [wi, wj] = open[2];
    me.AtmosphereFlux.Fill(0.0f);
    me.AtmosphereFlux(ri, rj) = 86.4f;   // rain on a dry column
    me.AtmosphereFlux(ei, ej) = -86.4f;  // evaporation over an empty column
    me.AtmosphereFlux(wi, wj) = -86.4f;  // evaporation of waiting rain
    me.Rain(wi, wj) = 0.5f;
    AddAtmosphereToRain(me);
    const auto step = [&](int i, int j) {
        return 86.4f / 86400.0f * 100.0f / ((*x.CellWidthX)(i, j) * (*x.CellWidthY)(i, j));
    };
    EXPECT_FLOAT_EQ(me.Rain(ri, rj), step(ri, rj));
    EXPECT_EQ(me.Rain(ei, ej), 0.0f);
    EXPECT_FLOAT_EQ(me.Rain(wi, wj), 0.5f - step(wi, wj));
    // Without the atmosphere nothing changes.
    me.Atmospheric = false;
    const float before = me.Rain(ri, rj);
    AddAtmosphereToRain(me);
    EXPECT_EQ(me.Rain(ri, rj), before);
}

}  // namespace
}  // namespace tidra::test::soil
