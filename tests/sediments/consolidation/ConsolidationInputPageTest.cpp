// The consolidation's examples of the input page (docs/input-files.md), read
// by the module's constructor as a host starts it alone: the page's files in a
// data folder, the list in a folder beside it naming the fixture's grid (the
// grid of the page's bed). Each must be read without a stop, and what it gives
// must reach the instance.
#include "ConsolidationFakeBoxes.h"

#include "support/InputPage.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;
using namespace tidra::test;
using namespace tidra::test::consolidation;

const fs::path Page = fs::path(TIDRA_SOURCE_DIR) / "docs" / "input-files.md";

class ModuleConsolidationInputPage : public ConsolidationFixture {
protected:
    std::vector<PageBlock> Blocks;

    void SetUp() override {
        ConsolidationFixture::SetUp();
        Blocks = TaggedBlocks(ReadFile(Page));
        WriteFileBlocks(Blocks, Dir() / "data");
        fs::create_directories(Dir() / "res");
        fs::create_directories(Dir() / "exe");
        fs::current_path(Dir() / "exe");
        WriteFile("nomfich.dat",
                  "CON_DAT  : ..\\data\\Consolidation.dat\nCON_HDF  : ..\\res\\Consolidation.hdf\n"
                  "CON_FIN  : ..\\res\\FinalConsolidation.hdf\nROOT     : ..\\res\\\n"
                  "IN_BATIM : ..\\bathymetry.dat\nDOMAIN   : ..\\domain.dat\n");
    }
};

TEST_F(ModuleConsolidationInputPage, EveryExampleIsReadAndItsValuesReachTheBed) {
    int read = 0;
    for (const PageBlock& example : BlocksOfKind(Blocks, "consolidation"))
    for (const Form form : kForms) {
        SCOPED_TRACE(ExampleAt(example, Page) + FormName(form));
        // The example and the files it names, in the form given.
        const auto text = [&](const std::string& t) { return InForm(t, form); };
        for (const PageBlock& file : BlocksOfKind(Blocks, "file")) WriteFile("../data/" + file.Name, text(file.Text));
        WriteFile("../data/Consolidation.dat", text(example.Text));
        int stat = -1;
        ASSERT_NO_THROW(Start(Consolidation, &stat));
        ASSERT_EQ(stat, 0);
        ++read;
        const ConsolidationObject& me = Me();
        for (const auto& [keyword, field] : {std::pair{"SEDIMENT_DT", me.DT}, std::pair{"DECAYTIME", me.DecayTime},
                                             std::pair{"FI_STATIONARY", me.FiStationary},
                                             std::pair{"FLUF_PERCENTAGE", me.FlufPercentage}})
            if (const std::string given = KeywordValue(example.Text, keyword); !given.empty())
                EXPECT_EQ(field, std::stof(given)) << keyword;
        if (const std::string given = KeywordValue(example.Text, "TIME_SERIE"); !given.empty())
            EXPECT_EQ(me.TimeSerie, given == "1");
        EXPECT_EQ(me.OutputOn, !KeywordValue(example.Text, "OUTPUT_TIME").empty());

        // The porosity: its default in every water cell, or its profile file,
        // bottom layer first unless the example says otherwise, in every
        // column (a file gives the land cell its values too).
        const Size3D& w = me.WorkSize;
        const std::string given = KeywordValue(example.Text, "PO_DEFAULTVALUE");
        std::vector<float> layers(static_cast<std::size_t>(w.KUB), given.empty() ? 0.2f : std::stof(given));
        bool land = false;
        if (KeywordValue(example.Text, "PO_INITIALIZATION_METHOD") == "FILE") {
            land = true;
            ASSERT_NE(KeywordValue(example.Text, "PO_ONE_VERTICAL_PROFILE"), "");
            const PageBlock* file = NamedFile(Blocks, KeywordValue(example.Text, "PO_FILENAME"));
            ASSERT_NE(file, nullptr) << KeywordValue(example.Text, "PO_FILENAME");
            const std::vector<std::string> values = MarkedBlocks(file->Text, "<FieldBegin>", "<FieldEnd>");
            ASSERT_EQ(values.size(), 1u);
            layers = Numbers(values.front());
            ASSERT_EQ(layers.size(), static_cast<std::size_t>(w.KUB));
            if (KeywordValue(example.Text, "PO_UPWARDS_DOWNWARDS") == "2") std::reverse(layers.begin(), layers.end());
        }
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    EXPECT_EQ(me.Porosity.Field3D(i, j, k),
                              Land(i, j) && !land ? tidra::NullReal : layers[static_cast<std::size_t>(k - 1)])
                        << i << " " << j << " " << k;
        Kill(&stat);
        EXPECT_EQ(stat, 0);
        EXPECT_TRUE(fs::exists("../res/FinalConsolidation.hdf"));
    }
    EXPECT_GT(read, 0) << "no consolidation example in " << Page;
}

}  // namespace TIDRA_FILE_ID
