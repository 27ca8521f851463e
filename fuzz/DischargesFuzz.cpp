// The discharges data file, read by the model (Construct_Discharges: mode 1,
// which opens each discharge's time series) or by the editor
// (Construct_DischargeList in mode 2, no clock). An input that begins with a
// line "@@EDITOR@@" is read by the editor. A line "@@SERIE@@" ends the data
// file: what follows is "serie.srw", which a DATA_BASE_FILE may name. A model
// read that succeeds is asked for every discharge's cell (with water points),
// flow, velocities and concentrations at three instants. A file the editor
// reads is written by the editor's writer, read back and written again to the
// same bytes (what it writes reads back to equal options); when the model also
// takes the first file, it takes the written one.
#include "FuzzModel.h"
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/DischargesEditor.h"

#include "foundation/EnterDataReader.h"
#include "grid/Bathymetry.h"
#include "model/Discharges.h"

using namespace ModuleDischarges;
using namespace tidra::fuzz;
namespace BAT = ModuleBathymetry;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view EditorLine = "@@EDITOR@@\n";

void Model(const std::string& path) {
    WriteInput("nomfich.dat", "DISCHARG : " + path + "\n");
    // A 4 x 4 grid whose last row is land but for its first cell.
    std::vector<float> depths(16, 10.0f);
    for (int j = 2; j <= 4; ++j) depths[12 + j - 1] = -99.0f;
    const std::string grid = WriteInput("bathymetry.dat", BathymetryText(4, 4, depths));
    BAT::BathymetryHandle bathymetry = nullptr;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    DischargesHandle discharges = nullptr;
    tidra::ScopeExit release([&] {
        if (discharges) {
            CheckIdle(&discharges->Header, "the discharges");
            Release("killing the discharges", [&] { Kill_Discharges(discharges); });
            Check(discharges == nullptr, "the discharges outlived their last holder");
        }
        if (clock) {
            Check(clock->Header.Users == 1, "the discharges kept a hold on the clock");
            CheckIdle(&clock->Header, "the clock");
            Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
        }
        if (bathymetry) {
            Check(bathymetry->Header.Users == 1, "the discharges kept a hold on the bathymetry");
            CheckIdle(&bathymetry->Header, "the bathymetry");
            Release("killing the bathymetry", [&] { BAT::KillBathymetry(bathymetry); });
        }
    });
    int stat = 0;
    BAT::STARTBATIM(bathymetry, bathymetry, grid, std::nullopt, std::nullopt, &stat);
    ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2002, 1, 1), FuzzDate(2002, 1, 1, 0, 1, 40), 10.0f, 1.0f,
                                  false, &stat);
    Construct_Discharges(discharges, discharges, clock, bathymetry, &stat);

    tidra::Array3D<int> water(tidra::Bounds<3>{{0, 0, 1}, {5, 5, 1}}, 0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) water(i, j, 1) = depths[(i - 1) * 4 + j - 1] > 0 ? 1 : 0;
    const WaterPointsView waterView(water);
    int count = 0;
    GetDischargesNumber(discharges, count, &stat);
    int n = 0;
    for (Discharge* d = discharges->FirstDischarge; d && n < 16; d = d->Next, ++n) {
        const int id = d->ID;
        int i = 0, j = 0, k = 0;
        GetDischargesGridLocalization(discharges, id, i, j, k, nullptr, &stat);
        GetDischargesGridLocalization(discharges, id, i, j, k, &waterView, &stat);
        for (const ModuleTime::DateTime& when :
             {FuzzDate(2002, 1, 1), FuzzDate(2002, 1, 1, 0, 0, 55), FuzzDate(2002, 1, 1, 0, 1, 40)}) {
            float flow = 0, u = 0, v = 0, c = 0;
            GetDischargeWaterFlow(discharges, when, id, 2.5f, flow, &stat);
            GetDischargeFlowVelocity(discharges, when, id, &u, &v, &stat);
            int m = 0;
            for (DischargeProperty* p = d->FirstProperty; p && m < 8; p = p->Next, ++m) {
                GetDischargeConcentration(discharges, when, id, c, p->ID, std::nullopt, &stat);
                GetDischargeConcentration(discharges, when, id, c, std::nullopt, p->Name, &stat);
            }
        }
    }
}

// Reads path as the editor reads it; with written, writes the list there.
void Editor(const std::string& path, const std::string* written = nullptr) {
    DischargesRecord record;
    tidra::ScopeExit release([&] {
        while (record.FirstDischarge) {
            Discharge* d = record.FirstDischarge;
            RemoveDischarge(record, d);
        }
        if (record.ObjEnterData) {
            CheckIdle(&record.ObjEnterData->Header, "the editor's reader");
            Release("killing the editor's reader", [&] { ED::KillEnterData(record.ObjEnterData); });
        }
    });
    int stat = 0;
    ED::ConstructEnterData(path, record.ObjEnterData, nullptr, 1, &stat);
    if (stat != 0) return;
    Construct_DischargeList(record, "<begindischarge>", "<enddischarge>", EditorMode);
    int n = 0;
    for (Discharge* d = record.FirstDischarge; d; d = d->Next) ++n;
    Check(n == record.NumberOfDischarges || (n == 0 && record.NumberOfDischarges == NullInteger),
          "the editor's list and its count disagree");
    if (written) DischargesEditor::WriteDischargesDataFile(record, *written);
}

bool Accepts(const std::function<void()>& read) {
    try {
        ShowStop(read);
        return true;
    } catch (const tidra::StopError&) {
        return false;
    }
}

void EditorRoundTrip(const std::string& path) {
    const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat";
    if (!Accepts([&] { Editor(path, &saved); })) return;
    Check(Accepts([&] { Editor(saved, &again); }), "the editor refuses the discharges file it wrote");
    Check(FileBytes(saved) == FileBytes(again), "the discharges file the editor wrote reads back otherwise");
    if (Accepts([&] { Model(path); })) Check(Accepts([&] { Model(saved); }), "the model refuses the discharges file the editor wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = Bytes(data, size);
    const bool editor = input.substr(0, EditorLine.size()) == EditorLine;
    if (editor) input.remove_prefix(EditorLine.size());
    auto files = SplitFiles(input, "discharges.dat", {"SERIE"});
    const std::string path = WriteInput("discharges.dat", files["discharges.dat"]);
    if (files.count("SERIE")) WriteInput("serie.srw", files["SERIE"]);
    RunInput([&] {
        if (editor)
            EditorRoundTrip(path);
        else
            ShowStop([&] { Model(path); });
    });
    return 0;
}
