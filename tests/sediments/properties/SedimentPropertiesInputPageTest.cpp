// The sediment properties' examples of the input page (docs/input-files.md),
// read by the module's constructor as a host starts it: the page's files in
// a data folder, the list of the page's examples in a folder beside it, the
// page's consolidation example as the bed's water, on the fixture's clock.
// Each must be read without a stop, and what it gives must reach the
// instance.
#include "SedimentPropertiesInstanceFixture.h"

#include "support/InputPage.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tidra::test::sediment {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

const fs::path Page = fs::path(TIDRA_SOURCE_DIR) / "docs" / "input-files.md";

// The examples' list of the page.
const char* const kExamplesList =
    "SED_DAT   : ..\\data\\SedimentProperties.dat\n"
    "SED_HDF   : ..\\res\\SedimentProperties.hdf\n"
    "SED_FIN   : ..\\res\\FinalSedimentProperties.hdf\n"
    "CON_DAT   : ..\\data\\Consolidation.dat\n"
    "CON_HDF   : ..\\res\\Consolidation.hdf\n"
    "CON_FIN   : ..\\res\\FinalConsolidation.hdf\n"
    "ROOT      : ..\\res\\\n";

class ModuleSedimentPropertiesInputPage : public SedimentInstanceFixture {
protected:
    std::vector<PageBlock> Blocks;
    std::string Consolidation;

    void SetUp() override {
        SedimentInstanceFixture::SetUp();
        Blocks = TaggedBlocks(ReadFile(Page));
        const std::vector<PageBlock> consolidation = BlocksOfKind(Blocks, "consolidation");
        ASSERT_FALSE(consolidation.empty()) << "no consolidation example in " << Page;
        Consolidation = consolidation.front().Text;
        WriteFileBlocks(Blocks, Dir() / "data");
        fs::create_directories(Dir() / "res");
        fs::create_directories(Dir() / "exe");
        fs::current_path(Dir() / "exe");
        WriteFile("nomfich.dat", kExamplesList);
    }
    // The example and the files it names, in the form given.
    void Read(const std::string& example, Form form) {
        const auto text = [&](const std::string& t) { return InForm(t, form); };
        for (const PageBlock& file : BlocksOfKind(Blocks, "file")) WriteFile("../data/" + file.Name, text(file.Text));
        WriteFile("../data/Consolidation.dat", text(Consolidation));
        WriteFile("../data/SedimentProperties.dat", text(example));
        const std::vector<std::string> water = {"oxygen", "ammonia"};
        const std::vector<int> ids(water.size(), 7);
        SedimentPropertiesHandle holder = nullptr;
        int stat = -1;
        Construct_SedimentProperties(Instance, holder, Clock, Grid, water, ids, static_cast<int>(water.size()),
                                     FlufMass, &stat);
        EXPECT_EQ(stat, 0);
    }
};

TEST_F(ModuleSedimentPropertiesInputPage, EveryExampleIsReadAndItsValuesReachTheProperties) {
    int read = 0;
    for (const PageBlock& example : BlocksOfKind(Blocks, "sediments"))
    for (const Form form : kForms) {
        SCOPED_TRACE(ExampleAt(example, Page) + FormName(form));
        ASSERT_NO_THROW(Read(example.Text, form));
        ASSERT_NE(Instance, nullptr);
        ++read;
        // The bed's water is the consolidation, whose step the properties take.
        ASSERT_EQ(KeywordValue(example.Text, "HYDRO_MODEL"), "Consolidation");
        EXPECT_EQ(Me().SedimentDT, std::stof(KeywordValue(Consolidation, "SEDIMENT_DT")));
        if (const std::string sd = KeywordValue(example.Text, "SD_DEFAULTVALUE"); !sd.empty())
            EXPECT_EQ(Me().DryDensity.DefaultValue, std::stof(sd));

        const std::vector<std::string> properties =
            MarkedBlocks(example.Text, "<beginsedimentproperty>", "<endsedimentproperty>");
        EXPECT_EQ(Me().PropertiesNumber, static_cast<int>(properties.size()));
        const Size3D& w = Me().WorkSize;
        for (const std::string& block : properties) {
            const std::string name = KeywordValue(block, "NAME");
            SCOPED_TRACE(name);
            SedimentProperty* p = nullptr;
            int stat = -1;
            Search_Property(Instance, p, name, std::nullopt, &stat);
            ASSERT_EQ(stat, 0);
            const float value = std::stof(KeywordValue(block, "DEFAULTVALUE"));
            EXPECT_EQ(p->DefaultValue, value);
            EXPECT_EQ(TrimRight(p->ID.Units), KeywordValue(block, "UNITS"));
            // A profile from the file the block names, else its default, in
            // every water cell (the land cell (2, 3) holds none).
            std::vector<float> layers(static_cast<std::size_t>(w.KUB), value);
            if (KeywordValue(block, "INITIALIZATION_METHOD") == "FILE") {
                ASSERT_NE(KeywordValue(block, "ONE_VERTICAL_PROFILE"), "");
                const PageBlock* file = NamedFile(Blocks, KeywordValue(block, "FILENAME"));
                ASSERT_NE(file, nullptr) << KeywordValue(block, "FILENAME");
                const std::vector<std::string> values =
                    MarkedBlocks(file->Text, "<ConcentrationBegin>", "<ConcentrationEnd>");
                ASSERT_EQ(values.size(), 1u);
                layers = Numbers(values.front());
                ASSERT_EQ(layers.size(), static_cast<std::size_t>(w.KUB));
                if (KeywordValue(block, "UPWARDS_DOWNWARDS") == "2") std::reverse(layers.begin(), layers.end());
            }
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i)
                        EXPECT_EQ(p->Concentration(i, j, k),
                                  i == 2 && j == 3 ? NullReal : layers[static_cast<std::size_t>(k - 1)])
                            << i << " " << j << " " << k;
        }
        EndInstance();
    }
    EXPECT_GT(read, 0) << "no sediments example in " << Page;
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test::sediment
