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
#include <mfhdf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ModuleHDFOutput;
using namespace tidra::fuzz;

namespace {

std::string Name(FuzzedDataProvider& p, const std::vector<std::string>& known) {
    if (!known.empty() && p.ConsumeBool()) return known[p.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
    std::string name = p.ConsumeRandomLengthString(12);
    name = name.substr(0, name.find('\0'));
    return name.empty() ? std::string("x") : name;  // the library's files cannot close with a nameless entry
}

// Writes the file; returns the data sets' references.
std::vector<int> BuildFile(FuzzedDataProvider& p, const std::string& path, std::vector<std::string>& groupNames,
                           std::vector<std::string>& setNames) {
    static const int32 types[] = {DFNT_FLOAT32, DFNT_FLOAT64, DFNT_INT32, DFNT_INT16, DFNT_INT8, DFNT_UINT8,
                                  DFNT_CHAR8};
    std::vector<int> refs;
    const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
    if (sd == FAIL) return refs;
    const int sets = p.ConsumeIntegralInRange(0, 4);
    for (int s = 0; s < sets; ++s) {
        const std::string name = Name(p, setNames);
        const int32 type = types[p.ConsumeIntegralInRange<int>(0, 6)];
        int32 rank = p.ConsumeIntegralInRange(1, 4);
        int32 dims[4];
        int32 count = 1;
        for (int d = 0; d < rank; ++d) count *= dims[d] = p.ConsumeIntegralInRange(1, 6);
        const int32 sds = SDcreate(sd, name.c_str(), type, rank, dims);
        if (sds == FAIL) continue;
        setNames.push_back(name);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 8);
        for (auto& b : bytes) b = p.ConsumeIntegral<std::uint8_t>();
        int32 start[4] = {0, 0, 0, 0};
        SDwritedata(sds, start, nullptr, dims, bytes.data());
        const int attributes = p.ConsumeIntegralInRange(0, 3);
        for (int a = 0; a < attributes; ++a) {
            const std::string an = p.ConsumeBool() ? std::string(p.PickValueInArray({"Units", "Minimum", "Maximum"}))
                                                    : Name(p, {});
            const int32 at = types[p.ConsumeIntegralInRange<int>(0, 6)];
            const int32 n = p.ConsumeIntegralInRange(1, 4);
            std::uint8_t values[32];
            for (auto& v : values) v = p.ConsumeIntegral<std::uint8_t>();
            SDsetattr(sds, an.c_str(), at, n, values);
        }
        refs.push_back(SDidtoref(sds));
        SDendaccess(sds);
    }
    SDend(sd);

    const int32 file = Hopen(path.c_str(), DFACC_RDWR, 0);
    if (file == FAIL) return refs;
    Vstart(file);
    std::vector<int32> groups;
    const int count = p.ConsumeIntegralInRange(0, 5);
    for (int g = 0; g < count; ++g) {
        const int32 vg = Vattach(file, -1, "w");
        if (vg == FAIL) break;
        const std::string name = Name(p, groupNames);
        groupNames.push_back(name);
        Vsetname(vg, name.c_str());
        Vsetclass(vg, p.ConsumeBool() ? "Scalar" : p.ConsumeRandomLengthString(8).c_str());
        const int members = p.ConsumeIntegralInRange(0, 4);
        for (int m = 0; m < members && !refs.empty(); ++m)
            Vaddtagref(vg, DFTAG_NDG, refs[p.ConsumeIntegralInRange<std::size_t>(0, refs.size() - 1)]);
        if (!groups.empty() && p.ConsumeBool())
            Vinsert(groups[p.ConsumeIntegralInRange<std::size_t>(0, groups.size() - 1)], vg);
        groups.push_back(vg);
    }
    for (int32 vg : groups) Vdetach(vg);
    Vend(file);
    Hclose(file);
    return refs;
}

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
