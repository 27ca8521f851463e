// Files of the sediment tests: an initial-state HDF file written as the
// final-values writers of the sediment modules write theirs.
#pragma once

#include "foundation/Instance.h"
#include "grid/GridTypes.h"
#include "hdf/HDFOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace tidra::test {

// Writes Field over the window into a new HDF file: the data set DataSet of
// the group Group (class "Scalar"), instant 1.
template <class View>
void WriteInitialFile(const std::string& path, const std::string& group, const std::string& dataSet, View field,
                      const Size3D& window) {
    namespace HDF = ModuleHDFOutput;
    HDF::HDFOutputHandle h = nullptr;
    int stat = -1, create = 0, first = -1;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::GetHDFConstants(&first);
    HDF::HDFOpenFile(h, h, path, create, &stat);
    ASSERT_EQ(stat, 0);
    HDF::SetHDFOutputParameters(h,
                                {.VGroupName = group,
                                 .VGroupClass = "Scalar",
                                 .OutputNumber = 1,
                                 .DataCode = first,
                                 .DataSetName = dataSet,
                                 .Units = "-",
                                 .FillValue = NullReal,
                                 .ILB = window.ILB,
                                 .IUB = window.IUB,
                                 .JLB = window.JLB,
                                 .JUB = window.JUB,
                                 .KLB = window.KLB,
                                 .KUB = window.KUB},
                                &stat);
    ASSERT_EQ(stat, 0);
    if constexpr (std::is_same_v<View, Array3DView<const float>>)
        HDF::HDFWriteScalar3D(h, field, &stat);
    else
        HDF::HDFWriteScalar2D(h, field, &stat);
    ASSERT_EQ(stat, 0);
    HDF::HDFCloseFile(h, &stat);
}

}  // namespace tidra::test
