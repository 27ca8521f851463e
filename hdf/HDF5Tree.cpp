// The walk of an HDF5 result file for the result browser's tree, and the
// attribute reader of one tree item.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace ModuleHDF5 {

using detail::Hid;
using detail::LibraryName;

namespace {

// Lists the items of an HDF5 file and reads the attributes of a single item on request.
// GatherHDF5Tree puts the file entry at index 0 and AddHDF5TreeGroup appends the members depth
// first, so an entry's parent index points to an entry before it. DataSetRecord and
// MakeHDF5ItemRecord turn library answers into fixed-size records, where an extent too large for
// an int is held at the largest int. GetHDF5ItemAttributes works on its own: it opens the file
// again and finds the item by group and item name.
int ExtentAsInt(hsize_t extent) {
    return extent > static_cast<hsize_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(extent);
}

// Full name of member `index` of an open group, in increasing name order.
bool MemberName(hid_t group, hsize_t index, std::string& name) {
    // The call without a buffer returns the length without the terminator, so a name of 7
    // characters needs 8 bytes in the second call.
    const ssize_t length = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, index, nullptr, 0, H5P_DEFAULT);
    if (length < 0) return false;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    if (H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, index, buffer.data(), buffer.size(),
                           H5P_DEFAULT) < 0)
        return false;
    name.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

// Rank and number type stay -1 when the library cannot supply them, so the data set is still
// listed. A scalar data set has rank 0 and no extents.
HDF5ItemRecord DataSetRecord(hid_t dataSet, const std::string& name, std::string_view fileName,
                             const std::string& path) {
    int rank = -1;
    std::vector<hsize_t> dims;
    Hid space(H5Dget_space(dataSet), H5Sclose);
    if (space.Valid()) {
        rank = H5Sget_simple_extent_ndims(space.Get());
        if (rank > 0) {
            dims.resize(static_cast<std::size_t>(rank));
            // Without extents the record still keeps its rank; MakeHDF5ItemRecord then copies
            // none.
            if (H5Sget_simple_extent_dims(space.Get(), dims.data(), nullptr) < 0) dims.clear();
        }
    }
    int numberType = -1;
    Hid type(H5Dget_type(dataSet), H5Tclose);
    if (type.Valid()) numberType = HDF5NumberType(H5Tget_class(type.Get()), H5Tget_size(type.Get()));
    return MakeHDF5ItemRecord(HDF5ItemDataSet, name, fileName, path, rank, numberType, dims);
}

// Appends the members of an open group under entry `parent`, recursively.
// `ancestors` holds the object addresses of the groups being walked, so a
// group linked into its own subtree is listed but not walked a second time.
void AddHDF5TreeGroup(hid_t location, const std::string& path, int depth, int parent,
                      std::vector<HDF5TreeEntry>& entries, std::string_view fileName,
                      std::vector<haddr_t>& ancestors) {
    H5G_info_t info{};
    // A failed call ends the walk of this group only: entries already appended stay, and the
    // caller goes on with its next member.
    if (H5Gget_info(location, &info) < 0 || info.nlinks == 0) return;
    for (hsize_t index = 0; index < info.nlinks; ++index) {
        std::string fullName;
        if (!MemberName(location, index, fullName)) return;
        H5L_info_t link{};
        // Name, link and object are fetched with the same index type and order as in MemberName,
        // otherwise one index would mean different members.
        if (H5Lget_info_by_idx(location, ".", H5_INDEX_NAME, H5_ITER_INC, index, &link, H5P_DEFAULT) < 0) return;
        if (link.type != H5L_TYPE_HARD) continue;  // soft and external links are not members shown
        Hid object(H5Oopen_by_idx(location, ".", H5_INDEX_NAME, H5_ITER_INC, index, H5P_DEFAULT), H5Oclose);
        if (!object.Valid()) return;
        const std::string name = tidra::Trim(fullName);

        switch (H5Iget_type(object.Get())) {
        case H5I_DATASET:
            entries.push_back({DataSetRecord(object.Get(), name, fileName, path), parent});
            break;
        case H5I_GROUP: {
            entries.push_back({MakeHDF5ItemRecord(HDF5ItemGroup, name, fileName, path), parent});
            // The position is taken before the recursion appends more entries. An index also stays
            // valid when the vector grows and moves its elements, which a pointer would not.
            const int item = static_cast<int>(entries.size()) - 1;
            H5O_info_t objectInfo{};
            if (H5Oget_info2(object.Get(), &objectInfo, H5O_INFO_BASIC) < 0) break;
            // Example: if /A/B is a hard link to /A, the list holds the addresses of the root and
            // of A when B is reached. B has A's address, so it keeps its entry but gets no
            // children.
            if (std::find(ancestors.begin(), ancestors.end(), objectInfo.addr) != ancestors.end()) break;
            // The root path already ends in a slash: "/" and "Run" give "/Run", while "/Run" and
            // "Depth" give "/Run/Depth".
            const std::string memberPath = path == "/" ? "/" + name : path + "/" + name;
            ancestors.push_back(objectInfo.addr);
            AddHDF5TreeGroup(object.Get(), memberPath, depth + 1, item, entries, fileName, ancestors);
            // Only the groups on the current path stay in the list, so a group linked from two
            // sibling groups is walked under both.
            ancestors.pop_back();
            break;
        }
        default:
            break;  // named types and other objects get no item
        }
    }
}

// Reads one scalar 4-byte real attribute; false when it cannot be read.
bool ReadRealAttribute(hid_t object, const char* name, float& value) {
    // The library answers 0 for an absent attribute and a negative value for a failure; both end
    // here.
    if (H5Aexists(object, name) <= 0) return false;
    Hid attr(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (!attr.Valid()) return false;
    Hid space(H5Aget_space(attr.Get()), H5Sclose);
    // There is room for one float only, and the library would write all the values of a larger
    // attribute.
    if (!space.Valid() || H5Sget_simple_extent_npoints(space.Get()) != 1) return false;
    // Reading into a local leaves the caller's value untouched when the read fails.
    float read = 0.0f;
    if (H5Aread(attr.Get(), H5T_NATIVE_FLOAT, &read) < 0) return false;
    value = read;
    return true;
}

bool ReadUnitsAttribute(hid_t object, std::string& units) {
    if (H5Aexists(object, "Units") <= 0) return false;
    Hid attr(H5Aopen(object, "Units", H5P_DEFAULT), H5Aclose);
    if (!attr.Valid()) return false;
    // The memory type is a blank-padded string without terminator, as long as the buffer below. A
    // stored "m" arrives as "m" followed by blanks up to HDF5ItemTextLength.
    Hid type(H5Tcopy(H5T_FORTRAN_S1), H5Tclose);
    if (!type.Valid() || H5Tset_size(type.Get(), HDF5ItemTextLength) < 0) return false;
    // The attribute may be a single string or hold several: read only a scalar.
    Hid space(H5Aget_space(attr.Get()), H5Sclose);
    if (!space.Valid() || H5Sget_simple_extent_npoints(space.Get()) != 1) return false;
    std::string buffer(HDF5ItemTextLength, ' ');
    if (H5Aread(attr.Get(), type.Get(), buffer.data()) < 0) return false;
    units = buffer;
    return true;
}

}  // namespace

// Only class and size in bytes count, not sign or byte order: an unsigned 4-byte integer also
// gives 1. Other classes and sizes give -1.
int HDF5NumberType(H5T_class_t TypeClass, std::size_t TypeSize) {
    if (TypeClass == H5T_INTEGER && TypeSize == 4) return 1;
    if (TypeClass == H5T_FLOAT && TypeSize == 4) return 2;
    if (TypeClass == H5T_INTEGER && TypeSize == 8) return 3;
    if (TypeClass == H5T_FLOAT && TypeSize == 8) return 4;
    return -1;
}

// LibraryDims comes in the library's order, slowest extent first, and the record holds the fastest
// first. The three texts are brought to HDF5ItemTextLength.
HDF5ItemRecord MakeHDF5ItemRecord(int Kind, std::string_view ItemName, std::string_view FileName,
                                  std::string_view GroupName, int Rank, int NumberType,
                                  std::span<const hsize_t> LibraryDims) {
    HDF5ItemRecord r;
    r.Kind = Kind;
    r.FileName = tidra::CutPad(FileName, HDF5ItemTextLength);
    r.GroupName = tidra::CutPad(GroupName, HDF5ItemTextLength);
    r.ItemName = tidra::CutPad(ItemName, HDF5ItemTextLength);
    // The record has seven slots: a higher rank keeps its seven fastest extents.
    r.Rank = Rank < 0 ? -1 : std::min(Rank, HDF5ItemMaxRank);
    r.NumberType = NumberType;
    // An unknown rank makes this -1 and the loop does not run; a rank without extents makes it 0.
    const int known = std::min<int>(r.Rank, static_cast<int>(LibraryDims.size()));
    // Read from the back: library extents 10, 20, 30 become 30, 20, 10. With nine extents the last
    // seven are taken and the first two dropped.
    for (int d = 0; d < known; ++d)
        r.Dims[static_cast<std::size_t>(d)] = ExtentAsInt(LibraryDims[LibraryDims.size() - 1 - static_cast<std::size_t>(d)]);
    return r;
}

// The result is empty only when the library or the file cannot be opened. Otherwise it holds at
// least the file entry, even if the root group does not open.
std::vector<HDF5TreeEntry> GatherHDF5Tree(std::string_view FileName, int* STAT) {
    std::vector<HDF5TreeEntry> entries;
    const herr_t opened = H5open();
    if (opened < 0) {
        tidra::SetStat(STAT, static_cast<int>(opened));
        return entries;
    }
    const std::string name = LibraryName(FileName);
    const hid_t file = H5Fopen(platform::NativePath(name).c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        tidra::SetStat(STAT, -1);
        return entries;
    }
    // Must be the first entry: the walk below passes 0 as the parent of the root's members, and -1
    // marks the entry without a parent.
    entries.push_back({MakeHDF5ItemRecord(HDF5ItemFile, name, name, "/"), -1});
    {
        // The inner block closes the root group before H5Fclose; an identifier still open would
        // keep the file open in the library.
        Hid root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
        if (root.Valid()) {
            std::vector<haddr_t> ancestors;
            H5O_info_t rootInfo{};
            // With the root's address in the list, a link back to the root is listed but not
            // walked again.
            if (H5Oget_info2(root.Get(), &rootInfo, H5O_INFO_BASIC) >= 0) ancestors.push_back(rootInfo.addr);
            AddHDF5TreeGroup(root.Get(), "/", 1, 0, entries, name, ancestors);
        }
    }
    tidra::SetStat(STAT, H5Fclose(file) < 0 ? -1 : 0);
    return entries;
}

// Minimum and Maximum keep the caller's values when the attribute is absent or unreadable, so the
// caller should set them beforehand. For a data set the same holds for Units.
void GetHDF5ItemAttributes(std::string_view FileName, std::string_view GroupName, std::string_view ItemName,
                           int Kind, float& Minimum, float& Maximum, std::string& Units, int* STAT) {
    const herr_t opened = H5open();
    if (opened < 0) {
        tidra::SetStat(STAT, static_cast<int>(opened));
        return;
    }
    const std::string fileName = LibraryName(FileName);
    const hid_t file = H5Fopen(platform::NativePath(fileName).c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        tidra::SetStat(STAT, -1);
        return;
    }
    const std::string group = LibraryName(GroupName);
    const std::string item = LibraryName(ItemName);
    int result = 0;
    if (Kind == HDF5ItemDataSet) {
        Hid groupID(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
        if (!groupID.Valid()) {
            result = -1;
        } else {
            Hid dataSet(H5Dopen2(groupID.Get(), item.c_str(), H5P_DEFAULT), H5Dclose);
            if (dataSet.Valid()) {
                ReadRealAttribute(dataSet.Get(), "Minimum", Minimum);
                ReadRealAttribute(dataSet.Get(), "Maximum", Maximum);
                ReadUnitsAttribute(dataSet.Get(), Units);
            }
        }
    } else if (Kind == HDF5ItemGroup) {
        // For a group directly under the root the path starts with two slashes, which the library
        // reads as one.
        const std::string path = group + "/" + item;
        Hid groupID(H5Gopen2(file, path.c_str(), H5P_DEFAULT), H5Gclose);
        if (!groupID.Valid()) {
            result = -1;
        } else {
            ReadRealAttribute(groupID.Get(), "Minimum", Minimum);
            ReadRealAttribute(groupID.Get(), "Maximum", Maximum);
            // HDF5CreateGroup gives its groups no "Units" attribute, so blanks replace whatever
            // text the caller passed in.
            Units = tidra::Blanks(HDF5ItemTextLength);
        }
    }
    // The group and data-set identifiers are closed by now, as their blocks have ended.
    const herr_t closed = H5Fclose(file);
    tidra::SetStat(STAT, result < 0 ? result : (closed < 0 ? -1 : 0));
}

}  // namespace ModuleHDF5
