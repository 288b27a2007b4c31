# What `cmake --install` and the Debian package lay down: the host library with its headers, a
# CMake package and a pkg-config file; the component; the programs with their manual pages,
# shell completions and systemd unit; catalogs (host/translations), examples and documents.
include(CMakePackageConfigHelpers)
# Manual pages and the changelog go compressed, as man and Debian expect them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

set_target_properties(velto-host PROPERTIES EXPORT_NAME host)
install(TARGETS velto-host EXPORT VeltoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velto)
install(DIRECTORY host/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velto)
# The component is loaded by its versioned file name: no development link.
install(TARGETS velto-component LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)

set(VELTO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velto)
install(EXPORT VeltoTargets NAMESPACE Velto:: DESTINATION ${VELTO_CMAKE_DIR})
configure_package_config_file(cmake/VeltoConfig.cmake.in ${CMAKE_BINARY_DIR}/VeltoConfig.cmake
  INSTALL_DESTINATION ${VELTO_CMAKE_DIR})
# As the libraries' ABI version: 0.x releases may break it at every minor one.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VeltoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VeltoConfig.cmake ${CMAKE_BINARY_DIR}/VeltoConfigVersion.cmake
  DESTINATION ${VELTO_CMAKE_DIR})

# The .pc file finds the prefix from its own folder, so an unpacked tree works where it lies.
file(RELATIVE_PATH VELTO_PCFILEDIR_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VELTO_PCFILEDIR_TO_PREFIX "${VELTO_PCFILEDIR_TO_PREFIX}")
configure_file(cmake/velto-host.pc.in ${CMAKE_BINARY_DIR}/velto-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velto-host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VELTO_BUILD_APPS)
  install(TARGETS velto-cli velto-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(VELTO_MAN_PAGES)
  foreach(page velto.1 velto-server.1)
    configure_file(dist/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
      COMMAND ${GZIP_EXECUTABLE} -9nkf ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${CMAKE_BINARY_DIR}/man/${page} VERBATIM)
    list(APPEND VELTO_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(velto-man-pages ALL DEPENDS ${VELTO_MAN_PAGES})
  install(FILES ${VELTO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES dist/completions/velto.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME velto)
  install(FILES dist/completions/velto-server.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velto-server)
  install(FILES dist/completions/_velto dist/completions/_velto-server
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES dist/completions/velto.fish dist/completions/velto-server.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  configure_file(dist/systemd/velto-server.service.in ${CMAKE_BINARY_DIR}/velto-server.service @ONLY)
  # systemd looks in <prefix>/lib/systemd/system, not in a multiarch folder.
  install(FILES ${CMAKE_BINARY_DIR}/velto-server.service DESTINATION lib/systemd/system)
  install(FILES dist/nginx/velto.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/nginx)
endif()

install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# CHANGELOG.md is what users read; changelog.gz is the package's own, in Debian's format.
configure_file(dist/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(velto-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES README.md CHANGELOG.md LICENSE dist/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
