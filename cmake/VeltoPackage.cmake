# `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes velto_<version>_<arch>.deb;
# dpkg-shlibdeps derives its dependencies from the shared libraries the files link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VENDOR "Velto developers")
set(CPACK_PACKAGE_CONTACT "Velto developers <velto@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "proofreading component, command line and reference correction server")
set(CPACK_PACKAGE_DESCRIPTION "Velto checks text against a correction server: a proofreading
component for an office suite with its host library, the velto command line,
which proofreads documents and serves editors as a language server, and
velto-server, a reference correction server with spelling, grammar and style
rules.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host library is in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# The reference server's spelling rule reads these dictionaries when they are there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us, hunspell-de-de, hunspell-fr")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nginx")
# A shlibs file for the libraries and ldconfig triggers instead of maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/debian/triggers)
set(CPACK_SOURCE_IGNORE_FILES /build/ /\\.git/)
include(CPack)
