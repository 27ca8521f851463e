// HDF4 result files built through the HDF4 library from the fuzzer's bytes
// (data set names, ranks, extents, types, attributes, V groups and their
// nesting), then read back: HDFReadScalar by name and by reference into
// arrays of chosen bounds, and the result browser's tree filler.
#include "FuzzSupport.h"
#include "FuzzTree.h"

#include "foundation/Arrays.h"
#include "hdf/HDF4TreeView.h"
#include "hdf/HDFOutput.h"
#include "hdf/RecordStoreTreeView.h"

#include <fuzzer/FuzzedDataProvider.h>

// Last: the HDF4 headers define TRUE and FALSE as macros.
#include "FuzzHDF4.h"

#include <string>
#include <vector>

using namespace ModuleHDFOutput;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider p(data, size);
    const std::string path = ScratchDir() + "/result.hdf";
    RunInput([&] {
        std::vector<std::string> groupNames, setNames;
        const std::vector<int> refs = BuildFile(p, path, groupNames, setNames);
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

        if (p.ConsumeBool()) {
            TreeWindow window;
            FillHDFTree(obj, PictureModule(), window.Tree, &stat);
            CheckIdle(&obj->Header, "the HDF4 object after the tree");
            platform::DestroyWindow(window.Frame);
            window.Frame = nullptr;
            Check(tidra::TreeRecordCount() == 0, "the tree's records outlive it");
        }
        const int reads = p.ConsumeIntegralInRange(1, 3);
        for (int r = 0; r < reads; ++r) {
            auto bound = [&] { return p.ConsumeIntegralInRange(-1, 7); };
            SetHDFOutputParameters(obj, {.VGroupName = Name(p, groupNames), .DataSetName = Name(p, setNames),
                                         .ILB = bound(), .IUB = bound(), .JLB = bound(), .JUB = bound(),
                                         .KLB = bound(), .KUB = bound()});
            std::optional<int> ref;
            if (p.ConsumeBool())
                ref = refs.empty() || p.ConsumeBool() ? p.ConsumeIntegral<int>()
                                                      : refs[p.ConsumeIntegralInRange<std::size_t>(0, refs.size() - 1)];
            const int lo = p.ConsumeIntegralInRange(0, 1);
            const int rank = p.ConsumeIntegralInRange(1, 3);
            try {
                if (rank == 1) {
                    tidra::Array1D<float> a(lo, p.ConsumeIntegralInRange(-1, 8));
                    HDFReadScalar(obj, a, {}, {}, ref, &stat);
                } else if (rank == 2) {
                    tidra::Array2D<float> a(lo, p.ConsumeIntegralInRange(-1, 8), lo, p.ConsumeIntegralInRange(-1, 8));
                    HDFReadScalar(obj, {}, a, {}, ref, &stat);
                } else {
                    tidra::Array3D<float> a(lo, p.ConsumeIntegralInRange(-1, 8), lo, p.ConsumeIntegralInRange(-1, 8),
                                            lo, p.ConsumeIntegralInRange(-1, 8));
                    HDFReadScalar(obj, {}, {}, a, ref, &stat);
                }
            } catch (const tidra::StopError&) {
                // A stop ends this read; the object must be idle again.
            }
            CheckIdle(&obj->Header, "the HDF4 object after a read");
        }
    });
    return 0;
}
