# `cpack -G DEB` in a build tree makes one Debian package of everything installed: the
# program, its man page and completion, the libraries, their headers, the CMake package and
# the pkg-config files.
set(CPACK_PACKAGE_NAME tavlo)
set(CPACK_PACKAGE_VENDOR "the tavlo developers")
set(CPACK_PACKAGE_CONTACT "tavlo developers <tavlo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "type structured data on the command line; C++ libraries for notation, queries and output")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries come from the program's and the libraries' links; the development
# packages are what the installed CMake package and pkg-config files ask for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsimdjson-dev, libcbor-dev, libutf8proc-dev, libfyaml-dev")
include(CPack)
