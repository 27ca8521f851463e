// The bottom built by Construct_Bottom from its data file ("BOT_DAT" of the
// file-name list) on a 5 x 6 basin of two layers inside a land frame, with
// the rugosity file, a box file, a field file and a benthic model file that it
// may name: lines "@@RUGOSITY@@", "@@BOXES@@", "@@FIELD@@" and "@@BENTHIC@@"
// start "rugosity.dat", "boxes.dat", "field.txt" and "benthic.dat"; the
// final-state file read back is "initial.bof". A built instance is idle,
// holds no box instance and no keyword file, its rate lists are counted right
// and its kill writes the final state.
#pragma once

#include "FuzzGrid.h"

#include "bottom/BottomRecord.h"

#include <functional>

namespace tidra::fuzz {

namespace MB = ModuleBottom;

inline std::string BottomDepths() {
    std::vector<float> depths;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 6; ++j) depths.push_back(i == 1 || i == 5 || j == 1 || j == 6 ? -99.0f : 2.5f);
    return BathymetryText(5, 6, depths);
}

inline const std::string BottomLayers =
    "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 1.5 1.5\nDOMAINDEPTH : -99\n"
    "<enddomain>\n";

// Writes the data file "bottom.dat" and the files after its markers, builds
// the instance and checks it; done runs on a built instance before its kill.
inline void RunBottom(std::string_view input, const std::function<void(MB::BottomHandle)>& done = {}) {
    for (const auto& [name, text] : SplitFiles(input, "bottom.dat", {"RUGOSITY", "BOXES", "FIELD", "BENTHIC"})) {
        const std::string file = name == "RUGOSITY" ? "rugosity.dat"
                                 : name == "BOXES"  ? "boxes.dat"
                                 : name == "FIELD"  ? "field.txt"
                                 : name == "BENTHIC" ? "benthic.dat"
                                                    : name;
        WriteInput(file, text);
    }
    WriteInput("nomfich.dat", "ROOT : res/\nBOT_DAT : bottom.dat\nBOT_HDF : result.hdf\nBOT_FIN : final.bof\n"
                              "BOT_INI : initial.bof\n");
    ModelGrid grid(BottomDepths(), BottomLayers, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 1, 1, 0, 30), 60.0f,
                   true);
    ModuleMap::MapHandle map = grid.Map;
    MB::BottomHandle bottom = nullptr;
    tidra::ScopeExit release([&] {
        if (!bottom) return;
        CheckIdle(&bottom->Header, "the bottom instance");
        Check(bottom->ObjBoxDif == nullptr, "the bottom kept a box instance");
        Check(bottom->ObjEnterData == nullptr && bottom->ObjEnterData2 == nullptr, "the bottom kept a keyword file");
        Release("killing the bottom instance", [&] { MB::KillBottom(bottom); });
        Check(bottom == nullptr, "the bottom outlived its last holder");
    });
    int stat = -1;
    ShowStop([&] {
        MB::Construct_Bottom(bottom, bottom, map, map->ObjBathymetry, map->ObjHorizontalGrid, map->ObjGeometry,
                             grid.Clock, map->ObjHorizontalMap, &stat);
    });
    Check(stat == 0, "Construct_Bottom returns 0");
    Check(bottom->Rugosity.Allocated(), "a built bottom has its rugosity");
    int count = 0;
    for (const MB::BottomProperty* p = bottom->FirstProperty; p; p = p->Next) ++count;
    Check(count == bottom->PropertiesNumber, "the property count is that of the list");
    count = 0;
    for (const MB::MineralRate* r = bottom->FirstMineralRate; r; r = r->Next) ++count;
    Check(count == 0 ? bottom->MineralRatesNumber == MB::NullBound : count == bottom->MineralRatesNumber,
          "the mineral-rate count is that of the list");
    count = 0;
    for (const MB::BenthicRate* r = bottom->FirstBenthicRate; r; r = r->Next) ++count;
    Check(count == 0 ? bottom->BenthicRatesNumber == MB::NullBound : count == bottom->BenthicRatesNumber,
          "the benthic-rate count is that of the list");
    const MB::BenthicModelRecord& m = bottom->BenthicModel;
    Check(!bottom->BenthicModelOn || m.RateMatrix.Allocated(), "a benthic model has its rate matrix");
    if (done) done(bottom);
}

}  // namespace tidra::fuzz
