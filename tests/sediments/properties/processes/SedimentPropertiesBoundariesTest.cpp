// The exchange of a dissolved property through the top and the bottom of the
// sediment column, on the column (1, 1) of an instance built from its files.
#include "SedimentProcessFixture.h"

#include "foundation/Text.h"

namespace tidra::test::sediment {
inline namespace TIDRA_FILE_ID {

const std::string kProperties =
    std::string(kGridKeys) +
    "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 3\nADVECTION_DIFFUSION : 1\n"
    "<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 3\n<endsedimentproperty>\n"
    "<beginsedimentproperty>\nNAME : particulated ammonia\nUNITS : mg/kg\nDEFAULTVALUE : 3\nPARTICULATE : 1\n"
    "<endsedimentproperty>\n";

class ModuleSedimentPropertiesBoundaries : public SedimentProcessFixture {
protected:
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        Build();
    }
    void Build() {
        Construct(kProperties);
        ASSERT_NE(Instance, nullptr);
        const Bounds<2> b{{Me().Size.ILB, Me().Size.JLB}, {Me().Size.IUB, Me().Size.JUB}};
        Water.Allocate(b, 1.0f);
        Shear.Allocate(b, 0.1f);
        PointsA.Allocate(b, 1);
        PointsB.Allocate(b, 0);
        Q.Allocate(b, 0.0);
        for (SedimentProperty* p = Me().FirstProperty; p; p = p->Next) p->DTInterval = 600.0f;
        Oxygen().MolDiffusivity = 1.0e-6f;
        Oxygen().DiffRate.Field2D.Fill(2.0e-6f);
        Oxygen().DiffusiveFlux.Fill(7.0);
        Oxygen().AdvectiveFlux.Fill(7.0);
        SHF::Arrays().WaterVolumeOld(1, 1, Top()) = 0.5;
        SHF::Arrays().WaterVolume(1, 1, Bottom()) = 0.8;
        int stat = -1;
        ModuleHorizontalGrid::View2D a, b2;
        ModuleHorizontalGrid::GetHorizontalGrid(Me().ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &a, nullptr, nullptr, &b2, &stat);
        ASSERT_EQ(stat, 0);
        Area = static_cast<double>(a(1, 1)) * b2(1, 1);
        ModuleHorizontalGrid::UngetHorizontalGrid(Me().ObjHorizontalGrid, a, &stat);
        ModuleHorizontalGrid::UngetHorizontalGrid(Me().ObjHorizontalGrid, b2, &stat);
    }
    SedimentProperty& Oxygen() { return *Me().FirstProperty; }
    SedimentProperty& Ammonia() { return *Me().FirstProperty->Next; }
    SedimentProperty& Particulate() { return *Me().LastProperty; }
    int Top() { return Me().WorkSize.KUB; }
    int Bottom() { return Me().WorkSize.KLB; }
    void Exchange(const std::string& name) {
        int stat = -1;
        SedimentBoundariesProcesses(Instance, CutPad(name, TextLength), Water, Diffusive, Advective, Shear, PointsA,
                                    PointsB, Q, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(Front().Readers, 0);
        EXPECT_EQ(Me().ObjMap->Header.Readers, 0);
        EXPECT_EQ(Me().ObjHorizontalGrid->Header.Readers, 0);
    }
    Array2D<float> Water, Shear;
    Array2D<int> PointsA, PointsB;
    Array2D<double> Q;
    Array2DView<const double> Diffusive, Advective;
    double Area = 0.0;
};

TEST_F(ModuleSedimentPropertiesBoundaries, TheTopExchangesByShearScaledDiffusionAndTheInterfaceFlow) {
    // tau (critical 0.1), Q, the concentrations in the sediment and the water.
    const struct {
        float Tau;
        double Q;
        float C, Cw;
    } cases[] = {
        {0.1f, 0.0, 3.0f, 1.0f},     // tau at the critical value: factor 1
        {0.3f, 0.0, 3.0f, 1.0f},     // three times: the rate part tripled
        {0.1f, 2.0e-5, 3.0f, 1.0f},  // water leaves the sediment with its pore water
        {0.1f, -2.0e-5, 3.0f, 1.0f}, // water enters with the water above
        {0.05f, 0.0, 1.0f, 3.0f},    // below the critical value; the water richer
    };
    const int k = Top();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Tau) + " " + std::to_string(c.Q));
        Oxygen().Concentration(1, 1, k) = c.C;
        Water(1, 1) = c.Cw;
        Shear(1, 1) = c.Tau;
        Q(1, 1) = c.Q;
        Exchange("oxygen");
        const double factor = c.Tau > 0.1f ? static_cast<double>(c.Tau) / static_cast<double>(0.1f) : 1.0;
        const double diffusive = (factor * static_cast<double>(2.0e-6f) + static_cast<double>(1.0e-6f)) * (c.C - c.Cw);
        const double advective = c.Q > 0 ? c.C * c.Q / Area : (c.Q < 0 ? c.Cw * c.Q / Area : 0.0);
        EXPECT_DOUBLE_EQ(Oxygen().DiffusiveFlux(1, 1), diffusive);
        EXPECT_DOUBLE_EQ(Oxygen().AdvectiveFlux(1, 1), advective);
        EXPECT_FLOAT_EQ(Oxygen().Concentration(1, 1, k),
                        static_cast<float>(c.C - (diffusive + advective) * 600.0 * Area / 0.5));
        // The caller sees the property's own fields.
        EXPECT_EQ(Diffusive.Data(), Oxygen().DiffusiveFlux.Data());
        EXPECT_EQ(Advective.Data(), Oxygen().AdvectiveFlux.Data());
    }
    // The other layers and the bottom are not touched without an open lower boundary.
    EXPECT_EQ(Oxygen().Concentration(1, 1, Bottom()), 3.0f);
}

TEST_F(ModuleSedimentPropertiesBoundaries, CellsThatDoNotExchangeKeepTheirValues) {
    const int k = Top();
    Water.Fill(0.0f);
    // Both masks 0 in (1, 1); no previous water in (1, 2); the other cells exchange.
    PointsA(1, 1) = 0;
    SHF::Arrays().WaterVolumeOld(1, 2, k) = 0.0;
    Exchange("oxygen");
    EXPECT_EQ(Oxygen().Concentration(1, 1, k), 3.0f);
    EXPECT_EQ(Oxygen().DiffusiveFlux(1, 1), 7.0);
    EXPECT_EQ(Oxygen().Concentration(1, 2, k), 3.0f);
    EXPECT_EQ(Oxygen().AdvectiveFlux(1, 2), 7.0);
    EXPECT_LT(Oxygen().Concentration(2, 1, k), 3.0f);

    // A particulate property, one not due and a dissolved one without
    // transport: the views are still borrowed and given back, nothing changes
    // and the caller's views are not touched.
    Oxygen().NextCompute = Clock->CurrentTime + 60.0;
    for (const char* name : {"particulated ammonia", "oxygen", "ammonia"}) {
        SCOPED_TRACE(name);
        SHF::Calls().clear();
        Diffusive = {};
        SedimentProperty* p = nullptr;
        Search_Property(Instance, p, CutPad(name, TextLength));
        const std::vector<float> before(p->Concentration.begin(), p->Concentration.end());
        Exchange(name);
        EXPECT_EQ(std::vector<float>(p->Concentration.begin(), p->Concentration.end()), before);
        EXPECT_TRUE(Diffusive.IsNull());
        EXPECT_EQ(SHF::CallNames(), (std::vector<std::string>{"GetSedimentWaterVolume", "UngetSedHydrodynamic3Dreal8",
                                                              "UngetSedHydrodynamic3Dreal8"}));
    }
}

TEST_F(ModuleSedimentPropertiesBoundaries, AnOpenLowerBoundaryLosesWhatLeavesDownward) {
    Me().OpenLowerBoundary = true;
    PointsA.Fill(0);  // no exchange at the top
    const int k = Bottom();
    const struct {
        double Q;
        float Expected;
    } cases[] = {{5.0e-6, 3.0f}, {0.0, 3.0f}, {-5.0e-6, static_cast<float>(3.0 - 3.0 * 5.0e-6 * 600.0 / 0.8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Q);
        Oxygen().Concentration(1, 1, k) = 3.0f;
        SHF::Arrays().BottomFlux(1, 1) = c.Q;
        SHF::Calls().clear();
        Exchange("oxygen");
        EXPECT_FLOAT_EQ(Oxygen().Concentration(1, 1, k), c.Expected);
        // Given back in order: the two volumes of each exchange, then the bottom flux.
        EXPECT_EQ(SHF::Calls().back().Operation, "UngetSedHydrodynamic2Dreal8");
        EXPECT_EQ(SHF::Calls().back().Released, SHF::Arrays().BottomFlux.Data());
    }
    // Under the consolidation no bottom flux is lent: nothing leaves and
    // nothing is given back for it.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::CONSOLIDATION_MODEL_;
    Oxygen().Concentration(1, 1, k) = 3.0f;
    SHF::Calls().clear();
    Exchange("oxygen");
    EXPECT_FLOAT_EQ(Oxygen().Concentration(1, 1, k), 3.0f);
    for (const std::string& name : SHF::CallNames()) EXPECT_NE(name, "UngetSedHydrodynamic2Dreal8");
    // A front end that refuses the bottom flux stops.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::SOIL_MODEL_;
    FailFront([&] { Exchange("oxygen"); }, "GetWaterFluxes", 0,
              "SedimentLowerBoundaryProcesses - ModuleSedimentProperties - ERR06");
    FailFront([&] { Exchange("oxygen"); }, "UngetSedHydrodynamic2Dreal8", 0,
              "SedimentLowerBoundaryProcesses - ModuleSedimentProperties - ERR14");
    EXPECT_EQ(Front().Readers, 0);
}

TEST_F(ModuleSedimentPropertiesBoundaries, FailedBorrowsAndGiveBacksStopWithTheirTexts) {
    const auto exchange = [&] { Exchange("oxygen"); };
    FailFront(exchange, "GetSedimentWaterVolume", 0, "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR05");
    FailFront(exchange, "UngetSedHydrodynamic3Dreal8", 0,
              "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR12");
    FailFront(exchange, "UngetSedHydrodynamic3Dreal8", 1,
              "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR13");
    Me().OpenLowerBoundary = true;
    FailFront(exchange, "GetSedimentWaterVolume", 1, "SedimentLowerBoundaryProcesses - ModuleSedimentProperties - ERR05");
    FailFront(exchange, "UngetSedHydrodynamic3Dreal8", 2,
              "SedimentLowerBoundaryProcesses - ModuleSedimentProperties - ERR12");
    FailFront(exchange, "UngetSedHydrodynamic3Dreal8", 3,
              "SedimentLowerBoundaryProcesses - ModuleSedimentProperties - ERR13");
    // Volumes lent empty, as with no sediment model.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::TIDRA2000_MODEL_;
    EXPECT_STOP(exchange(), "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR05");
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::SOIL_MODEL_;
    // Neighbours refusing their views.
    Me().ObjMap->Header.WriteLock = true;
    EXPECT_STOP(exchange(), "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR02");
    Me().ObjMap->Header.WriteLock = false;
    Me().ObjHorizontalGrid->Header.WriteLock = true;
    EXPECT_STOP(exchange(), "SedimentUpperBoundaryProcesses - ModuleSedimentProperties - ERR03");
    Me().ObjHorizontalGrid->Header.WriteLock = false;
    EXPECT_EQ(Front().Readers, 0);
    EXPECT_EQ(Me().ObjMap->Header.Readers, 0);
    EXPECT_FALSE(Me().Header.WriteLock);
}

// One layer: the cell exchanges through the top first, then through the bottom.
TEST_F(ModuleSedimentPropertiesBoundaries, OneLayerIsUpdatedThroughTheTopThenTheBottom) {
    EndInstance();
    WriteFile("domain.dat", DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 1\nLAYERTHICKNESS : 1\nTOTALTHICKNESS : 1\n"));
    Build();
    ASSERT_EQ(Top(), Bottom());
    Me().OpenLowerBoundary = true;
    SHF::Arrays().BottomFlux(1, 1) = -4.0e-6;
    Oxygen().Concentration(1, 1, 1) = 3.0f;
    Water(1, 1) = 1.0f;
    Exchange("oxygen");
    const double diffusive = (static_cast<double>(2.0e-6f) + static_cast<double>(1.0e-6f)) * 2.0;
    const float top = static_cast<float>(3.0 - diffusive * 600.0 * Area / 0.5);
    const float F = static_cast<float>(top * -4.0e-6 / Area);
    EXPECT_FLOAT_EQ(Oxygen().Concentration(1, 1, 1), static_cast<float>(top + F * 600.0f * Area / 0.8));
}

}  // namespace
}  // namespace tidra::test::sediment
