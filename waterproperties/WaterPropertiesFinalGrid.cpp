// ModuleWaterProperties: the grid a final-state file was written for, as the
// HDF4 file holds it, so that a run starts only from a file of its own grid.
#include "waterproperties/WaterPropertiesRecords.h"

#include "platform/FileUnits.h"

#include <mfhdf.h>

#include <string>
#include <vector>

namespace ModuleWaterProperties {

std::vector<int> FinalFileExtents(const std::string& File, const std::string& DataSetName) {
    std::vector<int> extents;
    const int32 sd = SDstart(platform::NativePath(File).c_str(), DFACC_READ);
    if (sd == FAIL) return extents;
    const int32 index = SDnametoindex(sd, DataSetName.c_str());
    if (index != FAIL) {
        const int32 set = SDselect(sd, index);
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 rank = 0, type = 0, attributes = 0;
        int32 dims[H4_MAX_VAR_DIMS] = {};
        if (set != FAIL && SDgetinfo(set, name, &rank, dims, &type, &attributes) != FAIL)
            for (int32 r = 0; r < rank; ++r) extents.push_back(static_cast<int>(dims[r]));
        if (set != FAIL) SDendaccess(set);
    }
    SDend(sd);
    return extents;
}

}  // namespace ModuleWaterProperties
