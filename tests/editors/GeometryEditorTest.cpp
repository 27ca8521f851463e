// The geometry options editor: its domain list over a read file, the writer
// of the geometry data file and the copy for a new run.
#include "editors/GeometryEditor.h"

#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace GeometryEditor;
using namespace platform;
using namespace tidra::test;

// Checks the geometry editor at two levels: CopyGeometryDataFile is called directly on small data
// files, and GeometryDialog is run with a scripted user that fills in fields and answers message
// boxes. Results are read from the open controls through Text and Cell and from the data file once
// the call returns. Dialog scripts are queued before GeometryDialog is called, and the answer to a
// box before the click that raises it. Several tests start from ThreeDomains, whose written form
// is given by Written.
inline namespace TIDRA_FILE_ID {

// Builds a line as the writer lays it out, with the keyword brought to 24 characters before the
// colon. MININITIALLAYERTHICKNESS, the longest keyword used here, fills the field exactly; ID is
// followed by 22 blanks.
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }


// Gives the same handle on each call, because EditorResources keeps it in a function static and
// loads the resources only once.
HINSTANCE Module() { return EditorResources(); }

// The buffer starts zeroed, so a control with no text gives an empty string. Text beyond 255
// characters would be cut.
std::string Text(HWND dialog, int id) {
    char buffer[256] = {};
    GetWindowText(GetDlgItem(dialog, id), buffer, 256);
    return buffer;
}

// Row 0 is the domain at the surface. The pointer is set by the call and its text is copied into
// the returned string.
std::string Cell(HWND dialog, int row, int column) {
    char* text = nullptr;
    ModuleDialogTools::GetListViewItemText(GetDlgItem(dialog, IDC_DOMAIN_LIST), text, row, column);
    return text;
}

// Three domains from the bottom: a fixed-spacing one, a Lagrangian one
// initialised as Cartesian and a sigma one at the surface.
const std::string ThreeDomains =
    "Geometry\n"
    "MINIMUMDEPTH : 0.25\n"
    "<begindomain>\nID : 1\nTYPE : FIXSPACING\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nTOTALTHICKNESS : 4\n"
    "EQUIDISTANT : 1\n<enddomain>\n"
    "<begindomain>\nID : 2\nTYPE : LAGRANGIAN\nLAYERS : 3\nLAYERTHICKNESS : 0.1 0.2 0.7\nDOMAINDEPTH : 1234.5\n"
    "INITIALIZATION_METHOD : CARTESIAN\nMINEVOLVELAYERTHICKNESS : 0.5\nGRIDMOVEMENTDUMP : 0.25\n<enddomain>\n"
    "<begindomain>\nID : 3\nTYPE : SIGMA\nLAYERS : 4\nLAYERTHICKNESS : 0.25 0.25 0.25 0.25\nDOMAINDEPTH : 10\nTOLERANCEDEPTH : 0.05\n<enddomain>\n";

// The file as written from ThreeDomains after the list renumbered it.
std::string Written(const std::string& ids) {
    // Takes one digit per domain, from the bottom up: "123" gives the IDs 1, 2 and 3. The result
    // differs from the input on purpose: the title line and EQUIDISTANT are gone, numbers have
    // fixed decimals, and the top domain's depth of 10 has become -99 with a note above it. Tests
    // compare the whole file with this text, so blanks and blank lines count.
    return std::string(" Geometry Data File\n In this line will go the version number soon\n\n") +
           Key("MINIMUMDEPTH", "0.2500") + "\n\n" +
           "<begindomain>\n" + Key("ID", ids.substr(0, 1)) + "\n" + Key("TYPE", "FIXSPACING") + "\n" +
           Key("LAYERS", "2") + "\n" + Key("LAYERTHICKNESS", " 0.500 0.500") + "\n" + Key("TOTALTHICKNESS", "4.0000") +
           "\n<enddomain>\n\n" +
           "<begindomain>\n" + Key("ID", ids.substr(1, 1)) + "\n" + Key("TYPE", "LAGRANGIAN") + "\n" +
           Key("LAYERS", "3") + "\n" + Key("LAYERTHICKNESS", " 0.100 0.200 0.700") + "\n" +
           Key("DOMAINDEPTH", "1234.5000") + "\n" + Key("MINEVOLVELAYERTHICKNESS", "0.5000") + "\n" +
           Key("GRIDMOVEMENTDUMP", "0.2500") + "\n" + Key("INITIALIZATION_METHOD", "CARTESIAN") +
           "\n<enddomain>\n\n" +
           "<begindomain>\n" + Key("ID", ids.substr(2, 1)) + "\n" + Key("TYPE", "SIGMA") + "\n" +
           Key("LAYERS", "4") + "\n" + Key("LAYERTHICKNESS", " 0.250 0.250 0.250 0.250") + "\n" +
           " A Domain Depth of -99 equals the suface\n" + Key("DOMAINDEPTH", "-99.00") + "\n" +
           Key("TOLERANCEDEPTH", "0.0500") + "\n<enddomain>\n\n";
}

// Tests of this fixture work on files alone and open no dialog.
class GeometryEditorFile : public TempDirTest {};

TEST_F(GeometryEditorFile, CopyWritesTheKeptKeywordsInTheirFormats) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    // The source name carries 100 trailing blanks, as a name from a fixed-length field would; they
    // must not keep the file from being found.
    CopyGeometryDataFile("Geometry_1.dat" + std::string(100, ' '), "Geometry_2.dat");
    EXPECT_EQ(ReadFile("Geometry_2.dat"), Written("123"));
    // The written file reads back to what was written.
    CopyGeometryDataFile("Geometry_2.dat", "Geometry_3.dat");
    // Copying the copy gives the same text again, which shows that the reader accepts the header
    // and note lines the writer adds and that nothing is rounded a second time.
    EXPECT_EQ(ReadFile("Geometry_3.dat"), Written("123"));
}

TEST_F(GeometryEditorFile, UnknownCodesAndWideValues) {
    WriteFile("Geometry_1.dat",
              "MINIMUMDEPTH : 1000\n"
              "<begindomain>\nID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 1\nLAYERTHICKNESS : 1\nTOTALTHICKNESS : 2\n"
              "<enddomain>\n"
              "<begindomain>\nID : 2\nTYPE : HARMONIC\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : 5\nMININITIALLAYERTHICKNESS : 0.5\n"
              "<enddomain>\n");
    CopyGeometryDataFile("Geometry_1.dat", "Out.dat");
    const std::string out = ReadFile("Out.dat");
    // Four digits before the point have to come out whole, with the usual four decimals after it.
    EXPECT_NE(out.find(Key("MINIMUMDEPTH", "1000.0000") + "\n"), std::string::npos);
    EXPECT_NE(out.find(Key("TYPE", "FIXSEDIMENT") + "\n"), std::string::npos);
    EXPECT_NE(out.find(Key("TOTALTHICKNESS", "2.0000") + "\n"), std::string::npos);
    EXPECT_NE(out.find(Key("TYPE", "HARMONIC") + "\n"), std::string::npos);
    EXPECT_NE(out.find(Key("MININITIALLAYERTHICKNESS", "0.5000") + "\n"), std::string::npos);
    // Only the surface domain gets an interface depth, and that is -99.
    EXPECT_EQ(out.find("DOMAINDEPTH"), out.rfind("DOMAINDEPTH"));
    EXPECT_EQ(DomainTypeText(ModuleGeometry::HARMONIC), "Harmonic");
    EXPECT_EQ(DomainTypeText(ModuleGeometry::FIXSEDIMENT), "Fix Sediment");
}

// Equal relative thicknesses of 49 layers, which three decimals would take
// 0.02 away from their sum of 1, are written so that they read back as they
// were; the domain reader takes the copy to the same thicknesses.
TEST_F(GeometryEditorFile, ThicknessesTheVectorTextsWouldAlterAreWrittenWhole) {
    // The file gives only the number of layers and EQUIDISTANT, so the thicknesses come from the
    // reader. One layer is 1/49, about 0.0204; with three decimals it would be written as 0.020,
    // and 49 of those make 0.98.
    WriteFile("Geometry_1.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 49\nEQUIDISTANT : 1\nDOMAINDEPTH : -99\n"
                                "<enddomain>\n");
    CopyGeometryDataFile("Geometry_1.dat", "Geometry_2.dat");
    ModuleGeometry::GeometryInstance g;
    g.DomainFile = "Geometry_2.dat";
    std::string message(128, ' ');
    // Uses the model's own domain reader instead of comparing text, since what matters is the
    // values it gets back. A nonzero result is a failure and message then says why.
    ASSERT_EQ(ModuleGeometry::GetDomainsFromFile(g, message), 0) << message;
    ASSERT_NE(g.FirstDomain, nullptr);
    float sum = 0.0f;
    for (int k = 1; k <= 49; ++k) {
        // The comparison is exact on purpose: the written digits must lead back to the very same
        // float. Layers are counted from 1.
        EXPECT_EQ(g.FirstDomain->LayerThickness(k), 1.0f / 49.0f);
        sum += g.FirstDomain->LayerThickness(k);
    }
    // The sum gets a tolerance because adding 49 floats gathers rounding errors even when the
    // single values are exact.
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    ModuleGeometry::DomainRecord* d = g.FirstDomain;
    // Takes the domain out of the instance again, through a separate pointer instead of the list
    // head itself.
    ModuleGeometry::RemoveDomain(g, d);
}

// Tests of this fixture run the editor's dialogs with a scripted user of their own.
class GeometryEditorList : public TempDirTest {};

TEST_F(GeometryEditorList, NewFileRefusesOkWithoutDomains) {
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        // With no file to read, the field shows the default, with three decimals and blanks in
        // front up to seven characters.
        EXPECT_EQ(Text(dialog, IDC_MINIMUM_DEPTH), "  0.100");
        user.AnswerMessageBox(IDOK, "Number of Domains", "You must specify at least one Domain");
        user.Click(dialog, IDOK);
        // Reached only because the refused OK left the dialog open; neither button may create the
        // file.
        user.Click(dialog, IDCANCEL);
    });
    GeometryDialog(Module(), nullptr, "New.dat");
    EXPECT_FALSE(platform::FileExists("New.dat"));
}

TEST_F(GeometryEditorList, ListsRenumbersClearsAndWrites) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        // Rows run from the surface down. The fourth column is the lower limit of a domain and
        // equals the upper limit, in the fifth, of the row beneath: 1234.50 for the sigma domain
        // and Variable for the Lagrangian one. The top row shows Surface although its file entry
        // says 10.
        const std::vector<std::vector<std::string>> rows = {{"Sigma", "  3", "  4", "1234.50", "Surface"},
                                                            {"Lagrangian", "  2", "  3", "Variable", "1234.50"},
                                                            {"Fix Spacing", "  1", "  2", "Bottom", "Variable"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(dialog, r, c), rows[r][c]) << r << "," << c;
        EXPECT_EQ(Text(dialog, IDC_MINIMUM_DEPTH), "  0.250");
        user.Click(dialog, IDOK);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    // The first OK brings the hand-written input into the writer's format; the second run then
    // starts from that format and must not change it.
    EXPECT_EQ(ReadFile("Geometry_1.dat"), Written("123"));
    // Load then OK reproduces the file.
    user.OnDialog("Geometry Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    EXPECT_EQ(ReadFile("Geometry_1.dat"), Written("123"));

    // Clear with two rows selected removes only the first of them.
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
        user.ClickListRow(list, 0);
        // The last argument adds the row to the selection instead of replacing it, so rows 0 and 2
        // are selected together.
        user.ClickListRow(list, 2, true);
        user.Click(dialog, IDC_CLEAR_DOMAIN);
        ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);
        // The sigma domain is gone and the Lagrangian one has moved up to row 0, where its upper
        // limit changes from 1234.50 to Surface.
        EXPECT_EQ(Cell(dialog, 0, 0), "Lagrangian");
        EXPECT_EQ(Cell(dialog, 0, 4), "Surface");
        user.Click(dialog, IDC_CLEAR_ALL_DOMAINS);
        EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
        user.Click(dialog, IDCANCEL);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    EXPECT_EQ(ReadFile("Geometry_1.dat"), Written("123"));  // Cancel writes nothing
}

TEST_F(GeometryEditorList, ReaderFailureIsShownAndTheEditorOpens) {
    // The domain has no LAYERS line and no thicknesses, so the reader cannot complete it.
    WriteFile("Bad.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nDOMAINDEPTH : 5\n<enddomain>\n");
    ScriptedUser user;
    // Only the caption of the box is given; nullopt leaves the reader's own wording out of the
    // check.
    user.AnswerMessageBox(IDOK, std::nullopt, std::string(ReadFailureCaption));
    user.OnDialog("Geometry Options", [&](HWND dialog) { user.Click(dialog, IDCANCEL); });
    GeometryDialog(Module(), nullptr, "Bad.dat");
    EXPECT_TRUE(user.Pending().empty());

    // A name the object cannot hold is refused before anything opens.
    const std::string longName = std::string(125, 'g') + ".dat";
    // The name has 125 + 4 = 129 characters. No dialog script is queued, since only the box may
    // appear.
    user.AnswerMessageBox(IDOK, LongPathText + longName, std::string("Error"));
    GeometryDialog(Module(), nullptr, longName);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(GeometryEditorList, AddedSigmaDomainGetsEqualLayersAndTheSurfaceNote) {
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.Click(dialog, IDC_ADD_DOMAIN);
        user.Click(dialog, IDOK);
    });
    // Runs during the click on Add above, so the new domain is finished before the list dialog
    // gets its OK.
    user.OnDialog("Domain Definition", [&](HWND domain) {
        EXPECT_EQ(IsDlgButtonChecked(domain, IDC_SIGMA), static_cast<UINT>(BST_CHECKED));
        // Values not set show empty fields; Total Thickness shows the layers' sum.
        EXPECT_EQ(Text(domain, IDC_DOMAIN_DEPTH), "");
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "");
        user.Type(domain, IDC_LAYERS, "4");
        // Typing a layer count fills the list with equal shares: 4 layers give 0.25 each and a sum
        // of 1.0000.
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "1.0000");
        user.Type(domain, IDC_LAYERS, "3");
        // The sum is taken over the shares as shown, with four decimals: 3 times 0.3333 is 0.9999.
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "0.9999");
        user.Type(domain, IDC_LAYERS, "4");
        HWND layers = GetDlgItem(domain, IDC_LAYER_LIST);
        ASSERT_EQ(SendMessage(layers, LVM_GETITEMCOUNT, 0, 0), 4);
        for (int row = 0; row < 4; ++row) {
            char* text = nullptr;
            ModuleDialogTools::GetListViewItemText(layers, text, row, 0);
            EXPECT_STREQ(text, "0.2500");
            ModuleDialogTools::GetListViewItemText(layers, text, row, 1);
            // The second column numbers the layers from the bottom, so row 0 holds layer 4, the
            // top one.
            EXPECT_EQ(std::string(text), std::to_string(4 - row));
        }
        // A sum off by more than 0.001 is refused; the new-layer prompt sets a row.
        ModuleDialogTools::SetListViewItemText(layers, "0.2480", 0, 0);
        // The rows now add up to 0.248 + 3 times 0.25 = 0.998, which is 0.002 short and so outside
        // the tolerance.
        user.AnswerMessageBox(IDOK, "The sum of the relativ layer \n thickness must be 1", "Layers Thickness");
        user.Click(domain, IDOK);
        user.OnDialog("New Layer Thickness", [&](HWND prompt) {
            // The prompt opens with the row's current value. Only its first five characters are
            // compared, which leaves the number of decimals open.
            EXPECT_EQ(Text(prompt, IDC_NEW_LAYER).substr(0, 5), "0.248");
            SetDlgItemText(prompt, IDC_NEW_LAYER, "0.3");
            user.Click(prompt, IDOK);
        });
        user.DoubleClickListRow(layers, 0);
        // The total is updated as soon as the prompt closes: 0.3 + 3 times 0.25 = 1.05. The prompt
        // accepts this value, because the sum is checked only by OK in the domain dialog.
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "1.0500");
        user.OnDialog("New Layer Thickness", [&](HWND prompt) {
            SetDlgItemText(prompt, IDC_NEW_LAYER, "0.25");
            user.Click(prompt, IDOK);
        });
        user.DoubleClickListRow(layers, 0);
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "1.0000");
        user.Click(domain, IDOK);  // the depth left empty: not set, as the surface domain's
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    const std::string out = ReadFile("Geometry_1.dat");
    // Matches the lines in sequence, so the note has to stand directly above the depth it
    // explains.
    EXPECT_NE(out.find(Key("LAYERTHICKNESS", " 0.250 0.250 0.250 0.250") + "\n" +
                       " A Domain Depth of -99 equals the suface\n" + Key("DOMAINDEPTH", "-99.00") + "\n" +
                       Key("TOLERANCEDEPTH", "0.0500") + "\n"),
              std::string::npos)
        << out;
}

TEST_F(GeometryEditorList, ModifyKeepsLayerOrderAndChangesType) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
        user.ClickListRow(list, 1);  // the Lagrangian domain
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        user.ClickListRow(list, 0);  // the surface domain
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        user.Click(dialog, IDOK);
    });
    // The domain scripts follow the order of the clicks above: first the Lagrangian domain with
    // its advanced options, then the surface one.
    user.OnDialog("Domain Definition", [&](HWND domain) {
        EXPECT_EQ(IsDlgButtonChecked(domain, IDC_LAGRANGIAN), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "1.0000");
        HWND layers = GetDlgItem(domain, IDC_LAYER_LIST);
        // The file lists the layers from the bottom, 0.1 0.2 0.7, and the dialog shows them from
        // the top. OK has to turn them round again, which the check on the written file confirms.
        const char* shown[3] = {"0.7000", "0.2000", "0.1000"};
        for (int row = 0; row < 3; ++row) {
            char* text = nullptr;
            ModuleDialogTools::GetListViewItemText(layers, text, row, 0);
            EXPECT_STREQ(text, shown[row]);
        }
        user.Click(domain, IDC_ADVANCED);
        user.Click(domain, IDOK);
    });
    user.OnDialog("Advanced Options", [&](HWND advanced) {
        EXPECT_EQ(IsDlgButtonChecked(advanced, IDC_INIT_CARTESIAN), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(advanced, IDC_INIT_SIGMA), static_cast<UINT>(BST_UNCHECKED));
        user.Click(advanced, IDOK);
    });
    user.OnDialog("Domain Definition", [&](HWND domain) {
        // The domain dialog shows the depth read from the file, although the domain list shows
        // Surface for it.
        EXPECT_EQ(Text(domain, IDC_DOMAIN_DEPTH), "10.00");
        user.Click(domain, IDC_FIXED);
        EXPECT_EQ(Text(domain, IDC_TOTAL_THICKNESS), "");  // a total thickness not set
        SetDlgItemText(domain, IDC_TOTAL_THICKNESS, "3");
        user.Click(domain, IDOK);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    const std::string out = ReadFile("Geometry_1.dat");
    // The Lagrangian domain comes back unchanged; the surface one is now fixed.
    EXPECT_NE(out.find(Key("LAYERTHICKNESS", " 0.100 0.200 0.700") + "\n" + Key("DOMAINDEPTH", "1234.5000")),
              std::string::npos)
        << out;
    // The layer count directly after the new type shows that the four layers survived the change
    // from sigma to fixed spacing.
    EXPECT_NE(out.find(Key("TYPE", "FIXSPACING") + "\n" + Key("LAYERS", "4")), std::string::npos) << out;
    EXPECT_NE(out.find(Key("TOTALTHICKNESS", "3.0000")), std::string::npos) << out;
    // Only the sigma domain had a tolerance depth, so the keyword must vanish from the file with
    // that type.
    EXPECT_EQ(out.find("TOLERANCEDEPTH"), std::string::npos) << out;
}

// Cancel in the domain dialog gives the domain back as it was, also after a
// type change and an OK that a check refused.
TEST_F(GeometryEditorList, CancelAfterARefusedOkKeepsTheDomain) {
    // Runs the editor on a fresh copy of the file and returns what OK in the list dialog writes.
    // Without the edit this is the reference, so the comparison shows just what the cancelled
    // domain dialog left behind.
    auto run = [&](bool edit) {
        WriteFile("Geometry_1.dat", ThreeDomains);
        ScriptedUser user;
        user.OnDialog("Geometry Options", [&](HWND dialog) {
            if (edit) {
                user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 1);
                user.Click(dialog, IDC_MODIFY_DOMAIN);
            }
            user.Click(dialog, IDOK);
        });
        // The script is queued only when the domain dialog will open; otherwise it would stay
        // pending.
        if (edit) {
            user.OnDialog("Domain Definition", [&](HWND domain) {
                user.Click(domain, IDC_FIXED);
                // Lowers the top layer from 0.7 to 0.5, so the layers add up to 0.8 and OK is
                // refused after the type has already been switched to fixed.
                ModuleDialogTools::SetListViewItemText(GetDlgItem(domain, IDC_LAYER_LIST), "0.5", 0, 0);
                user.AnswerMessageBox(IDOK, "The sum of the relativ layer \n thickness must be 1", "Layers Thickness");
                user.Click(domain, IDOK);
                user.Click(domain, IDCANCEL);
            });
        }
        GeometryDialog(Module(), nullptr, "Geometry_1.dat");
        return ReadFile("Geometry_1.dat");
    };
    const std::string untouched = run(false);
    EXPECT_EQ(run(true), untouched);
}

// OK in the domain dialog refuses no layers and an interface depth that does
// not read, each with its box, and the dialog stays open.
TEST_F(GeometryEditorList, DomainOkRefusesNoLayersAndAnUnreadableDepth) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 0);
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        user.Click(dialog, IDCANCEL);
    });
    user.OnDialog("Domain Definition", [&](HWND domain) {
        user.Type(domain, IDC_LAYERS, "0");
        user.AnswerMessageBox(IDOK, "The number of layers must at least be 1", "Number of Layers");
        user.Click(domain, IDOK);
        // A valid layer count is typed first, so that the next OK gets past that check and reaches
        // the depth.
        user.Type(domain, IDC_LAYERS, "2");
        SetDlgItemText(domain, IDC_DOMAIN_DEPTH, "deep");
        user.AnswerMessageBox(IDOK, "Depth of the interface: \"deep\" is not a number. It takes a number with a decimal point, such as 12.5 or 1.5E3.",
                              "Depth of the interface");
        user.Click(domain, IDOK);
        user.Click(domain, IDCANCEL);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    // Compared with the input as given, not with Written, because cancelling the list dialog
    // leaves the file in its original format.
    EXPECT_EQ(ReadFile("Geometry_1.dat"), ThreeDomains);  // the editor was cancelled
}

}  // namespace

inline namespace TIDRA_FILE_ID {

// OK refuses a total thickness of a fixed domain and a minimum water column
// that do not read, or a negative water column, each with its box; the
// dialogs stay open.
TEST_F(GeometryEditorList, OkRefusesAnUnreadableThicknessAndWaterColumn) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        // Row 2 is the fixed-spacing domain at the bottom, the one type here with a total
        // thickness of its own. Its script runs to the end within the Modify click, before the
        // water column is touched.
        user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 2);
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        SetDlgItemText(dialog, IDC_MINIMUM_DEPTH, "shallow");
        user.AnswerMessageBox(IDOK, "Min. Water Column: \"shallow\" is not a number. It takes a number with a decimal point, such as 12.5 or 1.5E3.",
                              "Minimum Water Column");
        user.Click(dialog, IDOK);
        // One that reads but is no depth: the model would compute no cell as it should.
        SetDlgItemText(dialog, IDC_MINIMUM_DEPTH, "-5");
        user.AnswerMessageBox(IDOK, MinimumDepthText, "Minimum Water Column");
        user.Click(dialog, IDOK);
        user.Click(dialog, IDCANCEL);
    });
    user.OnDialog("Domain Definition", [&](HWND domain) {
        SetDlgItemText(domain, IDC_TOTAL_THICKNESS, "thick");
        user.AnswerMessageBox(IDOK, "Total Thickness: \"thick\" is not a number. It takes a number with a decimal point, such as 12.5 or 1.5E3.",
                              "Total Thickness");
        user.Click(domain, IDOK);
        // A thickness that reads but leaves the fixed layers no water.
        for (const char* none : {"0", "-2"}) {
            SetDlgItemText(domain, IDC_TOTAL_THICKNESS, none);
            user.AnswerMessageBox(IDOK, TotalThicknessRefusedText, "Total Thickness");
            user.Click(domain, IDOK);
        }
        // After three refused attempts the domain is given back unchanged, and the list dialog is
        // cancelled too, so the file must keep its text.
        user.Click(domain, IDCANCEL);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    EXPECT_EQ(ReadFile("Geometry_1.dat"), ThreeDomains);
    EXPECT_TRUE(user.Pending().empty());
}

// Three layers of 0.3333 sum close enough to one and are accepted.
TEST_F(GeometryEditorList, ThreeThirdsAreAccepted) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 0);
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Domain Definition", [&](HWND domain) {
        user.Type(domain, IDC_LAYERS, "3");
        HWND list = GetDlgItem(domain, IDC_LAYER_LIST);
        // The sum is 0.9999, only 0.0001 short of one and within the tolerance of 0.001.
        for (int row = 0; row < 3; ++row) ModuleDialogTools::SetListViewItemText(list, "0.3333", row, 0);
        user.Click(domain, IDOK);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    const std::string out = ReadFile("Geometry_1.dat");
    // Three decimals would turn 0.3333 into 0.333, so these values are written with all their
    // digits and without the leading blank of the fixed format, as in " 0.250".
    EXPECT_NE(out.find(Key("TYPE", "SIGMA") + "\n" + Key("LAYERS", "3") + "\n" +
                       Key("LAYERTHICKNESS", "0.3333 0.3333 0.3333")),  // kept as typed
              std::string::npos)
        << out;
}

// A data file that cannot be written gives the box and leaves nothing behind.
TEST_F(GeometryEditorList, UnwritableFileGivesTheBox) {
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.Click(dialog, IDC_ADD_DOMAIN);
        user.Click(dialog, IDOK);
    });
    // Sets up one layer of thickness 1 and a readable depth, so that the domain is accepted and
    // only the writing can fail.
    user.OnDialog("Domain Definition", [&](HWND domain) {
        user.Click(domain, IDC_SIGMA);
        user.Type(domain, IDC_LAYERS, "1");
        ModuleDialogTools::SetListViewItemText(GetDlgItem(domain, IDC_LAYER_LIST), "1", 0, 0);
        SetDlgItemText(domain, IDC_DOMAIN_DEPTH, "10");
        user.Click(domain, IDOK);
    });
    // The box comes from OK in the list dialog, after the domain dialog has closed, and so is
    // queued after both scripts.
    user.AnswerMessageBox(IDOK, "Cant write file missing/Geometry_1.dat", "Error");
    GeometryDialog(Module(), nullptr, "missing/Geometry_1.dat");
    // The writer must not create the folder that the name asks for.
    EXPECT_FALSE(std::filesystem::exists("missing"));
    EXPECT_TRUE(user.Pending().empty());
}

}  // namespace

inline namespace TIDRA_FILE_ID {

// The domain list's dialog registers its controls with their tooltip texts.
TEST_F(GeometryEditorList, ListDialogShowsTheTooltips) {
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        // The tooltip window is reached through the editor's current state, so the check has to
        // run while the dialog is open.
        auto* tips = ControlStateOf<ToolTipState>(CurrentGeometryState()->ToolTips.ToolTipWindow);
        ASSERT_NE(tips, nullptr);
        std::map<int, std::string> texts;
        // A tool is identified by the window handle of its control; turning that into the
        // control's id lets the texts be looked up by the dialog's constants. A control without a
        // tool gives an empty text and fails the comparison.
        for (const Tool& t : tips->Tools) texts[GetDlgCtrlID(reinterpret_cast<HWND>(t.Id))] = ToolText(t);
        EXPECT_EQ(texts[IDC_DOMAIN_LIST], "This Window shows a list of the currently defined Domains.");
        EXPECT_EQ(texts[IDC_ADD_DOMAIN], "Adds a new Domain.");
        EXPECT_EQ(texts[IDC_CLEAR_ALL_DOMAINS], "Deletes all Domains.");
        user.Click(dialog, IDCANCEL);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
}

// A layer of no thickness holds nothing: OK refuses a layer row that is not
// above 0, and the new-layer prompt refuses such a thickness, each with its
// box; both dialogs stay open and take a thickness above 0 after it.
TEST_F(GeometryEditorList, LayerThicknessesNotAboveZeroAreRefused) {
    WriteFile("Geometry_1.dat", ThreeDomains);
    ScriptedUser user;
    user.OnDialog("Geometry Options", [&](HWND dialog) {
        user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), 0);  // the sigma domain at the surface
        user.Click(dialog, IDC_MODIFY_DOMAIN);
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Domain Definition", [&](HWND domain) {
        HWND layers = GetDlgItem(domain, IDC_LAYER_LIST);
        // Rows that still sum to one.
        for (const auto& [top, next] : {std::pair{"0", "0.5"}, std::pair{"-0.25", "0.75"}}) {
            ModuleDialogTools::SetListViewItemText(layers, top, 0, 0);
            ModuleDialogTools::SetListViewItemText(layers, next, 1, 0);
            user.AnswerMessageBox(IDOK, LayerThicknessRefusedText, "Layers Thickness");
            user.Click(domain, IDOK);
        }
        user.OnDialog("New Layer Thickness", [&](HWND prompt) {
            // The prompt stays open after a refusal, so the same script can try both values and
            // then enter one that is accepted.
            for (const char* none : {"0", "-1"}) {
                SetDlgItemText(prompt, IDC_NEW_LAYER, none);
                user.AnswerMessageBox(IDOK, LayerThicknessRefusedText, "New Layer Thickness");
                user.Click(prompt, IDOK);
            }
            SetDlgItemText(prompt, IDC_NEW_LAYER, "0.1");
            user.Click(prompt, IDOK);
        });
        user.DoubleClickListRow(layers, 0);
        char* text = nullptr;
        ModuleDialogTools::GetListViewItemText(layers, text, 0, 0);
        EXPECT_STREQ(text, "0.1000");
        // The top row is now 0.1, so the next one is set to 0.4 to bring the sum back to 0.1 + 0.4
        // + 0.25 + 0.25 = 1.
        ModuleDialogTools::SetListViewItemText(layers, "0.4", 1, 0);
        user.Click(domain, IDOK);
    });
    GeometryDialog(Module(), nullptr, "Geometry_1.dat");
    const std::string out = ReadFile("Geometry_1.dat");
    // The file lists the layers from the bottom up, so the values entered in rows 0 and 1 come
    // last, as 0.400 0.100.
    EXPECT_NE(out.find(Key("TYPE", "SIGMA") + "\n" + Key("LAYERS", "4") + "\n" +
                       Key("LAYERTHICKNESS", " 0.250 0.250 0.400 0.100")),
              std::string::npos)
        << out;
    EXPECT_TRUE(user.Pending().empty());
}

}  // namespace
