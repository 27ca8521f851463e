// Values the user does not touch: an editor opened on a data file whose reals
// have more digits than its fields show, with every dialog that shows them
// opened and confirmed, writes each value as it was; a field the user changes
// is written as typed.
#include "editors/DischargesEditor.h"
#include "editors/GeometryEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/HydrodynamicFileEditor.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "editors/ParticleEditor.h"

#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <vector>

using namespace platform;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

// The reals of every keyword line ("KEY : v1 v2 ..."), by keyword, in file order.
std::map<std::string, std::vector<float>> KeywordReals(const std::string& text) {
    // Lines with the same keyword are joined into one list, so the four LAYERTHICKNESS lines of
    // ManyDigitGeometry come back as 2 + 2 + 3 + 1 = 8 reals. Comparing them therefore checks the
    // order of the domains as well as the numbers.
    std::map<std::string, std::vector<float>> reals;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        // Block tags such as <begindomain> have no colon and are left out, so nothing here tells
        // which block a value came from.
        if (colon == std::string::npos) continue;
        std::istringstream values(line.substr(colon + 1));
        std::vector<float> read;
        std::string token;
        bool all = true;
        while (values >> token) {
            std::size_t used = 0;
            try {
                read.push_back(std::stof(token, &used));
            } catch (...) {
                used = 0;
            }
            // A token counts only if it was read to its end: 2x gives the number 2 with used at 1
            // of 2 characters. Where std::stof throws, used is 0, which fails too because a token
            // is never empty.
            all = all && used == token.size();
        }
        // One token that is no number drops the whole line, so NAME : Weir is not compared, nor is
        // a keyword without values.
        if (!all || read.empty()) continue;
        auto& kept = reals[tidra::Trim(line.substr(0, colon))];
        kept.insert(kept.end(), read.begin(), read.end());
    }
    return reals;
}

// One editor's round trip. Script must be called before Run, because it only queues what the user
// will do; Run opens the editor and returns once its dialogs are closed. The file name inside Run
// has to match File, which the test writes and reads.
struct RoundTrip {
    const char* Editor;
    const char* File;
    std::string Source;
    std::function<void(ScriptedUser&)> Script;  // opens the dialogs and confirms each
    std::function<void()> Run;
};

// Opens the domain dialog of each row, its advanced options and the new-layer
// prompt of its first layer, confirming each unchanged.
void ConfirmEveryDomain(ScriptedUser& user, int rows) {
    using namespace GeometryEditor;
    // The handler runs after this function has returned, so rows is captured by value, while user
    // is the caller's object and must outlive the dialog.
    user.OnDialog("Geometry Options", [&user, rows](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
        for (int row = 0; row < rows; ++row) {
            // One answer is queued for each row, just before the click that opens its dialog; an
            // answer too many would stay pending and fail TearDown.
            user.OnDialog("Domain Definition", [&user](HWND domain) {
                user.OnDialog("New Layer Thickness", [&user](HWND prompt) { user.Click(prompt, IDOK); });
                user.DoubleClickListRow(GetDlgItem(domain, IDC_LAYER_LIST), 0);
                user.OnDialog("Advanced Options", [&user](HWND advanced) { user.Click(advanced, IDOK); });
                user.Click(domain, IDC_ADVANCED);
                user.Click(domain, IDOK);
            });
            // Modify works on the selected row, so the row is clicked first and each pass opens
            // another domain.
            user.ClickListRow(list, row);
            user.Click(dialog, IDC_MODIFY_DOMAIN);
        }
        user.Click(dialog, IDOK);
    });
}

// From the bottom: a fixed domain, a Cartesian one, a Lagrangian one started
// as sigma and a sigma one at the surface, with values of six or seven digits.
const std::string ManyDigitGeometry =
    "MINIMUMDEPTH : 0.123456\n"
    "<begindomain>\nID : 1\nTYPE : FIXSPACING\nLAYERS : 2\nLAYERTHICKNESS : 0.123456 0.876544\n"
    "TOTALTHICKNESS : 4.56789\n<enddomain>\n"
    "<begindomain>\nID : 2\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 0.4321 0.5679\nDOMAINDEPTH : 123.4567\n"
    "MININITIALLAYERTHICKNESS : 1.234567\n<enddomain>\n"
    "<begindomain>\nID : 3\nTYPE : LAGRANGIAN\nLAYERS : 3\nLAYERTHICKNESS : 0.1111111 0.2222222 0.6666667\n"
    "DOMAINDEPTH : 12.34567\nTOLERANCEDEPTH : 0.0543219\nMINEVOLVELAYERTHICKNESS : 0.0123456\n"
    "GRIDMOVEMENTDUMP : 0.654321\nINITIALIZATION_METHOD : SIGMA\n<enddomain>\n"
    "<begindomain>\nID : 4\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
    "TOLERANCEDEPTH : 0.0987654\n<enddomain>\n";

HWND Page(HWND tabs) { return ModuleDialogTools::TabHeaderOf(tabs)->CurrentPage; }

// Shows each page of a tabbed dialog, then confirms it.
void ConfirmEveryPage(ScriptedUser& user, HWND dialog, int tabs, int pages) {
    for (int page = 0; page < pages; ++page) user.SelectTab(GetDlgItem(dialog, tabs), page);
    user.Click(dialog, IDOK);
}

class UntouchedValues : public TempDirTest {
protected:
    // An answer still pending means that a dialog the script expected never opened. Without this
    // check a test whose dialogs did not appear could pass, since the file would simply hold its
    // old values.
    void TearDown() override {
        EXPECT_TRUE(user.Pending().empty());
        TempDirTest::TearDown();
    }
    ScriptedUser user;
};

TEST_F(UntouchedValues, OpenedAndConfirmedEditorsWriteEveryValueAsItWas) {
    // Each row gives one data file, the script that walks its dialogs and the call that opens the
    // editor. If a confirm took 2.123456 back from a text with three decimals, it would write
    // 2.123 and the comparison below would fail.
    const RoundTrip cases[] = {
        {"geometry", "Geometry_1.dat", ManyDigitGeometry, [](ScriptedUser& u) { ConfirmEveryDomain(u, 4); },
         [] { GeometryEditor::GeometryDialog(EditorResources(), nullptr, "Geometry_1.dat"); }},
        {"model", "Model_1.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 2 0 0 0\nDT : 0.125\n",
         [](ScriptedUser& u) {
             u.OnDialog("Model Options", [&u](HWND d) { ConfirmEveryPage(u, d, ModelEditor::IDC_MODEL_TABS, 2); });
         },
         [] {
             std::string name = tidra::CutPad("Run_1", 256);
             int ok = 0;
             ModelEditor::ModelDialog(EditorResources(), nullptr, "Model_1.dat", name, ok, "Hydrodynamic_1.dat");
         }},
        {"hydrodynamic", "Hydrodynamic_1.dat", "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 2.123456\n",
         [](ScriptedUser& u) {
             u.OnDialog("Hydrodynamic Options", [&u](HWND d) {
                 ConfirmEveryPage(u, d, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS, 2);
             });
         },
         [] { HydrodynamicEditor::HydrodynamicDialog(EditorResources(), nullptr, "Hydrodynamic_1.dat", "Points.dat"); }},
        {"hydrodynamic file", "HydrodynamicFile_1.dat", "OUTPUT : 1\nOUT_FIELD : o.bin\nDT_HYDROFILE : 60.125\n",
         [](ScriptedUser& u) { u.OnDialog("Hydrodynamic File", [&u](HWND d) { u.Click(d, IDOK); }); },
         [] { HydrodynamicFileEditor::HydrodynamicFileDialog(EditorResources(), nullptr, "HydrodynamicFile_1.dat"); }},
        {"discharges", "Discharges_1.dat",
         "<begindischarge>\nNAME : Weir\nI_CELL : 4\nJ_CELL : 5\nDEPTHBYGRID : 1\nK_CELL : 1\n"
         "DEFAULT_FLOW_VALUE : 1.234567\nFLOW_OVER : 1\nWEIR_LENGTH : 2.345678\nWEIR_COEF : 0.4321987\n"
         "CREST_HEIGTH : -0.2512345\n<enddischarge>\n",
         [](ScriptedUser& u) {
             u.OnDialog("Discharge List", [&u](HWND d) {
                 u.OnDialog("Discharge Properties", [&u](HWND tabs) {
                     // The discharge in the source has no property, so the editor raises a message
                     // box about it; the answer is queued before the pages are walked and
                     // confirmed, because the box comes up during those steps.
                     u.AnswerMessageBox(IDOK, DischargesEditor::NoPropertiesText,
                                        DischargesEditor::NoPropertiesCaption);
                     ConfirmEveryPage(u, tabs, DischargesEditor::IDC_DISCHARGE_TABS, 2);
                 });
                 u.ClickListRow(GetDlgItem(d, DischargesEditor::IDC_DISCHARGE_LIST), 0);
                 u.Click(d, DischargesEditor::IDC_MODIFY_DISCHARGE);
                 u.Click(d, IDOK);
             });
         },
         [] { DischargesEditor::DischargesDialog(EditorResources(), nullptr, "Discharges_1.dat", "Points.dat"); }},
        {"particles", "Lagrangian_1.dat",
         "OUTPUT_CONC : 1\n<BeginOrigin>\nORIGIN_NAME : Outfall\nEMISSION_SPATIAL : Point\n"
         "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 3.141593\nFLOAT : 0\nMOVEMENT : NotRandom\n"
         "NBR_PARTIC : 2\nPOSITION_METERS : 1000.125 5000.375\nDEPTH_METERS : 2.123456\n<EndOrigin>\n",
         [](ScriptedUser& u) {
             u.OnDialog("Lagrangian Options", [&u](HWND d) {
                 u.OnDialog("Origin Properties", [&u](HWND tabs) {
                     ConfirmEveryPage(u, tabs, ParticleEditor::IDC_ORIGIN_TABS, 2);
                 });
                 u.ClickListRow(GetDlgItem(d, ParticleEditor::IDC_ORIGIN_LIST), 0);
                 u.Click(d, ParticleEditor::IDC_MODIFY_ORIGIN);
                 u.Click(d, IDOK);
             });
         },
         [] { ParticleEditor::LagrangianDialog(EditorResources(), nullptr, "Lagrangian_1.dat", "Points.dat"); }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.Editor);
        // The order matters: the file must be there before the editor reads it, and the script
        // must be queued before Run opens the first dialog.
        WriteFile(c.File, c.Source);
        c.Script(user);
        c.Run();
        const std::string written = ReadFile(c.File);
        const auto after = KeywordReals(written);
        // Only the keywords of the source are looked up, so an editor may write further keywords
        // without failing the test.
        for (const auto& [key, values] : KeywordReals(c.Source)) {
            const auto it = after.find(key);
            ASSERT_NE(it, after.end()) << key << "\n" << written;
            // The values are compared exactly, but as floats: 0.1230 and 0.123 are equal, while
            // 0.123456 cut to 0.123 is not. A value written twice under its keyword fails as well,
            // since the lists then differ in length.
            EXPECT_EQ(it->second, values) << key << "\n" << written;
        }
    }
}

// A changed field is written as typed, in full; the fields beside it keep
// their values.
TEST_F(UntouchedValues, GeometryFieldsTheUserChangesAreWrittenAsTyped) {
    using namespace GeometryEditor;
    WriteFile("Geometry_1.dat", ManyDigitGeometry);
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.Type(dialog, IDC_MINIMUM_DEPTH, "0.7654321");
        user.OnDialog("Domain Definition", [&](HWND domain) {
            HWND layers = GetDlgItem(domain, IDC_LAYER_LIST);
            // The new-layer prompt takes a thickness in full: the top layer (3)
            // gets 0.5555556, the bottom one 0.2222222, the middle one is kept.
            user.OnDialog("New Layer Thickness", [&](HWND prompt) {
                user.Type(prompt, IDC_NEW_LAYER, "0.5555556");
                user.Click(prompt, IDOK);
            });
            // This prompt is opened and closed before the second answer is queued, so each text
            // goes to the layer meant for it.
            user.DoubleClickListRow(layers, 0);
            user.OnDialog("New Layer Thickness", [&](HWND prompt) {
                user.Type(prompt, IDC_NEW_LAYER, "0.2222222");
                user.Click(prompt, IDOK);
            });
            // Rows run from the top layer down, so row 2 is the bottom one, whose value stands
            // first in the file.
            user.DoubleClickListRow(layers, 2);
            user.OnDialog("Advanced Options", [&](HWND advanced) {
                user.Type(advanced, IDC_GRID_MOVEMENT_DUMP, "0.7777777");
                user.Click(advanced, IDOK);
            });
            user.Click(domain, IDC_ADVANCED);
            user.Type(domain, IDC_DOMAIN_DEPTH, "23.45678");
            user.Click(domain, IDOK);
        });
        // The list starts at the surface while the file starts at the bottom, so row 1 is the
        // third of the four domains.
        user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 1);  // the Lagrangian domain
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        // The list, refilled, shows the water column in three decimals again; OK keeps what was typed.
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_MINIMUM_DEPTH)), "  0.765");
        user.Click(dialog, IDOK);
    });
    // The whole script runs inside this call, which is why the handlers may capture the test's
    // locals by reference.
    GeometryDialog(EditorResources(), nullptr, "Geometry_1.dat");
    const std::string written = ReadFile("Geometry_1.dat");
    const auto reals = KeywordReals(written);
    EXPECT_EQ(reals.at("MINIMUMDEPTH"), std::vector<float>{0.7654321f}) << written;
    // The values follow the file from the bottom domain up: two of domain 1, two of domain 2,
    // three of the Lagrangian one and one of the sigma one. The Lagrangian three were 0.1111111
    // 0.2222222 0.6666667; the first and last have changed, and the three still add up to 1.
    EXPECT_EQ(reals.at("LAYERTHICKNESS"), (std::vector<float>{0.123456f, 0.876544f, 0.4321f, 0.5679f, 0.2222222f,
                                                              0.2222222f, 0.5555556f, 1.0f}))
        << written;
    // Domain 1 has no DOMAINDEPTH, so the three values belong to domains 2, 3 and 4, and the typed
    // one is in the middle.
    EXPECT_EQ(reals.at("DOMAINDEPTH"), (std::vector<float>{123.4567f, 23.45678f, -99.0f})) << written;
    EXPECT_EQ(reals.at("GRIDMOVEMENTDUMP"), std::vector<float>{0.7777777f}) << written;
    // The Lagrangian value went through two confirmed dialogs unchanged; the sigma domain was not
    // opened in this test.
    EXPECT_EQ(reals.at("TOLERANCEDEPTH"), (std::vector<float>{0.0543219f, 0.0987654f})) << written;
}

}  // namespace
