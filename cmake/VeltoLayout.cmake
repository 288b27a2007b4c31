# The install layout from GNUInstallDirs, mirrored in the build tree so that a program finds its
# component and catalogs by the same relative paths before and after installation.

# Each folder relative to the prefix; a folder outside it could not be mirrored or relocated.
foreach(dir BINDIR LIBDIR DATADIR LOCALEDIR)
  file(RELATIVE_PATH VELTO_${dir} ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_${dir}})
  if(VELTO_${dir} MATCHES "^\\.\\./" OR IS_ABSOLUTE "${VELTO_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} (${CMAKE_INSTALL_FULL_${dir}}) must lie below CMAKE_INSTALL_PREFIX")
  endif()
endforeach()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${VELTO_BINDIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${VELTO_LIBDIR})
set(VELTO_BUILD_LOCALEDIR ${CMAKE_BINARY_DIR}/${VELTO_LOCALEDIR})

file(RELATIVE_PATH VELTO_BINDIR_TO_LIBDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH VELTO_LIBDIR_TO_LOCALEDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})

# Programs find the host library next to the component; both stay relocatable as a whole tree.
set(CMAKE_BUILD_RPATH ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(VELTO_PROGRAM_RPATH "$ORIGIN/${VELTO_BINDIR_TO_LIBDIR}")
set(VELTO_LIBRARY_RPATH "$ORIGIN")

# The libraries' ABI version: the major version, or major.minor while that is 0 (each 0.x release
# may break the ABI).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VELTO_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(VELTO_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
# The component is loaded by its file name with the ABI version, so no development symlink is
# needed at run time.
set(VELTO_COMPONENT_FILE_NAME libvelto.so.${VELTO_SOVERSION})

set(VELTO_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/installlayout.hpp.in
  ${VELTO_GENERATED_INCLUDE_DIR}/velto/installlayout.hpp @ONLY)
add_library(velto-install-layout INTERFACE)
target_include_directories(velto-install-layout INTERFACE $<BUILD_INTERFACE:${VELTO_GENERATED_INCLUDE_DIR}>)
