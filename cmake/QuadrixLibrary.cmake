# quadrix_library(TARGET EXPORT_NAME INCLUDE_AS
#                 SOURCES ... PUBLIC_HEADERS ... [PRIVATE_HEADERS ...] LINKS ...)
#
# One library of Quadrix, exported as Quadrix::<EXPORT_NAME> and aliased under
# the same name inside the build. Its public headers are reached as
# <INCLUDE_AS/Header.h> (e.g. <Quadrix/data/DataSet.h>), in the build through a
# symbolic link to the source folder and under an installed prefix as copies:
# one spelling for in-tree code and consumers. Each library sees only its own
# headers and those of what it links, so a layer that included a header of a
# layer above it fails to build.
function(quadrix_library target)
  cmake_parse_arguments(Q "" "EXPORT_NAME;INCLUDE_AS" "SOURCES;PUBLIC_HEADERS;PRIVATE_HEADERS;LINKS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${Q_INCLUDE_AS} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${Q_INCLUDE_AS} SYMBOLIC)

  add_library(${target} ${Q_SOURCES} ${Q_PUBLIC_HEADERS} ${Q_PRIVATE_HEADERS})
  add_library(Quadrix::${Q_EXPORT_NAME} ALIAS ${target})
  # Only what the headers mark QUADRIX_<LAYER>_EXPORT (<Quadrix/Export.h>) is
  # exported; the soname follows the minor version, which may change the API
  # before 1.0. Installed, a library finds its siblings beside itself.
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${Q_EXPORT_NAME} AUTOMOC ON
    CXX_VISIBILITY_PRESET hidden
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  # A shared library must not lean on its user for a symbol it forgot to link.
  if(BUILD_SHARED_LIBS AND NOT QUADRIX_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PUBLIC ${Q_LINKS})
  target_compile_features(${target} PUBLIC cxx_std_20)
  quadrix_own_target(${target})

  # Shared objects are not executables (Debian's policy: mode 644).
  install(TARGETS ${target} EXPORT QuadrixTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${Q_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${Q_INCLUDE_AS} COMPONENT dev)
  # The API reference reads the headers as they are included.
  foreach(header ${Q_PUBLIC_HEADERS})
    set_property(GLOBAL APPEND PROPERTY QUADRIX_PUBLIC_HEADERS ${root}/${Q_INCLUDE_AS}/${header})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUADRIX_HEADER_ROOTS ${root})
endfunction()

# Warnings, the asserts of the developer and sanitizer builds, and the
# sanitizers of the second test build, for targets of our own only: a
# consumer's targets keep their own flags.
function(quadrix_own_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(QUADRIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Qt drops Q_ASSERT wherever QT_NO_DEBUG is set, RelWithDebInfo included;
  # this keeps ours (and those of Qt's inline code we call) in the build.
  if(QUADRIX_ASSERTS)
    target_compile_definitions(${target} PRIVATE QT_FORCE_ASSERTS)
  endif()
  if(QUADRIX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC $<BUILD_INTERFACE:-fsanitize=address,undefined>)
  endif()
endfunction()
