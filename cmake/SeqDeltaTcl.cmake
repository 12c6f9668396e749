# The Tcl the package is built for, found through its tclsh: the one that
# TCL_TCLSH names (-DTCL_TCLSH=/path/to/tclsh9.0), else the first of tclsh,
# tclsh9.0 and tclsh8.6 on the PATH. That tclsh tells its version and where its headers and libraries were
# installed, and tcl.h, the stub library and the shared library of that
# version are looked for there only, so that a machine with two Tcl
# versions never mixes the headers of one with the libraries of the
# other. Tk is not needed.
#
# Sets, in the cache: TCL_TCLSH, TCL_INCLUDE_PATH, TCL_STUB_LIBRARY,
# TCL_LIBRARY (the shared library, for the programs that embed an
# interpreter: the binding tests and a benchmark helper). Sets:
# TCL_VERSION_STRING (8.6, 9.0), TCL_PATCH_LEVEL, TCL_MAJOR_VERSION,
# TCL_SCRIPT_LIBRARY (the tclsh's own script library).

find_program(TCL_TCLSH NAMES tclsh tclsh9.0 tclsh8.6
  DOC "tclsh of the Tcl to build the package for")
if(NOT TCL_TCLSH)
  message(FATAL_ERROR "No tclsh found. Install Tcl 8.6 or 9.0 with its "
    "headers (Debian: tcl-dev or tcl9.0-dev), or name the tclsh of the Tcl "
    "to build for with -DTCL_TCLSH=/path/to/tclsh.")
endif()
if(NOT EXISTS "${TCL_TCLSH}")
  message(FATAL_ERROR "TCL_TCLSH: ${TCL_TCLSH} does not exist; name the "
    "tclsh with its whole path (-DTCL_TCLSH=/usr/bin/tclsh9.0)")
endif()

# What was found for another tclsh (an earlier configure of this build
# directory, or CMake's own FindTCL) is looked for again.
if(NOT "${TCL_TCLSH}" STREQUAL "${_SEQDELTA_TCL_FOUND_FOR}")
  unset(TCL_INCLUDE_PATH CACHE)
  unset(TCL_STUB_LIBRARY CACHE)
  unset(TCL_LIBRARY CACHE)
endif()

execute_process(
  COMMAND ${TCL_TCLSH} ${CMAKE_CURRENT_LIST_DIR}/tclinfo.tcl
  OUTPUT_VARIABLE _tcl_info
  ERROR_VARIABLE _tcl_error
  RESULT_VARIABLE _tcl_rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
list(LENGTH _tcl_info _tcl_fields)
if(NOT _tcl_rc EQUAL 0 OR NOT _tcl_fields EQUAL 6)
  message(FATAL_ERROR "${TCL_TCLSH} did not say where its Tcl is installed: "
    "${_tcl_error}")
endif()
list(GET _tcl_info 0 TCL_VERSION_STRING)
list(GET _tcl_info 1 TCL_PATCH_LEVEL)
list(GET _tcl_info 2 _tcl_includedir)
list(GET _tcl_info 3 _tcl_libdir)
list(GET _tcl_info 4 _tcl_dllfile)
list(GET _tcl_info 5 TCL_SCRIPT_LIBRARY)
string(REGEX MATCH "^[0-9]+" TCL_MAJOR_VERSION "${TCL_VERSION_STRING}")
if(TCL_VERSION_STRING VERSION_LESS 8.6 OR TCL_MAJOR_VERSION GREATER 9)
  message(FATAL_ERROR "${TCL_TCLSH} runs Tcl ${TCL_PATCH_LEVEL}; "
    "the package builds for Tcl 8.6 and 9")
endif()
string(REPLACE "." "" _tcl_nodot "${TCL_VERSION_STRING}")

find_path(TCL_INCLUDE_PATH tcl.h
  PATHS "${_tcl_includedir}" "${_tcl_includedir}/tcl${TCL_VERSION_STRING}"
  NO_DEFAULT_PATH
  DOC "Directory of the tcl.h of the Tcl that TCL_TCLSH runs")
if(NOT TCL_INCLUDE_PATH)
  message(FATAL_ERROR "tcl.h of Tcl ${TCL_VERSION_STRING} not found in "
    "${_tcl_includedir}, where ${TCL_TCLSH} says it was installed. Install "
    "its development files (Debian: tcl${TCL_VERSION_STRING}-dev).")
endif()
file(STRINGS "${TCL_INCLUDE_PATH}/tcl.h" _tcl_header_version
  REGEX "^#[ \t]*define[ \t]+TCL_VERSION[ \t]")
string(REGEX MATCH "\"[^\"]*\"" _tcl_header_version "${_tcl_header_version}")
if(NOT _tcl_header_version STREQUAL "\"${TCL_VERSION_STRING}\"")
  message(FATAL_ERROR "${TCL_INCLUDE_PATH}/tcl.h is of Tcl "
    "${_tcl_header_version}, ${TCL_TCLSH} runs Tcl ${TCL_VERSION_STRING}")
endif()

# The unversioned names come last: on a machine with several versions
# they belong to the default one.
find_library(TCL_STUB_LIBRARY
  NAMES tclstub${TCL_VERSION_STRING} tclstub${_tcl_nodot} tclstub
  PATHS "${_tcl_libdir}"
  NO_DEFAULT_PATH
  DOC "Stub library of the Tcl that TCL_TCLSH runs")
if(NOT TCL_STUB_LIBRARY)
  message(FATAL_ERROR "The stub library of Tcl ${TCL_VERSION_STRING} "
    "(libtclstub${TCL_VERSION_STRING}.a) not found in ${_tcl_libdir}, "
    "where ${TCL_TCLSH} says it was installed")
endif()

set(_tcl_library_names tcl${TCL_VERSION_STRING} tcl${_tcl_nodot} tcl)
if(_tcl_dllfile)
  list(INSERT _tcl_library_names 0 "${_tcl_dllfile}")
endif()
find_library(TCL_LIBRARY
  NAMES ${_tcl_library_names}
  PATHS "${_tcl_libdir}"
  NO_DEFAULT_PATH
  DOC "Shared library of the Tcl that TCL_TCLSH runs")
if(NOT TCL_LIBRARY)
  message(FATAL_ERROR "The library of Tcl ${TCL_VERSION_STRING} "
    "(libtcl${TCL_VERSION_STRING}.so) not found in ${_tcl_libdir}, "
    "where ${TCL_TCLSH} says it was installed")
endif()

set(_SEQDELTA_TCL_FOUND_FOR "${TCL_TCLSH}" CACHE INTERNAL "")
# For scripts that read the build directory's cache (tests/run-all.sh).
set(SEQDELTA_TCL_VERSION "${TCL_VERSION_STRING}" CACHE INTERNAL "")
if(NOT "${_SEQDELTA_TCL_REPORTED}" STREQUAL "${TCL_TCLSH};${TCL_PATCH_LEVEL}")
  message(STATUS "Tcl ${TCL_PATCH_LEVEL}: ${TCL_TCLSH}, "
    "headers ${TCL_INCLUDE_PATH}, stubs ${TCL_STUB_LIBRARY}")
  set(_SEQDELTA_TCL_REPORTED "${TCL_TCLSH};${TCL_PATCH_LEVEL}" CACHE INTERNAL "")
endif()
