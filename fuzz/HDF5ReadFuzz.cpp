// HDF5 result files built through the HDF5 library from the fuzzer's bytes
// (nested groups, data sets of chosen types, ranks and extents, attributes of
// chosen types and counts), then read back: the whole-array readers and the
// hyperslab reader, the browser's tree walk with each item's attributes, and
// the tree filler.
#include "FuzzSupport.h"
#include "FuzzTree.h"

#include "foundation/Arrays.h"
#include "hdf/HDF5.h"
#include "hdf/HDF5TreeView.h"
#include "hdf/RecordStoreTreeView.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <hdf5.h>

#include <string>
#include <vector>

using namespace ModuleHDF5;
using namespace tidra::fuzz;

namespace {

// Holds what BuildFile managed to create, so that ReadBack can aim at data sets that exist. Groups
// starts with the root, which means a parent can be picked before any group has been made.
struct Built {
    std::vector<std::string> Groups{"/"};
    std::vector<std::pair<std::string, std::string>> Sets;  // group, name
};

// The ids returned are the library's predefined types and must not be closed. H5T_C_S1 stands for
// "a string": AddAttributes sizes a copy of it, BuildFile swaps it for an integer.
hid_t PickType(FuzzedDataProvider& p) {
    switch (p.ConsumeIntegralInRange(0, 6)) {
        case 0: return H5T_NATIVE_FLOAT;
        case 1: return H5T_NATIVE_DOUBLE;
        case 2: return H5T_NATIVE_INT;
        case 3: return H5T_NATIVE_LLONG;
        case 4: return H5T_NATIVE_SHORT;
        case 5: return H5T_NATIVE_UCHAR;
        default: return H5T_C_S1;
    }
}

void AddAttributes(FuzzedDataProvider& p, hid_t object) {
    const int count = p.ConsumeIntegralInRange(0, 3);
    for (int a = 0; a < count; ++a) {
        const std::string name = p.ConsumeBool() ? std::string(p.PickValueInArray({"Minimum", "Maximum", "Units"}))
                                                 : p.ConsumeRandomLengthString(8);
        hid_t type = PickType(p);
        bool own = false;
        if (type == H5T_C_S1) {
            // A predefined type is immutable, so the length is set on a copy, and that copy has to
            // be closed below.
            type = H5Tcopy(H5T_C_S1);
            H5Tset_size(type, p.ConsumeIntegralInRange(1, 200));
            own = true;
        }
        const hsize_t n = p.ConsumeIntegralInRange(0, 4);
        const hid_t space = p.ConsumeBool() ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr);
        // Creation fails for a name the object already carries, such as "Units" drawn twice. That
        // attribute is then skipped, while the space and any copied type are still closed.
        const hid_t attr = H5Acreate2(object, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
        if (attr >= 0) {
            // Four elements is the largest extent drawn, so the buffer covers every write: a
            // 200-byte string type gives 808 bytes, and H5Awrite reads at most 800.
            std::vector<std::uint8_t> bytes(H5Tget_size(type) * 4 + 8);
            for (auto& b : bytes) b = p.ConsumeIntegral<std::uint8_t>();
            H5Awrite(attr, type, bytes.data());
            H5Aclose(attr);
        }
        H5Sclose(space);
        if (own) H5Tclose(type);
    }
}

Built BuildFile(FuzzedDataProvider& p, const std::string& path) {
    Built b;
    // Truncation replaces the file that the previous input left at the same path.
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) return b;
    const int steps = p.ConsumeIntegralInRange(0, 10);
    for (int s = 0; s < steps; ++s) {
        // Drawing from the groups made so far is what produces nesting.
        const std::string parent = b.Groups[p.ConsumeIntegralInRange<std::size_t>(0, b.Groups.size() - 1)];
        std::string name = p.ConsumeRandomLengthString(10);
        // A slash would split the name into a path and "." means the group itself, so step 3 would
        // use "n3" instead.
        if (name.empty() || name.find('/') != std::string::npos || name == "." ) name = "n" + std::to_string(s);
        // The root contributes no text of its own: "/" and "a" give "/a", then "/a" and "b" give
        // "/a/b".
        const std::string full = (parent == "/" ? "" : parent) + "/" + name;
        if (p.ConsumeBool()) {
            const hid_t g = H5Gcreate2(file, full.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            // A name already taken under this parent fails here. The path is not added again, and
            // no attributes are written.
            if (g < 0) continue;
            AddAttributes(p, g);
            H5Gclose(g);
            b.Groups.push_back(full);
        } else {
            hid_t type = PickType(p);
            if (type == H5T_C_S1) type = H5T_NATIVE_INT;
            const int rank = p.ConsumeIntegralInRange(0, 4);
            hsize_t dims[4];
            hsize_t count = 1;
            // Rank 0 leaves count at 1, for a scalar. Extents 2, 3 and 0 give count 0, and the
            // largest case is 6*6*6*6 = 1296 elements.
            for (int d = 0; d < rank; ++d) count *= dims[d] = p.ConsumeIntegralInRange(0, 6);
            const hid_t space = rank == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(rank, dims, nullptr);
            const hid_t set = H5Dcreate2(file, full.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            if (set >= 0) {
                std::vector<std::uint8_t> bytes(count * H5Tget_size(type) + 8);
                for (auto& v : bytes) v = p.ConsumeIntegral<std::uint8_t>();
                // A data set with a zero extent has nothing to write, but it still exists, gets
                // attributes and is listed for reading.
                if (count > 0) H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
                AddAttributes(p, set);
                H5Dclose(set);
                b.Sets.emplace_back(parent, name);
            }
            H5Sclose(space);
        }
    }
    // Every object id has been closed by now; an open one would keep the library from really
    // closing the file before it is read back.
    H5Fclose(file);
    return b;
}

// Extents in the file run from 0 to 6, so -1 and 7 fall outside them, and a lower bound may exceed
// its upper one.
int Bound(FuzzedDataProvider& p) { return p.ConsumeIntegralInRange(-1, 7); }

void ReadBack(FuzzedDataProvider& p, const std::string& path, const Built& b) {
    int id = 0, stat = 0;
    int create = 0, readwrite = 0;
    GetHDF5FileAccess(&create, &readwrite);
    // Set up before the object is constructed and capturing id by reference, so it also covers the
    // early return and a stop during construction.
    tidra::ScopeExit release([&] {
        if (id == 0) return;
        Release("killing the HDF5 object", [&] {
            int killed = 0;
            KillHDF5(id, &killed);
        });
        Check(id == 0, "the HDF5 object outlives its kill");
    });
    ConstructHDF5(id, path, readwrite, &stat);
    if (id == 0 || stat != tidra::SUCCESS_) return;
    const int reads = p.ConsumeIntegralInRange(1, 4);
    for (int r = 0; r < reads; ++r) {
        // Without a recorded set, the read asks the root for a random name, which usually is not
        // there.
        std::string group = "/", name = p.ConsumeRandomLengthString(6);
        if (!b.Sets.empty() && p.ConsumeBool()) {
            const auto& s = b.Sets[p.ConsumeIntegralInRange<std::size_t>(0, b.Sets.size() - 1)];
            group = s.first;
            name = s.second;
        }
        HDF5SetLimits(id, Bound(p), Bound(p), Bound(p), Bound(p), Bound(p), Bound(p), &stat);
        std::optional<int> number;
        // Left empty or set from -1 to 3; only the whole-array readers receive it.
        if (p.ConsumeBool()) number = p.ConsumeIntegralInRange(-1, 3);
        const int lo = p.ConsumeIntegralInRange(0, 1);
        const int kind = p.ConsumeIntegralInRange(0, 3);
        const int rank = p.ConsumeIntegralInRange(1, 3);
        try {
            // Kind 3 reads a hyperslab into floats; 0, 1 and 2 read whole arrays of float, double
            // and int.
            if (kind == 3) {
                std::vector<int> lower(rank), upper(rank);
                for (int d = 0; d < rank; ++d) {
                    lower[d] = Bound(p);
                    upper[d] = Bound(p);
                }
                // All three arrays are passed, but only the one of the chosen rank is allocated.
                tidra::Array1D<float> a1;
                tidra::Array2D<float> a2;
                tidra::Array3D<float> a3;
                if (rank == 1) a1.Allocate(tidra::Bounds<1>{{lower[0]}, {upper[0]}});
                if (rank == 2) a2.Allocate(tidra::Bounds<2>{{lower[0], lower[1]}, {upper[0], upper[1]}});
                if (rank == 3)
                    a3.Allocate(tidra::Bounds<3>{{lower[0], lower[1], lower[2]}, {upper[0], upper[1], upper[2]}});
                HDF5ReadHyperSlab(id, group, name, lower, upper, a1, a2, a3, &stat);
            } else {
                // The argument's value is ignored; its type selects the element type, and if
                // constexpr keeps only the matching reader's call.
                auto read = [&](auto type) {
                    using T = decltype(type);
                    tidra::Array1D<T> a1;
                    tidra::Array2D<T> a2;
                    tidra::Array3D<T> a3;
                    // The upper bound may lie below lo, for example 1 and -1.
                    if (rank == 1) a1 = tidra::Array1D<T>(lo, Bound(p));
                    if (rank == 2) a2 = tidra::Array2D<T>(lo, Bound(p), lo, Bound(p));
                    if (rank == 3) a3 = tidra::Array3D<T>(lo, Bound(p), lo, Bound(p), lo, Bound(p));
                    if constexpr (std::is_same_v<T, float>) HDF5ReadDataR4(id, group, name, a1, a2, a3, number, &stat);
                    if constexpr (std::is_same_v<T, double>) HDF5ReadDataR8(id, group, name, a1, a2, a3, number, &stat);
                    if constexpr (std::is_same_v<T, int>) HDF5ReadDataI4(id, group, name, a1, a2, a3, number, &stat);
                };
                if (kind == 0) read(0.0f);
                if (kind == 1) read(0.0);
                if (kind == 2) read(0);
            }
        } catch (const tidra::StopError&) {
            // A stop ends this read; the object must be idle again.
        }
        // Runs after a normal return as well as after a stop.
        CheckIdle(&LocateObjHDF5(id).Header, "the HDF5 object after a read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Failing HDF5 calls are expected here, so the library's automatic error printing is turned
    // off, once per process.
    static const bool quiet = [] { return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0; }();
    (void)quiet;
    FuzzedDataProvider p(data, size);
    const std::string path = ScratchDir() + "/result.h5";
    RunInput([&] {
        // Both calls draw from the same provider, so the bytes BuildFile consumes decide what is
        // left to steer the reads.
        const Built b = BuildFile(p, path);
        ReadBack(p, path, b);
        int stat = 0;
        const std::vector<HDF5TreeEntry> entries = GatherHDF5Tree(path, &stat);
        for (const HDF5TreeEntry& e : entries) {
            // Fresh for each entry, so no item starts with the values of the one before.
            float minimum = 0, maximum = 0;
            std::string units;
            GetHDF5ItemAttributes(path, e.Record.GroupName, e.Record.ItemName, e.Record.Kind, minimum, maximum, units,
                                  &stat);
        }
        if (p.ConsumeBool()) {
            TreeWindow window;
            FillHDF5Tree(path, PictureModule(), window.Tree, &stat);
            // The window is destroyed by hand so that the record count can be checked straight
            // afterwards; Frame is cleared because its handle is no longer valid.
            platform::DestroyWindow(window.Frame);
            window.Frame = nullptr;
            Check(tidra::TreeRecordCount() == 0, "the tree's records outlive it");
        }
    });
    return 0;
}
