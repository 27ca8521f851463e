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
#include <mfhdf.h>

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

}  // namespace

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
