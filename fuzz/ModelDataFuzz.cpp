// The model data file (ReadKeywords) and the model tree ("tree.dat"), read by
// the models of a run one line each. Without a line "@@TREE@@" the input is
// the model data file; with it, what follows is "tree.dat". A model data file
// that ReadKeywords accepts, with options the editor's OK takes, is copied by
// the model editor (read, then written by its writer), read back, and copied
// again to the same bytes: what the writer writes reads back to equal options.
#include "FuzzModel.h"
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/ModelOptions.h"
#include "foundation/Text.h"
#include "model/ModelData.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ModuleModel;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = Bytes(data, size);
    constexpr std::string_view marker = "@@TREE@@\n";
    const std::size_t at = input.find(marker);
    const std::string path = WriteInput("model.dat", input.substr(0, at));
    if (at != std::string_view::npos) WriteInput("tree.dat", input.substr(at + marker.size()));
    RunInput([&] {
        ResetModelTree();
        tidra::ScopeExit forget([] { ResetModelTree(); });
        if (at == std::string_view::npos) {
            ModelRecord model;
            ShowStop([&] { ReadKeywords(model, path); });
            Check(model.ObjEnterData == nullptr, "ReadKeywords left its keyword file held");
            // Options the editor's OK refuses (dates that are no dates, a time
            // step not above 0 or that does not divide the run, no splitting where
            // the equations are solved, as
            // they are without a hydrodynamic file) are not the writer's to keep.
            if (!ModelEditor::CheckModelOptions(model, "").empty()) return;
            ShowStop([&] {
                const std::string saved = ScratchDir() + "/saved.dat", again = ScratchDir() + "/again.dat";
                ModelEditor::CopyModelDataFile(path, saved, 0);
                ModelRecord back;
                try {
                    ReadKeywords(back, saved);
                } catch (const tidra::StopError& e) {
                    Check(false, "ReadKeywords refuses the model data file the editor wrote: " + e.Text());
                }
                ModelEditor::CopyModelDataFile(saved, again, 0);
                Check(FileBytes(saved) == FileBytes(again), "the model data file the editor wrote reads back otherwise");
            });
            return;
        }
        // The folders read on their own before the models (for their locks)
        // are the names the models are then given, in order, blank ones left out.
        const std::vector<std::string> folders = TreeFolders();
        std::vector<std::string> named;
        // One more model than the tree lists, at most 8.
        for (int n = 0; n < 8; ++n) {
            ModelRecord model;
            bool son = false, brother = false;
            Allocate_And_Read_Tree(model, son, brother);
            if (n >= NumberOfModels()) break;
            if (const std::string name = tidra::TrimRight(model.Name); !name.empty()) named.push_back(name);
        }
        Check(folders.size() >= named.size() && std::equal(named.begin(), named.end(), folders.begin()) &&
                  (NumberOfModels() > 8 || folders.size() == named.size()),
              "the folders of the tree are not the names its models are given");
    });
    return 0;
}
