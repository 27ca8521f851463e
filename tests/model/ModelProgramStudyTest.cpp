// A study as a modeller makes it in the program, run by its batch file on the
// model program and browsed in its result browser: the scripted user creates
// the project and a simulation on a basin open to the east with a tide,
// inserts a run, sets its hydrodynamic options (the tide, results every 600 s)
// and its geometry (two sigma layers) in the editors, creates the file-name
// list and runs it through Select Runs with the simulation's executable the
// built tidra_model. The turbulence keeps the constant viscosities of the
// data file that Insert Run writes (its row opens Notepad), or the user
// chooses the turbulence closure there, whose parameter file Insert Run made.
#include "app/Notifications.h"
#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "editors/GeometryEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "editors/ParticleEditor.h"
#include "editors/PropertyPicker.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "ModelProgramStudyFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>
#include <thread>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace platform;
using namespace tidra::app;

class ModelProgramStudy : public ProgramStudy {
protected:
    // Double-clicks the option list's row of that option.
    void Open(const std::string& option) {
        auto* list = ControlStateOf<ListViewState>(ListView);
        ASSERT_NE(list, nullptr);
        for (std::size_t r = 0; r < list->Rows.size(); ++r)
            if (!list->Rows[r].Texts.empty() && list->Rows[r].Texts[0] == option) {
                user.DoubleClickListRow(ListView, static_cast<int>(r));
                return;
            }
        GTEST_FAIL() << "no row " << option;
    }
    static HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }

    // The project, its simulation "Basin" on an open basin with a tide and
    // the built model program, and its run Run_1: DT 60 s over the default
    // hour, the tide and HDF results every 600 s, one sigma domain of the
    // given layers; all through the program's dialogs.
    void SetUpStudy(int layers = 2) {
        const fs::path inputs = Dir() / "inputs";
        fs::create_directories(inputs);
        WriteFile(inputs / "Basin.dat", OpenBasin(Rows, Columns).Text());
        WriteFile(inputs / "Tides.dat", TideGauge(4, Columns, 0.5f));
        NewProjectAndSimulation("Basin Study", "Basin", inputs / "Basin.dat", inputs / "Tides.dat");
        ASSERT_FALSE(HasFatalFailure());

        // The run: a DT of 60 s over the default hour.
        Select("Basin");
        user.OnDialog("Model Options", [&](HWND dialog) {
            user.Type(Page(dialog), ModelEditor::IDC_DT, "60");
            user.Click(dialog, IDOK);
        });
        user.ChooseMenu(MainWindow, CMD_INSERT_RUN);
        ASSERT_TRUE(user.Pending().empty());
        Select("Run_1");

        // Its hydrodynamics: the tide, HDF results every 600 s (a data file not
        // there yet opens in its editor at once).
        user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
            user.SelectTab(GetDlgItem(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), 1);
            user.Click(Page(dialog), 1001);
            user.SelectTab(GetDlgItem(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), 2);
            user.Click(Page(dialog), 1028);
            user.Type(Page(dialog), 1030, "0");
            user.Type(Page(dialog), 1031, "600");
            user.Click(dialog, IDOK);
        });
        Open("Hydrodynamic");
        // Its geometry: one sigma domain.
        user.OnDialog("Geometry Options", [&](HWND dialog) {
            user.Click(dialog, GeometryEditor::IDC_ADD_DOMAIN);
            user.Click(dialog, IDOK);
        });
        user.OnDialog("Domain Definition", [&](HWND domain) {
            user.Type(domain, GeometryEditor::IDC_LAYERS, std::to_string(layers));
            user.Click(domain, IDOK);
        });
        Open("Geometry");
        ASSERT_TRUE(user.Pending().empty());
    }

    // The file-name list of Run_1, then Select Runs of it.
    DWORD CreateNomfichAndSelectRun() { return CreateNomfichsAndSelectRuns({"Run_1"}); }

    static constexpr int Rows = 8, Columns = 14;
    // A water level's place in a result field.
    static std::size_t Index(int i, int j) { return static_cast<std::size_t>((j - 1) * Rows + (i - 1)); }

    fs::path Data() const { return ProjectDir() / "Basin" / "data"; }
    fs::path Res() const { return ProjectDir() / "Basin" / "res"; }
};

// The values between "<BeginData>" and "<EndData>" of an exported data set.
std::vector<float> ExportedValues(const fs::path& file) {
    std::vector<float> values;
    bool in = false;
    for (const std::string& line : ReadLines(file)) {
        if (line == "<BeginData>") in = true;
        else if (line == "<EndData>") in = false;
        else if (in) {
            std::istringstream s(line);
            float v = 0.0f;
            while (s >> v) values.push_back(v);
        }
    }
    return values;
}

TEST_F(ModelProgramStudy, SetUpInTheProgramRunByItsBatchFileAndBrowsed) {
    SetUpStudy();
    ASSERT_FALSE(HasFatalFailure());
    const DWORD code = CreateNomfichAndSelectRun();
    ASSERT_EQ(code, 0u) << transcript;
    // Every line the editors wrote is one the run knows.
    EXPECT_EQ(transcript.find("is read by no module"), std::string::npos) << transcript;
    // The turbulence file the program writes names no turbulence model: the
    // run warns twice that they are constant.
    EXPECT_NE(ended.find("\nRun_1: exit code 0, 2 warnings, in "), std::string::npos) << ended << transcript;
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; "), 2u) << transcript;
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; KEYWORD; Keyword MODTURB is not in the turbulence data file "
                                      "..\\data\\Turbulence_1.dat"),
              1u);
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; KEYWORD; Keyword MODVISH is not in the turbulence data file "
                                      "..\\data\\Turbulence_1.dat"),
              1u);
    const fs::path exe = ProjectDir() / "Basin" / "exe";
    EXPECT_EQ(transcript.find("ended with exit code"), std::string::npos) << transcript;
    EXPECT_EQ(ReadFile(exe / "nomfich.dat"), ReadFile(Data() / "Nomfich_1.dat"));

    // The results: every instant of the hour in both files, a finite level
    // on every water cell, and a level that moves.
    Results5 results(Res() / "TransientHydrodynamics_1.hdf5");
    ASSERT_TRUE(results.Open()) << transcript;
    ASSERT_EQ(results.Count("/Results/Waterlevel"), 7);
    EXPECT_EQ(Instants4(Res() / "TransientHydrodynamics_1.hdf", "WaterLevel").size(), 7u);
    const Field first = results.Instant("/Results/Waterlevel", "Waterlevel", 1);
    const Field last = results.Instant("/Results/Waterlevel", "Waterlevel", 7);
    ASSERT_EQ(last.Dims, (std::vector<hsize_t>{Columns, Rows}));
    float moved = 0.0f;
    for (int j = 2; j <= Columns; ++j)
        for (int i = 2; i < Rows; ++i) {
            ASSERT_TRUE(std::isfinite(last.Values[Index(i, j)])) << i << "," << j;
            ASSERT_GT(std::abs(last.Values[Index(i, j)]), 0.0f);
            moved = std::max(moved, std::abs(last.Values[Index(i, j)] - first.Values[Index(i, j)]));
        }
    EXPECT_GT(moved, 1e-3f);

    // Post-processing: the run's hydrodynamic row opens the browser on the
    // HDF4 file; the water level of the last instant, exported, holds the
    // HDF5 data set's values (row by row, as the exporter writes them).
    user.ChooseMenu(MainWindow, CMD_POST_PROCESSOR);
    Select("Run_1");
    Open("Hydrodynamic");
    HWND browser = scanlet::State().DialogWindow;
    ASSERT_NE(browser, nullptr);
    HWND tree = GetDlgItem(browser, scanlet::TreeControl);
    HTREEITEM item = ScriptedUser::FindTreeItem(tree, "WaterLevel_7");
    ASSERT_NE(item, nullptr);
    user.SelectTreeItem(tree, item);
    const fs::path exported = Dir() / "level.dat";
    user.OnDialog("Export HDF Data Set", [&](HWND dialog) {
        user.Type(dialog, 1023, exported.string());
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "The data file was exported with success", "Information");
    SendMessage(browser, WM_COMMAND, MAKEWPARAM(40010, 0), 0);
    ASSERT_TRUE(user.Pending().empty());
    const std::vector<float> values = ExportedValues(exported);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(Rows * Columns)) << ReadFile(exported);
    std::size_t v = 0;
    for (int i = 1; i <= Rows; ++i)
        for (int j = 1; j <= Columns; ++j, ++v) {
            // The exporter writes a real in free form (seven digits).
            const float written = std::stof(tidra::ListReal4(last.Values[Index(i, j)]));
            EXPECT_EQ(values[v], written) << "cell " << i << "," << j;
        }
    DestroyWindow(browser);
}

// A time series asked for in the hydrodynamic editor: the point comes from
// the simulation's defined points (its points file), Add takes it with a
// layer, and the run writes the series of that cell at the interval typed.
TEST_F(ModelProgramStudy, ATimeSeriesOfAPointDefinedForTheSimulationIsWrittenByTheRun) {
    SetUpStudy();
    ASSERT_FALSE(HasFatalFailure());
    WriteFile(ProjectDir() / "Basin" / "PointsAndBoxes.dat",
              "<BeginPoint>\nNAME : Mid basin\nID : 1\nI : 4\nJ : 7\n<EndPoint>\n");
    Select("Run_1");
    // The hydrodynamic file is there now: Open With asks for the editor.
    user.OnDialog("Open With...", [this](HWND dialog) { user.Click(dialog, IDC_CHOOSE_GUI); });
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        user.SelectTab(GetDlgItem(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), 2);
        user.Click(Page(dialog), 1029);
        user.Type(Page(dialog), 1032, "600");
        user.Click(Page(dialog), 1033);
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Defined Points", [&](HWND list) {
        user.ClickListRow(GetDlgItem(list, 1036), 0);
        user.Click(list, 3);
    });
    user.OnDialog("Layer", [&](HWND layer) {
        user.Type(layer, 1035, "1");
        user.Click(layer, IDOK);
    });
    Open("Hydrodynamic");
    ASSERT_TRUE(user.Pending().empty());
    const DWORD code = CreateNomfichAndSelectRun();
    ASSERT_EQ(code, 0u) << transcript;
    EXPECT_EQ(transcript.find("is read by no module"), std::string::npos) << transcript;
    const fs::path series = Res() / "Run1" / "4_7_1.srh";
    ASSERT_TRUE(fs::exists(series)) << transcript;
    const std::string text = ReadFile(series);
    EXPECT_EQ(text.rfind("Time Serie Results File", 0), 0u) << text;
    // An hour at 600 s: the rows of the instants 0 to 3600 s, seven of them.
    const std::size_t begin = text.find("<BeginTimeSerie>"), end = text.find("<EndTimeSerie>");
    ASSERT_NE(begin, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    std::istringstream rows(text.substr(begin, end - begin));
    std::string row;
    std::getline(rows, row);
    std::vector<double> times;
    while (std::getline(rows, row))
        if (!row.empty()) times.push_back(std::stod(row));
    EXPECT_GE(times.size(), 6u) << text;
    for (std::size_t n = 1; n < times.size(); ++n) EXPECT_DOUBLE_EQ(times[n] - times[n - 1], 600.0) << text;
}

// The same study with the turbulence closure: the user chooses it in the
// run's turbulence data file (as in Notepad) and touches no other file; the
// closure's parameters are those Insert Run wrote, its files are named by
// Create Nomfichs. Three layers, so that a column has inner interfaces.
TEST_F(ModelProgramStudy, TurbulenceClosureChosenInTheRunsTurbulenceFileRunsThroughSelectRuns) {
    SetUpStudy(3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fs::exists(Data() / "gotmturb_1.inp"));
    const std::string turbulence = ReadFile(Data() / "Turbulence_1.dat");
    ASSERT_FALSE(turbulence.empty());
    WriteFile(Data() / "Turbulence_1.dat", turbulence + "MODTURB : turbulence_equation\n");

    const DWORD code = CreateNomfichAndSelectRun();
    ASSERT_EQ(code, 0u) << transcript;
    // Every line the editors wrote is one the run knows.
    EXPECT_EQ(transcript.find("is read by no module"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("ended with exit code"), std::string::npos) << transcript;
    EXPECT_TRUE(fs::exists(Res() / "TransientTurbulence_1.hdf"));
    EXPECT_TRUE(fs::exists(Res() / "FinalTurbulence_1.tbf"));

    // A finite level on every water cell at every instant of the hour.
    Results5 results(Res() / "TransientHydrodynamics_1.hdf5");
    ASSERT_TRUE(results.Open()) << transcript;
    ASSERT_EQ(results.Count("/Results/Waterlevel"), 7);
    for (int n = 1; n <= 7; ++n) {
        const Field level = results.Instant("/Results/Waterlevel", "Waterlevel", n);
        ASSERT_EQ(level.Dims, (std::vector<hsize_t>{Columns, Rows}));
        for (int j = 2; j <= Columns; ++j)
            for (int i = 2; i < Rows; ++i)
                ASSERT_TRUE(std::isfinite(level.Values[Index(i, j)])) << "instant " << n << ", " << i << "," << j;
    }
}

// The same study with temperature and salinity and a particle origin that
// carries the temperature, all set up in the program: the particles switched
// on in the model options, the water properties written in the text editor
// that their row opens without Solutex, the origin placed in the particle
// editor. Select Runs runs it to its end.
TEST_F(ModelProgramStudy, WaterPropertiesAndAParticleOriginSetUpInTheProgramRunThroughSelectRuns) {
    using namespace ParticleEditor;
    SetUpStudy();
    ASSERT_FALSE(HasFatalFailure());
    user.OnDialog("Model Options", [&](HWND dialog) {
        user.SelectTab(GetDlgItem(dialog, ModelEditor::IDC_MODEL_TABS), 1);
        user.Click(Page(dialog), 1122);  // Lagrangian
        user.Click(dialog, IDOK);
    });
    Open("Model");
    ASSERT_TRUE(user.Pending().empty());

    // Temperature and salinity, typed in the text editor.
    unsetenv("TIDRA_SOLUTEX");
    setenv("VISUAL", "true", 1);
    user.AnswerMessageBox(IDOK, std::nullopt, "WaterProperties");
    Open("WaterProperties");
    ASSERT_TRUE(user.Pending().empty());
    const fs::path properties = Data() / "WaterProperties_1.dat";
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(ProcessLaunches()[0].Arguments,
              (std::vector<std::string>{"notepad", "Basin\\data\\WaterProperties_1.dat"}));
    std::string typed = ReadFile(properties);
    for (const auto& [name, units, value] : {std::tuple{"temperature", "C", "15"}, std::tuple{"salinity", "psu", "35"}})
        typed += std::string("<beginproperty>\nNAME : ") + name + "\nUNITS : " + units + "\nDEFAULTVALUE : " + value +
                 "\nADVECTION_DIFFUSION : 1\nOUTPUT_TIME : 0 600\n<endproperty>\n";
    WriteFile(properties, typed);
    EndFakeProcess(ProcessLaunches()[0].Process, 0);

    // An instantaneous point origin in water, carrying the temperature.
    const auto& names = ModuleDialogTools::EulerianPropertyNames();
    const int temperature =
        static_cast<int>(std::find_if(names.begin(), names.end(), [](const char* n) { return std::string(n) == "temperature"; }) -
                         names.begin());
    user.OnDialog("Lagrangian Options", [&](HWND list) {
        user.OnDialog("Origin Properties", [&](HWND origin) {
            HWND page = Page(origin);
            user.Type(page, IDC_ORIGIN_NAME, "Outfall");
            user.Click(page, IDC_POINT);
            user.Click(page, IDC_INSTANTANEOUS);
            user.OnDialog("Available Properties", [&](HWND picker) {
                user.ClickListRow(GetDlgItem(picker, ModuleDialogTools::IDC_EULERIAN_LIST), temperature);
                user.Click(picker, ModuleDialogTools::IDC_EULERIAN_SELECT);
            });
            user.OnDialog("Properties of temperature", [&](HWND property) {
                user.Type(property, IDC_PROPERTY_UNITS, "C");
                user.Type(property, IDC_PROPERTY_CONCENTRATION, "20");
                user.Click(property, IDOK);
            });
            user.Click(page, IDC_ADD_ORIGIN_PROPERTY);
            user.SelectTab(GetDlgItem(origin, IDC_ORIGIN_TABS), 1);
            page = Page(origin);
            user.Click(page, IDC_POSITION_CELLS);
            user.Type(page, IDC_X, "5.5");
            user.Type(page, IDC_Y, "4.5");
            user.Click(page, IDC_DEPTH_CELLS);
            user.Type(page, IDC_Z, "1.5");
            user.Type(page, IDC_POINT_VOLUME, "30");
            user.Type(page, IDC_POINT_NBR, "20");
            user.Click(origin, IDOK);
        });
        user.Click(list, IDC_ADD_ORIGIN);
        user.Click(list, IDOK);
    });
    Open("Lagrangian");
    ASSERT_TRUE(user.Pending().empty());
    for (const auto& box : MessageBoxesShown()) EXPECT_NE(box.Caption, "Error") << box.Text;
    const std::string particles = ReadFile(Data() / "Lagrangian_1.dat");
    ASSERT_NE(particles.find("temperature"), std::string::npos) << particles;

    const DWORD code = CreateNomfichAndSelectRun();
    ASSERT_EQ(code, 0u) << transcript;
    EXPECT_EQ(transcript.find("ended with exit code"), std::string::npos) << transcript;
    // The turbulence file the program writes names no turbulence model: the
    // run warns twice that they are constant.
    EXPECT_NE(ended.find("\nRun_1: exit code 0, 2 warnings, in "), std::string::npos) << ended << transcript;
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; "), 2u) << transcript;
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; KEYWORD; Keyword MODTURB is not in the turbulence data file "
                                      "..\\data\\Turbulence_1.dat"),
              1u);
    EXPECT_EQ(Occurrences(transcript, "\n WARNING; KEYWORD; Keyword MODVISH is not in the turbulence data file "
                                      "..\\data\\Turbulence_1.dat"),
              1u);
    EXPECT_TRUE(fs::exists(Res() / "TransientWaterProperties_1.hdf")) << transcript;
    EXPECT_TRUE(fs::exists(Res() / "TransientParticle_1.hdf")) << transcript;
}

}  // namespace
}  // namespace tidra::test
