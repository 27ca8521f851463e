// The particle data file as the particle option editor reads and writes it:
// a file the particle module's reader takes in the editor's reading is written
// by the editor's writer, which the reader must take again, and which the
// writer then writes again to the same bytes.
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/ParticleEditor.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "particles/ParticleOrigins.h"

#include <string>

using namespace tidra;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;
namespace LG = ModuleLagrangian;

namespace {

// Reads path as the editor does; with written, writes the object there.
void Editor(const std::string& path, const std::string* written = nullptr) {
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
        const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat";
        if (!Accepts([&] { Editor(path, &saved); })) return;
        Check(Accepts([&] { Editor(saved, &again); }), "the editor refuses the particle data file it wrote");
        Check(FileBytes(saved) == FileBytes(again), "the particle data file the editor wrote reads back otherwise");
    });
    return 0;
}
