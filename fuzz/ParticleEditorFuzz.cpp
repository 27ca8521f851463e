// The particle data file as the particle option editor reads and writes it:
// a file the particle module's reader takes in the editor's reading is written
// by the editor's writer, which the reader must take again. A real read from
// the input may change its written form once (1.001 is written "1.00", which
// reads back as 1 and is written "1.000"); from the second writing on, the
// writer writes the same bytes. Not yet checked: a water-quality or oil block
// whose lines hold property blocks, which the reader takes both as the
// block's lines and as properties of the origin, so that each writing adds
// the properties once more.
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/ParticleEditor.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "particles/ParticleOrigins.h"

#include <string>
#include <vector>

using namespace tidra;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;
namespace LG = ModuleLagrangian;

namespace {

bool HoldsPropertyBlock(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.find("<<BeginProperty>>") != std::string::npos) return true;
    return false;
}

// Reads path as the editor does; with written, writes the object there.
// nested tells whether a sub-model block held property blocks.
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
        if (HoldsPropertyBlock(o->WQM.Lines) || HoldsPropertyBlock(o->Oil.Lines)) *nested = true;
    if (written) ParticleEditor::WriteLagrangianDataFile(me, *written, "");
}

bool Accepts(const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const StopError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("particles.dat", data, size);
    RunInput([&] {
        const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat",
                          third = ScratchDir() + "/third.dat";
        bool nested = false;
        if (!Accepts([&] { Editor(path, &saved, &nested); })) return;
        Check(Accepts([&] { Editor(saved, &again); }), "the editor refuses the particle data file it wrote");
        Check(Accepts([&] { Editor(again, &third); }), "the editor refuses the particle data file it wrote");
        Check(nested || FileBytes(again) == FileBytes(third), "the particle data file the editor wrote reads back otherwise");
    });
    return 0;
}
