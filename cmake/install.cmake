# Installs the three libraries, their public headers, a CMake package and pkg-config files:
#   find_package(tavlo CONFIG) gives tavlo::value, tavlo::tavlo and tavlo::kesso.
#   pkg-config tavlo-value, tavlo, kesso (add --static when linking the archives).
include(CMakePackageConfigHelpers)

set(TAVLO_LIBRARIES value tavlo kesso)

# A header at the top of a library folder is public and must be in the library's HEADERS
# file set, or the installed headers would include one that is not installed.
foreach(lib IN LISTS TAVLO_LIBRARIES)
  file(GLOB top_headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${lib}/*.hpp)
  get_target_property(listed ${lib} HEADER_SET)
  list(TRANSFORM listed REPLACE "^${PROJECT_SOURCE_DIR}/" "")
  foreach(header IN LISTS top_headers)
    if(NOT header IN_LIST listed)
      message(FATAL_ERROR "${header} is a public header but is missing from the file set of "
        "${lib} in ${lib}/CMakeLists.txt (or move it to ${lib}/internal/)")
    endif()
  endforeach()
endforeach()

# Before 1.0 a minor release may change the interface, so shared libraries carry it too.
set_target_properties(${TAVLO_LIBRARIES} PROPERTIES VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

set(TAVLO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavlo)
install(TARGETS ${TAVLO_LIBRARIES} tavlo_utf8proc tavlo_fyaml tavlo_cbor
  EXPORT tavloTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tavloTargets NAMESPACE tavlo:: FILE tavloTargets.cmake
  DESTINATION ${TAVLO_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavloConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavloConfig.cmake INSTALL_DESTINATION ${TAVLO_CMAKE_DIR})
# Only the same minor version fits, for the same reason.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tavloConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavloConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tavloConfigVersion.cmake DESTINATION ${TAVLO_CMAKE_DIR})

# pkg-config: the dependencies of the archives are private, the value library is public.
# The prefix is found from where the file lies, so an installed tree may be moved.
file(RELATIVE_PATH TAVLO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TAVLO_PC_TO_PREFIX "${TAVLO_PC_TO_PREFIX}")
foreach(pc tavlo-value tavlo kesso)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
