// The particle data file as the particle option editor reads and writes it:
// a file the particle module's reader takes in the editor's reading is written
// by the editor's writer, which the reader must take again. A real read from
// the input may change its written form once (1.001 is written "1.00", which
// reads back as 1 and is written "1.000"); from the second writing on, the
// writer writes the same bytes. Not checked: a water-quality or oil block
// whose lines hold a keyword that the writer writes among the origin's own
// lines. The origin's keywords are searched in the whole origin block, nested
// blocks included (so are the light options of the water-quality model), so such a keyword is taken both as one of the block's lines
// and as the origin's own value, and one the writer leaves out (a depth of a
// floating origin) is then found in the block. Property blocks inside those
// blocks are the blocks' own lines, and are checked, as are lines of those
// blocks longer than the editor's 128 characters and light options of the
// water-quality model given among the origin's lines.
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/ParticleEditor.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "particles/ParticleOrigins.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace tidra;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;
namespace LG = ModuleLagrangian;

namespace {

// The origin's keywords that the writer writes among the origin's own lines
// (not the light options of the water-quality model, written there only when
// read from there).
constexpr std::string_view OriginKeywords[] = {
    "ACCIDENT_METHOD", "ADVECTION", "BOXVOLINIC", "BOX_NUMBER", "D50", "DEPTH_CELLS", "DEPTH_METERS", "DT_EMIT",
    "EMISSION_SPATIAL", "EMISSION_TEMPORAL", "FLOAT", "FLOW", "GROUP_ID", "INCRP", "MIN_SED_VELOCITY", "MOVEMENT",
    "NBR_PARTIC", "OLD", "ORIGIN_NAME", "POINT_VOLUME", "POSITION_CELLS", "POSITION_METERS", "SEDIMENTATION",
    "SED_VELOCITY", "SPLIT_PART", "START_PARTIC_EMIT", "STOP_PARTIC_EMIT", "THEORIC_AREA", "THICKNESS_METERS",
    "TRAJECTORY_STEPS", "TURB_V", "TVOL200", "VARVELH", "VARVELHX", "VARVELV", "VARVELVX", "VOLFAC",
    "VOLUME_INCREASE", "WINDCOEF"};

bool HoldsOriginKeyword(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        for (const std::string_view keyword : OriginKeywords)
            if (line.find(keyword) != std::string::npos) return true;
    return false;
}

// Reads path as the editor does; with written, writes the object there.
// nested tells whether a sub-model block held keywords of the origin.
void Editor(const std::string& path, const std::string* written = nullptr, bool* nested = nullptr) {
    LG::LagrangianObject me;
    ScopeExit release([&] {
        Release("deleting the origins", [&] {
            while (me.FirstOrigin) LG::DeleteOrigin(me.FirstOrigin, me.FirstOrigin, me.nOrigins);
        });
        if (!me.ObjEnterData) return;
        CheckIdle(&me.ObjEnterData->Header, "the particle data file");
        Release("closing the data file", [&] { ED::KillEnterData(me.ObjEnterData); });
    });
    ED::ConstructEnterData(path, me.ObjEnterData);
    if (!me.ObjEnterData) return;
    LG::ConstructOrigins(me, true);
    for (const LG::Origin* o = me.FirstOrigin; o && nested; o = o->Next)
        if (HoldsOriginKeyword(o->WQM.Lines) || HoldsOriginKeyword(o->Oil.Lines)) *nested = true;
    if (written) ParticleEditor::WriteLagrangianDataFile(me, *written, "");
}

// Empty when the read is taken, else the stop text.
std::string Refusal(const std::function<void()>& read) {
    try {
        read();
        return {};
    } catch (const StopError& e) {
        return std::string("refused: ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("particles.dat", data, size);
    RunInput([&] {
        const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat",
                          third = ScratchDir() + "/third.dat";
        bool nested = false;
        if (!Refusal([&] { Editor(path, &saved, &nested); }).empty() || nested) return;
        for (const auto& step : {std::pair{&saved, &again}, std::pair{&again, &third}}) {
            const std::string refusal = Refusal([&] { Editor(*step.first, step.second); });
            Check(refusal.empty(), "the editor refuses the particle data file it wrote, " + refusal);
        }
        Check(FileBytes(again) == FileBytes(third), "the particle data file the editor wrote reads back otherwise");
    });
    return 0;
}
