// The output step of an instance: the box integration, the instants of the
// HDF result file and the bottom time series.
#include "BottomConstructFixture.h"

#include "bottom/Bottom.h"
#include "foundation/Text.h"
#include "hdf/HDFOutputTestReader.h"
#include "transport/BoxDifFixtures.h"

#include <algorithm>
#include <sstream>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

std::string Block(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

const std::string kData = std::string(kRugosity) + "FLUFLAYER : 1\n" +
                          "BOXFLUXESFILE : boxes.dat\nBOXFLUXESHDFFILE : res/boxes.hdf\n"
                          "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 3\nLOCALIZATION_K : 2\n"
                          "<EndTimeSerie>\n" +
                          Block("NAME : cohesive sediment\nTIME_SERIE : 1\nBOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 3600\n"
                                "MA_DEFAULTVALUE : 2\n") +
                          Block("NAME : ammonia\nOUTPUT_TIME : 0 3600\n") + Block("NAME : salinity\n") +
                          Block("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n"
                                "OUTPUT_TIME : 0 3600\n") +
                          Block("NAME : temperature\nMASS_LIMITATION : 0\nOUTPUT_TIME : 0 3600\n");

class ModuleBottomOutputStep : public BottomConstructTest {
protected:
    void SetUp() override {
        BottomConstructTest::SetUp();
        WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4)}));
        // The water column of the geometry, which the box series need.
        int stat = -1;
        const Array2D<float> surface = Surface(*Map->ObjGeometry, 0.0f);
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, surface, false,
                                               Map->ObjTime->CurrentTime, &stat);
        ASSERT_EQ(stat, 0);
    }
    MB::BottomProperty& Property(int n) {
        MB::BottomProperty* p = Bottom->FirstProperty;
        while (--n > 0) p = p->Next;
        return *p;
    }
};

// One instant for the two properties due at the begin: the depths, the
// instant and the shear stress once, then the fluxes and masses in list
// order; a property without instants writes nothing.
TEST_F(ModuleBottomOutputStep, OneInstantForThePropertiesDue) {
    MB::BottomObject& b = Build(kData);
    const int without = Property(3).NextOutPut;
    int stat = -1;
    MB::BottomOutPut(Bottom, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Property(1).NextOutPut, 2);
    EXPECT_EQ(Property(2).NextOutPut, 2);
    EXPECT_EQ(Property(3).NextOutPut, without);
    EXPECT_EQ(b.LastOutputTime, b.ActualTime);
    // Not due again at the same time.
    MB::BottomOutPut(Bottom, &stat);
    EXPECT_EQ(Property(1).NextOutPut, 2);
    const double area = [&] {
        return b.BoxMass(3, 3) / 2.0;
    }();
    EXPECT_GT(area, 0.0);
    EXPECT_EQ(b.BoxMass(b.Size.ILB, b.Size.JLB), static_cast<double>(NullReal));  // outside WorkSize
    const std::string file = Trim(b.HDFFile);
    Kill(Bottom);

    hdf4::File hdf(file);
    std::vector<std::string> names;
    for (const auto& g : hdf.LoneGroups()) names.push_back(Trim(g.Name));
    const auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    for (const char* name : {"CotaCentro", "Instant", "ShearStress", "Fluxes_cohesive sediment",
                             "Mass_cohesive sediment", "Fluxes_ammonia", "Mass_ammonia"})
        EXPECT_LT(at(name), static_cast<long>(names.size())) << name;
    EXPECT_LT(at("Instant"), at("ShearStress"));
    EXPECT_LT(at("Mass_cohesive sediment"), at("Fluxes_ammonia"));
    EXPECT_EQ(at("Fluxes_salinity"), static_cast<long>(names.size()));
    // The mineralized mass of a mineralizing property; no mass data set for
    // a property without mass limitation.
    EXPECT_LT(at("Mass_particulate organic nitrogen"), at("Mnrl_particulate organic nitrogen"));
    EXPECT_LT(at("Mnrl_particulate organic nitrogen"), static_cast<long>(names.size()));
    EXPECT_LT(at("Fluxes_temperature"), static_cast<long>(names.size()));
    EXPECT_EQ(at("Mass_temperature"), static_cast<long>(names.size()));
    const auto instant = hdf.FindGroup("Instant");
    ASSERT_TRUE(instant.has_value());
    EXPECT_EQ(instant->Class, "Scalar");
    // The units of each kind of data set.
    for (const auto& [name, units] : std::vector<std::pair<std::string, std::string>>{
             {"CotaCentro", "meters"},
             {"ShearStress", "N/m^2"},
             {"Fluxes_cohesive sediment", "kg/m2s"},
             {"Mass_cohesive sediment", "kg/m^2"},
             {"Mnrl_particulate organic nitrogen", "kg/m2"}}) {
        const auto group = hdf.FindGroup(name);
        ASSERT_TRUE(group.has_value()) << name;
        const std::vector<hdf4::DataSet> sets = hdf.DataSetsOf(*group);
        ASSERT_EQ(sets.size(), 1u) << name;
        EXPECT_EQ(Trim(sets[0].Text("Units")), units) << name;
    }
    // The HDF tools read the file and list the groups in the same order.
    const std::string listing = CommandOutput("hdp dumpvg -h " + file + " 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    std::size_t from = 0;
    for (const char* name : {"CotaCentro", "Instant", "ShearStress", "Fluxes_cohesive sediment",
                             "Mass_cohesive sediment", "Fluxes_ammonia", "Mass_ammonia",
                             "Mnrl_particulate organic nitrogen", "Fluxes_temperature"}) {
        const std::size_t at = listing.find(std::string("name = ") + name, from);
        ASSERT_NE(at, std::string::npos) << name << "\n" << listing;
        from = at;
    }
}

// The data-set names carry the property's whole 128-character name, of
// which the file keeps the first 64 characters.
TEST_F(ModuleBottomOutputStep, NamesCutTo64Characters) {
    MB::BottomObject& b = Build(kData);
    const std::string name = "ammonia" + std::string(121, 'z');
    Property(2).ID.Name = name;
    int stat = -1;
    MB::BottomOutPut(Bottom, &stat);
    ASSERT_EQ(stat, 0);
    const std::string file = Trim(b.HDFFile);
    Kill(Bottom);
    hdf4::File hdf(file);
    std::vector<std::string> names;
    for (const auto& g : hdf.LoneGroups()) names.push_back(g.Name);
    for (const char* prefix : {"Fluxes_", "Mass_"}) {
        const std::string cut = (prefix + name).substr(0, 64);
        EXPECT_NE(std::find(names.begin(), names.end(), cut), names.end()) << cut;
    }
}

// One line of the ".srb" file: the shear stress, then the mass, erosion and
// deposited mass per cell area of the cohesive sediment; the properties
// without TIME_SERIE have no columns.
TEST_F(ModuleBottomOutputStep, TimeSerieLine) {
    MB::BottomObject& b = Build(kData);
    MB::BottomProperty& c = Property(1);
    b.ShearStress(3, 3) = 0.5f;
    c.ErosionFlux(3, 3) = 0.25f;
    c.DepositionFlux(3, 3) = 10.0f;
    int stat = -1;
    MB::BottomOutPut(Bottom, &stat);
    ASSERT_EQ(stat, 0);
    const double area = b.BoxMass(3, 3) / 2.0;  // the mass is 2 kg/m2
    Kill(Bottom);
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.path().extension() == ".srb") text = ReadFile(entry.path());
    const std::size_t at = text.find("<BeginTimeSerie>\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream line(text.substr(at + 17, text.find('\n', at + 17) - at - 17));
    double seconds = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::vector<double> values;
    line >> seconds >> year >> month >> day >> hour >> minute >> second;
    for (double v = 0; line >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_DOUBLE_EQ(values[0], 0.5);
    EXPECT_DOUBLE_EQ(values[1], 2.0);
    EXPECT_DOUBLE_EQ(values[2], 0.25);
    EXPECT_NEAR(values[3], 10.0 / area, 1e-9);
}

TEST_F(ModuleBottomOutputStep, AWriteLockedInstanceWritesNothing) {
    MB::BottomObject& b = Build(kData);
    b.Header.WriteLock = true;
    int stat = -1;
    MB::BottomOutPut(Bottom, &stat);
    EXPECT_EQ(stat, 8);
    b.Header.WriteLock = false;
    EXPECT_EQ(Property(1).NextOutPut, 1);
    EXPECT_EQ(b.BoxMass(3, 3), static_cast<double>(NullReal));
}

// Every instant written: no further output and no read past the last one.
TEST_F(ModuleBottomOutputStep, AllInstantsWritten) {
    Build(kData);
    Property(1).NextOutPut = Property(1).OutTime.UBound() + 1;
    int stat = -1;
    MB::BottomOutPut(Bottom, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Property(1).NextOutPut, Property(1).OutTime.UBound() + 1);
}

}  // namespace
