// The result browser's export of a data set (ExportHDFDataSet) to a text
// file. An HDF4 result file is built through the HDF4 library from the
// fuzzer's bytes (data set names, ranks, extents, types, attributes, V groups
// and their nesting), as for the HDF4 reader's target; the browser's tree
// filler gives the item records, as a selection in the browser does, and each
// is exported whole or as one layer (the layer from the bytes, in range or
// not).
#include "FuzzSupport.h"
#include "FuzzTree.h"

#include "browser/Browser.h"
#include "foundation/Text.h"
#include "hdf/HDF4TreeView.h"
#include "hdf/HDFOutput.h"
#include "hdf/RecordStoreTreeView.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Window.h"

#include <fuzzer/FuzzedDataProvider.h>

// Last: the HDF4 headers define TRUE and FALSE as macros.
#include "FuzzHDF4.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ModuleHDFOutput;
using namespace tidra::fuzz;

namespace {

// The item records under item and its siblings, depth first.
void Collect(platform::HWND tree, platform::HTREEITEM item, std::vector<HDFItemRecord>& records, int depth = 0) {
    using namespace platform;
    for (int n = 0; item && n < 64; ++n) {
        TVITEM tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = item;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        if (tv.lParam) {
            HDFItemRecord r;
            std::memcpy(&r, reinterpret_cast<const void*>(tv.lParam), sizeof r);
            records.push_back(r);
        }
        if (depth < 8)
            Collect(tree,
                    reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                            reinterpret_cast<LPARAM>(item))),
                    records, depth + 1);
        item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider p(data, size);
    const std::string path = ScratchDir() + "/result.hdf";
    const std::string exported = ScratchDir() + "/export.dat";
    RunInput([&] {
        std::vector<std::string> groupNames, setNames;
        BuildFile(p, path, groupNames, setNames);
        std::vector<HDFItemRecord> records;
        {
            HDFOutputObject* obj = nullptr;
            tidra::ScopeExit release([&] {
                if (!obj) return;
                CheckIdle(&obj->Header, "the HDF4 object");
                Release("closing the HDF4 file", [&] { HDFCloseFile(obj); });
            });
            int read = 0, stat = 0;
            GetHDFFileAccess(&read);
            HDFOpenFile(obj, obj, path, read, &stat);
            if (!obj) return;
            TreeWindow window;
            FillHDFTree(obj, PictureModule(), window.Tree, &stat);
            Collect(window.Tree, reinterpret_cast<platform::HTREEITEM>(platform::SendMessage(
                                     window.Tree, platform::TVM_GETNEXTITEM, platform::TVGN_ROOT, 0)),
                    records);
            platform::DestroyWindow(window.Frame);
            window.Frame = nullptr;
        }
        if (std::getenv("TIDRA_FUZZ_SHOW")) std::fprintf(stderr, "records: %zu\n", records.size());
        for (std::size_t n = 0; n < records.size() && n < 8; ++n) {
            HDFItemRecord item = records[n];
            // The file name as the record holds it, as the dialog passes it.
            std::string file(item.FileName, sizeof item.FileName);
            if (tidra::TrimRight(file).empty()) file = tidra::CutPad(path, 128);
            const bool slice = p.ConsumeBool();
            const int layer = p.ConsumeIntegralInRange(-1, 8);
            int status = -1;
            try {
                scanlet::ExportHDFDataSet(file, tidra::CutPad(exported, 128), slice, layer, status, item);
            } catch (const tidra::StopError&) {
                // A stop of the HDF reader is passed on; the files are released.
            }
            Check(!platform::IsFileOpen(exported), "the export file is left open");
        }
    });
    return 0;
}
