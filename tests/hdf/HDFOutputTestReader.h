// Reads back what the HDF4 writers produced, straight through the library, so
// the tests judge the file and not the writer's own bookkeeping.
#pragma once

#include <mfhdf.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tidra::test::hdf4 {

// Opens an HDF4 file through the library and copies its groups, data sets and attributes into
// plain structs that a test can compare. File holds two identifiers for the same path, one for the
// V group calls and one for the SD calls. A group is found by name or reference, its members are
// kept as tag and reference, and DataSetsOf follows those that are data sets over to the SD side.
// The structs own their contents and stay usable after File has closed. The file must have been
// closed by its writer before it is read here.
struct Attribute {
    std::string Name;
    int Type = 0;
    int Count = 0;
    std::vector<float> Reals;
    std::vector<int> Ints;
    std::string Text;
};

// The attributes of a data set or a group, in file order.
struct AttributeList {
    std::vector<Attribute> Attributes;

    // The pointer leads into Attributes, so it holds as long as this list lives and is not
    // changed; a missing name gives null.
    const Attribute* Find(const std::string& name) const {
        for (const Attribute& a : Attributes)
            if (a.Name == name) return &a;
        return nullptr;
    }
    std::vector<std::string> AttributeNames() const {
        std::vector<std::string> names;
        for (const Attribute& a : Attributes) names.push_back(a.Name);
        return names;
    }
};

struct DataSet : AttributeList {
    std::string Name;
    int Ref = 0;
    int Type = 0;
    std::vector<int> Dims;  // the library's order, slowest first
    std::vector<std::string> DimNames;
    std::vector<float> Values;

    // A missing attribute fails the test but returns a marker value, so the test runs on instead
    // of following a null pointer. An attribute that is not a 4-byte real leaves Reals empty and
    // gives the same marker.
    float Real(const std::string& name) const {
        const Attribute* a = Find(name);
        EXPECT_NE(a, nullptr) << "attribute " << name << " of " << Name;
        return a && !a->Reals.empty() ? a->Reals[0] : -12345.0f;
    }
    // Missing attributes fail the test and give an empty string; one of a number type gives an
    // empty string without a failure.
    std::string Text(const std::string& name) const {
        const Attribute* a = Find(name);
        EXPECT_NE(a, nullptr) << "attribute " << name << " of " << Name;
        return a ? a->Text : std::string();
    }
};

struct Group : AttributeList {
    std::string Name;
    std::string Class;
    int Ref = 0;
    std::vector<std::array<int, 2>> Members;  // tag, ref
};

// Decodes three number types, each into its own member. For other types the three stay empty,
// while Type and Count still describe the attribute.
inline Attribute MakeAttribute(const char* name, int32 type, int32 count, const std::vector<char>& buffer) {
    Attribute a;
    a.Name = name;
    a.Type = type;
    a.Count = count;
    if (type == DFNT_FLOAT32) {
        a.Reals.resize(count);
        std::memcpy(a.Reals.data(), buffer.data(), sizeof(float) * count);
    } else if (type == DFNT_INT32) {
        a.Ints.resize(count);
        std::memcpy(a.Ints.data(), buffer.data(), sizeof(int) * count);
    } else if (type == DFNT_CHAR8) {
        // Takes the length from count, because a character attribute need not end in a null
        // character.
        a.Text.assign(buffer.data(), count);
    }
    return a;
}

// An HDF4 file opened for reading through both interfaces.
class File {
public:
    explicit File(const std::string& path) {
        fileId_ = Hopen(path.c_str(), DFACC_READ, 0);
        EXPECT_NE(fileId_, -1) << path;
        // The V interface has to be started on the file identifier before a group can be found or
        // attached.
        Vstart(fileId_);
        sdId_ = SDstart(path.c_str(), DFACC_READ);
        EXPECT_NE(sdId_, -1) << path;
    }
    ~File() {
        // Vend must come before Hclose, which cannot properly close a file whose V interface is
        // still in use.
        SDend(sdId_);
        Vend(fileId_);
        Hclose(fileId_);
    }
    // A copy would hold the same two identifiers and close them a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Lone V groups in file order.
    std::vector<Group> LoneGroups() const {
        std::vector<int32> refs(1000);
        const int32 n = Vlone(fileId_, refs.data(), 1000);
        std::vector<Group> groups;
        // A failed Vlone returns -1, so the loop does not run and the list is empty.
        for (int32 i = 0; i < n; ++i) groups.push_back(GroupByRef(refs[i]));
        return groups;
    }

    std::optional<Group> FindGroup(const std::string& name) const {
        const int32 ref = Vfind(fileId_, name.c_str());
        // Vfind gives zero when no group has the name, and references start at 1.
        if (ref <= 0) return std::nullopt;
        return GroupByRef(ref);
    }

    Group GroupByRef(int32 ref) const {
        Group g;
        g.Ref = ref;
        const int32 id = Vattach(fileId_, ref, "r");
        uint16 length = 0;
        Vgetnamelen(id, &length);
        // One more than the length for the closing null; the zero fill makes a group without a
        // class come out as an empty string.
        std::vector<char> text(length + 1u, '\0');
        Vgetname(id, text.data());
        g.Name = text.data();
        Vgetclassnamelen(id, &length);
        std::vector<char> cls(length + 1u, '\0');
        Vgetclass(id, cls.data());
        g.Class = cls.data();
        const int32 n = Vntagrefs(id);
        for (int32 i = 0; i < n; ++i) {
            int32 tag = 0, r = 0;
            Vgettagref(id, i, &tag, &r);
            g.Members.push_back({tag, r});
        }
        const intn nattrs = Vnattrs(id);
        for (intn i = 0; i < nattrs; ++i) {
            char name[256] = {};
            int32 type = 0, count = 0, size = 0;
            Vattrinfo(id, i, name, &type, &count, &size);
            // The V interface reports the size in bytes; the spare 8 keep the buffer from being
            // empty.
            std::vector<char> buffer(size + 8);
            Vgetattr(id, i, buffer.data());
            g.Attributes.push_back(MakeAttribute(name, type, count, buffer));
        }
        Vdetach(id);
        return g;
    }

    // The data sets that are members of a group, in member order.
    std::vector<DataSet> DataSetsOf(const Group& g) const {
        std::vector<DataSet> sets;
        // Members with another tag, such as nested groups, are left out, so a position in the
        // result can differ from the position in Members.
        for (const auto& m : g.Members)
            if (m[0] == DFTAG_NDG) sets.push_back(DataSetByRef(m[1]));
        return sets;
    }

    // Groups store references while SDselect wants an index. An unknown reference gives -1, which
    // DataSetAt reports as a failure.
    DataSet DataSetByRef(int32 ref) const { return DataSetAt(SDreftoindex(sdId_, ref)); }

    // The reference numbers the file uses, as the library finds its objects.
    int ReferenceCount() const {
        // References are 16-bit numbers, hence 65536 entries. Objects with different tags may
        // share a reference, which is counted once.
        std::vector<bool> used(65536, false);
        int count = 0;
        uint16 tag = 0, ref = 0;
        int32 offset = 0, length = 0;
        // Zero tag and reference start the search at the beginning; what one call leaves in them
        // is the position from which the next goes on.
        for (intn found = Hfind(fileId_, DFTAG_WILDCARD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD);
             found == 0;  // the library's SUCCEED
             found = Hfind(fileId_, DFTAG_WILDCARD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD))
            if (!used[ref]) {
                used[ref] = true;
                ++count;
            }
        return count;
    }

    int DataSetCount() const {
        int32 n = 0, globals = 0;
        SDfileinfo(sdId_, &n, &globals);
        return n;
    }

    DataSet DataSetAt(int32 index) const {
        DataSet d;
        const int32 id = SDselect(sdId_, index);
        EXPECT_NE(id, -1) << "data set index " << index;
        if (id == -1) return d;
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, type = 0, nattrs = 0;
        SDgetinfo(id, name, &rank, dims, &type, &nattrs);
        d.Name = name;
        d.Type = type;
        d.Ref = SDidtoref(id);
        // Grows to the product of the dimensions: 2 and 3 give 6 values.
        std::size_t count = 1;
        for (int32 r = 0; r < rank; ++r) {
            d.Dims.push_back(dims[r]);
            count *= dims[r];
            char dimName[H4_MAX_NC_NAME + 1] = {};
            int32 size = 0, dimType = 0, dimAttrs = 0;
            SDdiminfo(SDgetdimid(id, r), dimName, &size, &dimType, &dimAttrs);
            d.DimNames.push_back(dimName);
        }
        d.Values.resize(count);
        int32 start[H4_MAX_VAR_DIMS] = {};
        // Start zero, no stride and the full dimensions read the whole set; an empty one has
        // nothing to read.
        if (count > 0) SDreaddata(id, start, nullptr, dims, d.Values.data());
        for (int32 i = 0; i < nattrs; ++i) {
            char an[H4_MAX_NC_NAME + 1] = {};
            int32 at = 0, ac = 0;
            SDattrinfo(id, i, an, &at, &ac);
            // The SD call reports a number of values and not bytes, so 8 bytes are allowed for
            // each, the widest number type: 3 values give 32.
            std::vector<char> buffer(static_cast<std::size_t>(ac) * 8 + 8);
            SDreadattr(id, i, buffer.data());
            d.Attributes.push_back(MakeAttribute(an, at, ac, buffer));
        }
        SDendaccess(id);
        return d;
    }

private:
    int32 fileId_ = -1;
    int32 sdId_ = -1;
};

}  // namespace tidra::test::hdf4
