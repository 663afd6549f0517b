# quadrix.pc, and the Debian packages `make package` builds with CPack:
#   libquadrix<soversion>  the shared libraries (install component runtime)
#   libquadrix-dev         headers, the unversioned library links, the CMake
#                          package and quadrix.pc (install component dev)
# The demo, its tools and its sample database are the component demo, which
# neither a plain `cmake --install` nor a package holds.

# A pkg-config file that finds its prefix from where it lies, so one file
# serves /usr, /opt/quadrix and a package unpacked anywhere.
set(QUADRIX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUADRIX_PC_TO_PREFIX /prefix/${QUADRIX_PC_DIR} /prefix)
set(QUADRIX_PC_LIBS "-lquadrix_documents -lquadrix -lquadrix_sql -lquadrix_ui -lquadrix_data -lquadrix_core")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quadrix.pc.in ${PROJECT_BINARY_DIR}/quadrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quadrix.pc DESTINATION ${QUADRIX_PC_DIR} COMPONENT dev)

set(QUADRIX_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(QUADRIX_DEB_RUNTIME libquadrix${QUADRIX_SOVERSION})
set(QUADRIX_DEB_DEV libquadrix-dev)

# Each package's copyright and changelog, as Debian's policy asks.
foreach(component runtime dev)
  if(component STREQUAL "runtime")
    set(QUADRIX_DEB_PACKAGE ${QUADRIX_DEB_RUNTIME})
  else()
    set(QUADRIX_DEB_PACKAGE ${QUADRIX_DEB_DEV})
  endif()
  set(doc ${PROJECT_BINARY_DIR}/debian/${QUADRIX_DEB_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${doc}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${doc}/changelog RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip of ${doc}/changelog failed")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUADRIX_DEB_PACKAGE} COMPONENT ${component})
endforeach()

# The packages are this project's: a parent project that adds Quadrix as a
# subdirectory keeps its own CPack settings.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

# cpack (and so the packages' test) packages what the build made instead of
# building it again: `make package` builds first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME libquadrix)
set(CPACK_PACKAGE_VENDOR "The Quadrix developers")
set(CPACK_PACKAGE_CONTACT "Quadrix developers <quadrix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quadrix")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QUADRIX_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is refreshed by dpkg's trigger, as Debian's policy asks.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION} (shared libraries)
 TQuadrix shows three data sets as one matrix: the records of one are the
 columns, those of another the rows, and each record of the third fills the
 cell whose column and row records carry its keys. This package holds the
 shared libraries.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${QUADRIX_DEB_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${QUADRIX_DEB_RUNTIME} (= ${PROJECT_VERSION}), qt6-base-dev, libsqlite3-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "${PROJECT_DESCRIPTION} (development files)
 TQuadrix shows three data sets as one matrix: the records of one are the
 columns, those of another the rows, and each record of the third fills the
 cell whose column and row records carry its keys. This package holds the
 headers, the CMake package (find_package(Quadrix)) and quadrix.pc.")

include(CPack)
