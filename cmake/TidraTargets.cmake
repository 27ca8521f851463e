# Libraries of Tidra and the seam that lets a test put a module's recording
# fake in place of the real library.
#
# A dependency on one of our libraries, tidra_<module>, is written as a seam:
# it resolves to tidra_fake_<module> in an executable whose TIDRA_FAKES
# property lists <module> (only tidra_test sets it), and to tidra_<module>
# everywhere else. So a test links either the real library or its fake, never
# both, and the libraries between them need not know.

# The link item for a dependency: a seam for our libraries, the name as given
# for anything else.
function(tidra_seam out dep)
  if(NOT dep MATCHES "^tidra_fake_" AND dep MATCHES "^tidra_(.+)$")
    set(module ${CMAKE_MATCH_1})
    set(${out} "$<IF:$<IN_LIST:${module},$<TARGET_PROPERTY:TIDRA_FAKES>>,tidra_fake_${module},tidra_${module}>"
        PARENT_SCOPE)
  else()
    set(${out} "${dep}" PARENT_SCOPE)
  endif()
endfunction()

function(tidra_link_seams target scope)
  set(items)
  foreach(dep IN LISTS ARGN)
    tidra_seam(item ${dep})
    list(APPEND items "${item}")
  endforeach()
  if(items)
    target_link_libraries(${target} ${scope} ${items})
  endif()
endfunction()

# The listed files and every file of the current folder matching one of globs,
# less those matching one of excludes, into out.
function(tidra_collect_sources out sources globs excludes)
  set(srcs ${sources})
  foreach(g IN LISTS globs)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    list(APPEND srcs ${found})
  endforeach()
  foreach(g IN LISTS excludes)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    if(found)
      list(REMOVE_ITEM srcs ${found})
    endif()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# One static library per subsystem. Sources are the listed files and every
# .cpp of the folder matching one of GLOBS, less those matching one of EXCLUDE.
# MODEL marks a model library: it is linked into the shared-library check.
#
# SHARED (with TIDRA_SHARED_LIBRARIES on) makes a shared library named
# OUTPUT_NAME that holds only its own sources. Its DEPS are not linked into it:
# they pass to the program that links it, which holds them once, and the
# library's references bind to the program's copies when it is loaded (the
# programs export their symbols, see the top-level CMakeLists.txt). So a
# program and its shared library share one copy of every module's state (the
# window system, the units, the logs, the HDF objects). The program finds the
# library through the RUNPATH the build gives it (the library's build folder).
function(tidra_library name)
  cmake_parse_arguments(ARG "MODEL;SHARED" "OUTPUT_NAME" "SOURCES;GLOBS;EXCLUDE;DEPS" ${ARGN})
  tidra_collect_sources(srcs "${ARG_SOURCES}" "${ARG_GLOBS}" "${ARG_EXCLUDE}")
  if(NOT srcs)
    return()  # nothing built in this folder yet
  endif()
  if(ARG_SHARED AND TIDRA_SHARED_LIBRARIES)
    add_library(${name} SHARED ${srcs})
    if(ARG_OUTPUT_NAME)
      set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    # Compiled with the dependencies' headers and definitions, linked without them.
    foreach(dep IN LISTS ARG_DEPS)
      target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    tidra_link_seams(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  tidra_link_seams(${name} PUBLIC ${ARG_DEPS})
  if(ARG_MODEL)
    set_property(GLOBAL APPEND PROPERTY TIDRA_MODEL_LIBRARIES ${name})
  endif()
endfunction()

# Every .cpp of the folder must be built by one of the named targets.
function(tidra_check_folder_sources)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(built)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      get_target_property(s ${t} SOURCES)
      foreach(f IN LISTS s)
        get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND built ${f})
      endforeach()
    endif()
  endforeach()
  foreach(f IN LISTS all)
    if(NOT f IN_LIST built)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      message(FATAL_ERROR "${rel} belongs to no library: add it to one in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

# The libraries whose step loops run in vector instructions (foundation/
# Vectorize.h): their loops compute a value for every element of a row and
# keep some, and a division whose result is thrown away must not stop the
# compiler from doing so. Floating-point exceptions are never trapped or read
# in this program, and the flag changes no computed value. Where the building
# machine has AVX2 the loops use its wider vectors (TIDRA_AVX2); a multiply
# and an add are never fused, so every value keeps the bits of the plain
# loop on any machine.
include(CheckCXXSourceRuns)
check_cxx_source_runs("int main() { return __builtin_cpu_supports(\"avx2\") ? 0 : 1; }" TIDRA_HOST_HAS_AVX2)
option(TIDRA_AVX2 "Build the step loops for AVX2 (on when the building machine has it)" ${TIDRA_HOST_HAS_AVX2})
function(tidra_vector_loops)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-trapping-math -ffp-contract=off)
    if(TIDRA_AVX2)
      target_compile_options(${target} PRIVATE -mavx2)
    endif()
  endforeach()
endfunction()
