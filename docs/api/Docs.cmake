# The API reference: `make docs` (the target docs) writes it with Doxygen into
# build/docs/html; the test docs fails on any warning Doxygen gives for the
# installed headers, an undocumented public member among them.
get_property(headers GLOBAL PROPERTY QUADRIX_PUBLIC_HEADERS)
get_property(roots GLOBAL PROPERTY QUADRIX_HEADER_ROOTS)
list(APPEND headers ${QUADRIX_VERSION_ROOT}/Quadrix/Version.h ${QUADRIX_VERSION_ROOT}/Quadrix/Export.h)
list(APPEND roots ${QUADRIX_VERSION_ROOT})
list(JOIN headers " " QUADRIX_DOCS_HEADERS)
list(JOIN roots " " QUADRIX_DOCS_STRIP)
set(QUADRIX_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)

# The main page: the README's "Using it" section, up to the next section.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n## Using it\n" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md has no section '## Using it' for the reference's main page")
endif()
math(EXPR start "${start} + 13")
string(SUBSTRING "${readme}" ${start} -1 section)
string(FIND "${section}" "\n## " end)
string(SUBSTRING "${section}" 0 ${end} section)
set(QUADRIX_DOCS_MAINPAGE ${QUADRIX_DOCS_DIR}/mainpage.md)
file(WRITE ${QUADRIX_DOCS_MAINPAGE} "# Using Quadrix\n${section}\n")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${QUADRIX_DOCS_DIR}/Doxyfile @ONLY)
find_program(DOXYGEN doxygen)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUADRIX_DOCS_DIR}/html ${QUADRIX_DOCS_DIR}/warnings.log
  COMMAND ${DOXYGEN} ${QUADRIX_DOCS_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E echo "The reference: ${QUADRIX_DOCS_DIR}/html/index.html"
  WORKING_DIRECTORY ${QUADRIX_DOCS_DIR}
  COMMENT "Writing the API reference with Doxygen"
  VERBATIM)
