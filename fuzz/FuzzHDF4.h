// An HDF4 result file built through the HDF4 library from the fuzzer's bytes:
// data set names, ranks, extents, number types and attributes, V groups, their
// members and their nesting. Shared by the HDF4 reader's and the browser's
// targets.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <mfhdf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tidra::fuzz {

// Builds the file in two passes over one path: the SD calls write the data sets and close it, then
// the H and V calls reopen it to add groups that point at those sets by reference number. Both
// passes draw names here, where a known name may be picked again, so duplicates occur. The two
// name lists grow as entries are made, which lets a caller seed them and look the names up
// afterwards.
inline std::string Name(FuzzedDataProvider& p, const std::vector<std::string>& known) {
    if (!known.empty() && p.ConsumeBool()) return known[p.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
    std::string name = p.ConsumeRandomLengthString(12);
    name = name.substr(0, name.find('\0'));
    return name.empty() ? std::string("x") : name;  // the library's files cannot close with a nameless entry
}

// Writes the file; returns the data sets' references.
inline std::vector<int> BuildFile(FuzzedDataProvider& p, const std::string& path, std::vector<std::string>& groupNames,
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
        // Extents 2, 3 and 4 give a count of 24; the largest, 6 in all four ranks, gives 1296, far
        // from overflow.
        for (int d = 0; d < rank; ++d) count *= dims[d] = p.ConsumeIntegralInRange(1, 6);
        const int32 sds = SDcreate(sd, name.c_str(), type, rank, dims);
        if (sds == FAIL) continue;
        setNames.push_back(name);
        // Eight bytes a value fit the widest type in the table, DFNT_FLOAT64; narrower types use
        // the front of the buffer.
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
            // Room for four values of eight bytes, the most that n and the types allow.
            std::uint8_t values[32];
            for (auto& v : values) v = p.ConsumeIntegral<std::uint8_t>();
            SDsetattr(sds, an.c_str(), at, n, values);
        }
        // The reference outlives the data set's id, so it is taken before access ends and serves
        // the groups after the reopening.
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
        // Without the test for empty refs, size() - 1 would wrap around.
        for (int m = 0; m < members && !refs.empty(); ++m)
            Vaddtagref(vg, DFTAG_NDG, refs[p.ConsumeIntegralInRange<std::size_t>(0, refs.size() - 1)]);
        // The parent is drawn before vg joins the list, so a group is nested in an earlier one and
        // no cycle can form.
        if (!groups.empty() && p.ConsumeBool())
            Vinsert(groups[p.ConsumeIntegralInRange<std::size_t>(0, groups.size() - 1)], vg);
        groups.push_back(vg);
    }
    // Groups stay attached until here because later ones may still be inserted into them.
    for (int32 vg : groups) Vdetach(vg);
    Vend(file);
    Hclose(file);
    return refs;
}

}  // namespace tidra::fuzz
