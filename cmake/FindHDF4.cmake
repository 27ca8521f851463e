# Finds the HDF4 library with its SD (multi-file) layer: HDF4::HDF4.
find_path(HDF4_INCLUDE_DIR NAMES mfhdf.h PATH_SUFFIXES hdf)
find_library(HDF4_MFHDF_LIBRARY NAMES mfhdf mfhdfalt)
find_library(HDF4_DF_LIBRARY NAMES df dfalt)
find_package(ZLIB REQUIRED)
find_package(JPEG)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HDF4 REQUIRED_VARS HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)
if(HDF4_FOUND AND NOT TARGET HDF4::HDF4)
  add_library(HDF4::HDF4 INTERFACE IMPORTED)
  set(_hdf4_libs ${HDF4_MFHDF_LIBRARY} ${HDF4_DF_LIBRARY} ZLIB::ZLIB)
  if(JPEG_FOUND)
    list(APPEND _hdf4_libs JPEG::JPEG)
  endif()
  set_target_properties(HDF4::HDF4 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${HDF4_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_hdf4_libs}")
endif()
mark_as_advanced(HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)
