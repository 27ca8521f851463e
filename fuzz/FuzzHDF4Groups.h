// An HDF4 file of named V groups holding data sets, as the final-state files
// of the model modules are, described by bytes read front to back and built
// through the HDF4 library, so that the readers meet well-formed files whose
// group names, data set names, number types, ranks, extents and values vary.
// The description of a file the system wrote is taken with Describe: the
// seeds of the final-state targets are the modules' own files so described.
//
// The bytes: a count of groups (mod 8); for each group its name and a count
// of data sets (mod 4); for each data set its name, a number type (one byte,
// an index into Types), a rank (1 + byte mod 4), each extent (1 + byte mod 16)
// and its values in the type's size, the library's order. A name is a length
// byte (mod 40) and its bytes. Missing bytes read as zeros.
#pragma once

#include <mfhdf.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra::fuzz {

struct HDFDataSet {
    std::string Name;
    int32 Type = DFNT_FLOAT32;
    std::vector<int32> Dims;  // the library's order, slowest first
    std::string Values;       // the values' bytes
};

struct HDFGroup {
    std::string Name;
    std::vector<HDFDataSet> Sets;
};

inline constexpr int32 HDFGroupTypes[] = {DFNT_FLOAT32, DFNT_FLOAT64, DFNT_INT32, DFNT_INT16,
                                          DFNT_INT8,    DFNT_UINT8,   DFNT_CHAR8};

// A data set of 4-byte reals.
inline HDFDataSet Reals(std::string name, std::vector<int32> dims, const std::vector<float>& values) {
    HDFDataSet set{.Name = std::move(name), .Type = DFNT_FLOAT32, .Dims = std::move(dims)};
    set.Values.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    return set;
}

namespace hdfgroups {

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint8_t Byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
    std::string Take(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(Byte());
        return s;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

inline std::string Name(ByteReader& r) {
    std::string name = r.Take(r.Byte() % 40);
    name = name.substr(0, name.find('\0'));
    return name.empty() ? std::string("x") : name;  // the library cannot close a file with a nameless entry
}

inline void PutName(std::string& out, const std::string& name) {
    const std::string cut = name.substr(0, 39);
    out += static_cast<char>(cut.size());
    out += cut;
}

inline std::size_t Count(const std::vector<int32>& dims) {
    std::size_t n = 1;
    for (int32 d : dims) n *= static_cast<std::size_t>(d);
    return n;
}

}  // namespace hdfgroups

inline std::vector<HDFGroup> DecodeGroups(std::string_view bytes) {
    hdfgroups::ByteReader r(bytes);
    std::vector<HDFGroup> groups(r.Byte() % 8);
    for (HDFGroup& g : groups) {
        g.Name = hdfgroups::Name(r);
        g.Sets.resize(r.Byte() % 4);
        for (HDFDataSet& s : g.Sets) {
            s.Name = hdfgroups::Name(r);
            s.Type = HDFGroupTypes[r.Byte() % std::size(HDFGroupTypes)];
            s.Dims.resize(1 + r.Byte() % 4);
            for (int32& d : s.Dims) d = 1 + r.Byte() % 16;
            s.Values = r.Take(hdfgroups::Count(s.Dims) * static_cast<std::size_t>(DFKNTsize(s.Type)));
        }
    }
    return groups;
}

// The bytes that DecodeGroups turns into groups (names cut to 39 bytes, at
// most seven groups of three data sets, extents of at most 16).
inline std::string EncodeGroups(const std::vector<HDFGroup>& groups) {
    std::string out;
    const std::size_t n = std::min<std::size_t>(groups.size(), 7);
    out += static_cast<char>(n);
    for (std::size_t g = 0; g < n; ++g) {
        hdfgroups::PutName(out, groups[g].Name);
        const std::size_t sets = std::min<std::size_t>(groups[g].Sets.size(), 3);
        out += static_cast<char>(sets);
        for (std::size_t k = 0; k < sets; ++k) {
            const HDFDataSet& s = groups[g].Sets[k];
            hdfgroups::PutName(out, s.Name);
            std::size_t type = 0;
            while (type + 1 < std::size(HDFGroupTypes) && HDFGroupTypes[type] != s.Type) ++type;
            out += static_cast<char>(type);
            out += static_cast<char>(s.Dims.size() - 1);
            for (int32 d : s.Dims) out += static_cast<char>((d - 1) % 16);
            out += s.Values;
        }
    }
    return out;
}

// Writes the groups to path; false when the library refuses the file.
inline bool BuildGroups(const std::string& path, const std::vector<HDFGroup>& groups) {
    const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
    if (sd == FAIL) return false;
    std::vector<std::vector<int32>> refs(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const HDFDataSet& s : groups[g].Sets) {
            std::vector<int32> dims = s.Dims;
            const int32 id = SDcreate(sd, s.Name.c_str(), s.Type, static_cast<int32>(dims.size()), dims.data());
            if (id == FAIL) continue;
            std::vector<int32> start(dims.size(), 0);
            SDwritedata(id, start.data(), nullptr, dims.data(), const_cast<char*>(s.Values.data()));
            refs[g].push_back(SDidtoref(id));
            SDendaccess(id);
        }
    SDend(sd);
    const int32 file = Hopen(path.c_str(), DFACC_RDWR, 0);
    if (file == FAIL) return false;
    Vstart(file);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int32 vg = Vattach(file, -1, "w");
        if (vg == FAIL) break;
        Vsetname(vg, groups[g].Name.c_str());
        Vsetclass(vg, "Scalar");
        for (int32 ref : refs[g]) Vaddtagref(vg, DFTAG_NDG, ref);
        Vdetach(vg);
    }
    Vend(file);
    Hclose(file);
    return true;
}

// Builds the file at path from a description; false when the library
// refuses it (the input is then no input).
inline bool BuildDescribed(std::string_view description, const std::string& path) {
    return BuildGroups(path, DecodeGroups(description));
}

// The groups of a file that hold data sets directly, with those data sets.
inline std::vector<HDFGroup> Describe(const std::string& path) {
    std::vector<HDFGroup> groups;
    const int32 sd = SDstart(path.c_str(), DFACC_READ);
    const int32 file = Hopen(path.c_str(), DFACC_READ, 0);
    if (sd == FAIL || file == FAIL) return groups;
    Vstart(file);
    for (int32 ref = Vgetid(file, -1); ref != FAIL; ref = Vgetid(file, ref)) {
        const int32 vg = Vattach(file, ref, "r");
        if (vg == FAIL) continue;
        HDFGroup g;
        char name[VGNAMELENMAX + 1] = {};
        Vgetname(vg, name);
        g.Name = name;
        for (int32 m = 0, n = Vntagrefs(vg); m < n; ++m) {
            int32 tag = 0, member = 0;
            if (Vgettagref(vg, m, &tag, &member) == FAIL || tag != DFTAG_NDG) continue;
            const int32 id = SDselect(sd, SDreftoindex(sd, member));
            char setName[H4_MAX_NC_NAME + 1] = {};
            int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, type = 0, attributes = 0;
            if (SDgetinfo(id, setName, &rank, dims, &type, &attributes) != FAIL) {
                HDFDataSet s{.Name = setName, .Type = type, .Dims = std::vector<int32>(dims, dims + rank)};
                s.Values.resize(hdfgroups::Count(s.Dims) * static_cast<std::size_t>(DFKNTsize(type)));
                std::vector<int32> start(s.Dims.size(), 0);
                SDreaddata(id, start.data(), nullptr, s.Dims.data(), s.Values.data());
                g.Sets.push_back(std::move(s));
            }
            SDendaccess(id);
        }
        Vdetach(vg);
        if (!g.Sets.empty()) groups.push_back(std::move(g));
    }
    Vend(file);
    Hclose(file);
    SDend(sd);
    return groups;
}

}  // namespace tidra::fuzz
