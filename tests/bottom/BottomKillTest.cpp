// The destruction of a bottom instance: holders, the release of what it
// holds with the texts of refused releases, the box instances, and the
// final-state file read back through the HDF4 library and hdp.
#include "BottomFixture.h"

#include "hdf/HDFOutputTestReader.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <numeric>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace BD = ModuleBoxDif;

class ModuleBottomKill : public BottomTest {
protected:
    // The holders of the modules the record shares.
    std::vector<int> SharedUsers() const {
        return {Map->Header.Users,
                Map->ObjTime->Header.Users,
                Map->ObjBathymetry->Header.Users,
                Map->ObjHorizontalGrid->Header.Users,
                Map->ObjHorizontalMap->Header.Users,
                Map->ObjGeometry->Header.Users};
    }
    int Kill(MB::BottomHandle& b) {
        int stat = -1;
        MB::KillBottom(b, &stat);
        return stat;
    }
};

// Three holders: the first two only give up their handles; the last closes
// the result file (the shear statistic that shares it keeps its own hold),
// writes the final-state file and ends the time series, the statistic, both
// box instances and its holds on the shared modules.
TEST_F(ModuleBottomKill, LastOfThreeHoldersDestroysAndReleasesEverything) {
    const std::vector<int> before = SharedUsers();
    Make();
    StartSeries();
    StartShearStatistic();
    ASSERT_EQ(Bottom->ObjHDF->Header.Users, 2);
    const int statistic = Bottom->ObjShearStatistic;
    AddProperty(*Bottom, "macroalgae", true, "BENTHIC");
    Bottom->BoxFluxesOutput = true;
    Bottom->ObjBoxDif = StartBox();
    Bottom->ObjBoxDifBenthic = StartBox();
    EXPECT_NE(SharedUsers(), before);

    MB::BottomHandle second = nullptr, third = nullptr;
    MB::AssociateAppBottom(Bottom, second);
    MB::AssociateAppBottom(Bottom, third);
    EXPECT_EQ(Bottom->Header.Users, 3);
    EXPECT_EQ(Kill(second), 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Kill(third), 0);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(Bottom->Header.Users, 1);
    EXPECT_FALSE(std::filesystem::exists("bottom.bof"));

    EXPECT_EQ(Kill(Bottom), 0);
    EXPECT_EQ(Bottom, nullptr);
    EXPECT_TRUE(std::filesystem::exists("bottom.bof"));
    EXPECT_EQ(SharedUsers(), before);
    EXPECT_TRUE(BD::fake::Live().empty());
    EXPECT_EQ(BD::fake::CallNames(), (std::vector<std::string>{"StartBoxDif", "StartBoxDif", "KillBoxDif",
                                                               "KillBoxDif"}));
    EXPECT_THROW(ModuleStatistic::LocateObjStatistic(statistic), StopError);
    // The statistic closed the result file after the record let it go.
    hdf4::File result("bottom.hdf");
}

// A view still lent stops the destruction at the write lock.
TEST_F(ModuleBottomKill, LentViewStopsTheDestruction) {
    Make();
    MB::View2D shear;
    int stat = -1;
    MB::GetBottomShearStress(Bottom, shear, &stat);
    ASSERT_EQ(stat, 0);
    Output().Clear();
    EXPECT_STOP(MB::KillBottom(Bottom), "Subroutine Write_Lock; module ModuleBottom. ERR01.");
    EXPECT_EQ(Output().Out(), "\n Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. \n");
    ASSERT_NE(Bottom, nullptr);
    EXPECT_EQ(Bottom->Header.Users, 1);
    EXPECT_FALSE(std::filesystem::exists("bottom.bof"));
    MB::UngetBottom2D(Bottom, shear, &stat);
    EXPECT_EQ(Kill(Bottom), 0);
}

// A held module that refuses its release (no user left) stops the
// destruction with the text of its row.
TEST_F(ModuleBottomKill, RefusedReleaseStopsWithItsRowsText) {
    struct Case {
        const char* Text;
        std::function<InstanceHeader&(MB::BottomObject&)> Held;
    };
    const std::vector<Case> cases{
        {"KillBottom; ModuleBottom. ERR00.", [](MB::BottomObject& b) -> auto& { return b.ObjTimeSerie->Header; }},
        {"KillBottom; ModuleBottom. ERR01.", [](MB::BottomObject& b) -> auto& { return b.ObjMap->Header; }},
        {"KillBottom; ModuleBottom. ERR02.", [](MB::BottomObject& b) -> auto& { return b.ObjHorizontalMap->Header; }},
        {"KillBottom; ModuleBottom. ERR03.", [](MB::BottomObject& b) -> auto& { return b.ObjBathymetry->Header; }},
        {"KillBottom; ModuleBottom. ERR04.",
         [](MB::BottomObject& b) -> auto& { return b.ObjHorizontalGrid->Header; }},
        {"KillBottom; ModuleBottom. ERR05.", [](MB::BottomObject& b) -> auto& { return b.ObjGeometry->Header; }},
        {"KillBottom; ModuleBottom. ERR06.", [](MB::BottomObject& b) -> auto& { return b.ObjTime->Header; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Make();
        // The series holds the clock too, and would refuse it first.
        if (std::string_view(c.Text) != "KillBottom; ModuleBottom. ERR06.") StartSeries();
        InstanceHeader& held = c.Held(*Bottom);
        const int users = held.Users;
        held.Users = 0;
        EXPECT_FATAL_REPORT(MB::KillBottom(Bottom), c.Text);
        held.Users = users;
        ReleaseLeftovers(Bottom);
    }
}

// The shear statistic that cannot be ended.
TEST_F(ModuleBottomKill, RefusedStatisticStops) {
    Make();
    Bottom->ShearStatistics = true;
    Bottom->ObjShearStatistic = 0;  // names no statistic
    EXPECT_FATAL_REPORT(MB::KillBottom(Bottom), "KillBottom; ModuleBottom. ERR010");
    EXPECT_EQ(Bottom->ObjMap, nullptr);  // the modules before it were released
}

TEST_F(ModuleBottomKill, RefusedBoxInstancesStop) {
    Make();
    Bottom->BoxFluxesOutput = true;
    Bottom->ObjBoxDif = StartBox();
    BD::fake::FailWith()["KillBoxDif"] = 12;
    EXPECT_STOP(MB::KillBottom(Bottom), "KillBottom - ModuleBottom - ERR24.");
    ReleaseLeftovers(Bottom);
    BD::fake::FailWith().clear();

    Make();
    AddProperty(*Bottom, "macroalgae", true, "BENTHIC");
    Bottom->BoxFluxesOutput = true;
    Bottom->ObjBoxDif = StartBox();
    Bottom->ObjBoxDifBenthic = StartBox();
    Bottom->ObjBoxDifBenthic->Header.Users = 0;  // refuses its kill
    EXPECT_STOP(MB::KillBottom(Bottom), "KillBottom - ModuleBottom - ERR24a.");
}

// With a benthic model but no box output of its rates there is no benthic
// box instance: only the instance of the properties is ended.
TEST_F(ModuleBottomKill, BenthicBoxInstanceEndedOnlyWhenThere) {
    Make();
    AddProperty(*Bottom, "macroalgae", true, "BENTHIC");
    Bottom->BoxFluxesOutput = true;
    Bottom->ObjBoxDif = StartBox();
    EXPECT_EQ(Kill(Bottom), 0);
    EXPECT_EQ(BD::fake::CallNames(), (std::vector<std::string>{"StartBoxDif", "KillBoxDif"}));
    EXPECT_TRUE(BD::fake::Live().empty());
}

// ---------------------------------------------------------------------------
// The final-state file.

class ModuleBottomFinalState : public ModuleBottomKill {
protected:
    // The system's own lone groups of the file, in order.
    static std::vector<hdf4::Group> Groups(const hdf4::File& file) {
        std::vector<hdf4::Group> own;
        for (const auto& g : file.LoneGroups())
            if (g.Class != "Dim0.0" && g.Class != "Var0.0" && g.Class != "CDF0.0" && g.Class != "UDim0.0")
                own.push_back(g);
        return own;
    }
    static std::vector<std::string> Names(const std::vector<hdf4::Group>& groups) {
        std::vector<std::string> names;
        for (const auto& g : groups) names.push_back(g.Name);
        return names;
    }
    // The field's values over WorkSize, I fastest.
    std::vector<float> Window(const Array2D<float>& field, const Size3D& w) const {
        std::vector<float> values;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) values.push_back(field(i, j));
        return values;
    }
};

// Each group is of class "Scalar" and holds one data set "Field" over
// WorkSize with its units and the range of its values; a property without a
// mass limit has no group.
TEST_F(ModuleBottomFinalState, ErosionFieldsThenTheLimitedMassesOverWorkSize) {
    Make();
    AddProperty(*Bottom, "cohesive sediment", true, "NO", 100.0f);
    AddProperty(*Bottom, "ammonia", false);
    AddProperty(*Bottom, "particulate organic nitrogen", true, "MINERALIZATION", 200.0f);
    const Size3D w = Bottom->WorkSize;
    ASSERT_EQ(w.IUB - w.ILB + 1, 4);
    ASSERT_EQ(w.JUB - w.JLB + 1, 5);
    struct Expected {
        const char* Name;
        const char* Units;
        std::vector<float> Values;
    };
    const std::vector<Expected> expected{
        {"M_Erosion", "kg/(m^2*s)", Window(Bottom->ErosionRate.Field, w)},
        {"Critical_Shear_Erosion", "N/m^2", Window(Bottom->CriticalShearErosion.Field, w)},
        {"Critical_Shear_Deposition", "N/m^2", Window(Bottom->CriticalShearDeposition.Field, w)},
        {"Mass_cohesive sediment", "kg/m2", Window(Bottom->FirstProperty->Mass.Field, w)},
        {"Mass_particulate organic nitrogen", "kg/m2", Window(Bottom->LastProperty->Mass.Field, w)},
    };
    ASSERT_EQ(Kill(Bottom), 0);

    hdf4::File file("bottom.bof");
    const std::vector<hdf4::Group> groups = Groups(file);
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t n = 0; n < groups.size(); ++n) {
        const Expected& e = expected[n];
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(groups[n].Name, e.Name);
        EXPECT_EQ(groups[n].Class, "Scalar");
        const std::vector<hdf4::DataSet> sets = file.DataSetsOf(groups[n]);
        ASSERT_EQ(sets.size(), 1u);
        const hdf4::DataSet& d = sets[0];
        EXPECT_EQ(d.Name, "Field");
        EXPECT_EQ(d.Dims, (std::vector<int>{5, 4}));
        EXPECT_EQ(d.Values, e.Values);
        EXPECT_EQ(d.Text("Units"), e.Units);
        EXPECT_EQ(d.Real("Minimum"), *std::min_element(e.Values.begin(), e.Values.end()));
        EXPECT_EQ(d.Real("Maximum"), *std::max_element(e.Values.begin(), e.Values.end()));
        const float mean = std::accumulate(e.Values.begin(), e.Values.end(), 0.0f) / 20.0f;
        EXPECT_NEAR(d.Real("Media"), mean, 1e-3f * mean);
    }

    // hdp reads the file and lists the same groups.
    const std::string listed = CommandOutput("hdp dumpvg bottom.bof 2>&1");
    std::size_t at = 0;
    for (const Expected& e : expected) {
        at = listed.find(std::string("name = ") + e.Name + "; class = Scalar;", at);
        EXPECT_NE(at, std::string::npos) << e.Name;
    }
}

// The wave fields only with the wave tension; never the porosity or the dry
// density, even with the fluff layer.
TEST_F(ModuleBottomFinalState, WaveFieldsOnlyWithWaveTension) {
    Make({.WaveTension = true, .FlufLayer = true});
    AddProperty(*Bottom, "cohesive sediment");
    const std::vector<float> height = Window(Bottom->WaveHeight.Field, Bottom->WorkSize);
    const std::vector<float> period = Window(Bottom->WavePeriod.Field, Bottom->WorkSize);
    ASSERT_EQ(Kill(Bottom), 0);
    hdf4::File file("bottom.bof");
    const std::vector<hdf4::Group> groups = Groups(file);
    EXPECT_EQ(Names(groups), (std::vector<std::string>{"M_Erosion", "Critical_Shear_Erosion",
                                                       "Critical_Shear_Deposition", "Wave_High", "Wave_Period",
                                                       "Mass_cohesive sediment"}));
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(file.DataSetsOf(groups[3])[0].Values, height);
    EXPECT_EQ(file.DataSetsOf(groups[4])[0].Values, period);
    EXPECT_EQ(file.DataSetsOf(groups[4])[0].Text("Units"), "meters");
}

// A long name keeps "Mass_" and its first 59 characters.
TEST_F(ModuleBottomFinalState, LongNameIsCutToTheGroupNameWidth) {
    Make();
    const std::string name = std::string(60, 'a') + "bcdefghij";  // 70 characters with the tail
    AddProperty(*Bottom, name + "k");
    ASSERT_EQ(Kill(Bottom), 0);
    hdf4::File file("bottom.bof");
    const std::vector<hdf4::Group> groups = Groups(file);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[3].Name, "Mass_" + (name + "k").substr(0, 59));
}

}  // namespace
