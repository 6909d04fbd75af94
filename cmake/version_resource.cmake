# Windows resources of the programs, each compiled by windres into an object
# that the program links. windres runs as a custom command rather than as
# CMake's RC language, which would hand it the C++ compile options.
#
# The file properties: a version resource with the product, what the program
# does, the version of the project() line and the copyright line of LICENSE.

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE toolkit_copyright REGEX "^Copyright " LIMIT_COUNT 1)
set(toolkit_version_template ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# toolkit_link_resource(<program> <rc> <what> [<depends>...]): compiles the
# resource script <rc> into <rc's name>.obj, which <program> links.
function(toolkit_link_resource program rc what)
  get_filename_component(name ${rc} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${ARGN}
    COMMENT "${what} of ${program}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${program} PRIVATE ${object})
endfunction()

# toolkit_version_resource(<program> <description>): does nothing off Windows.
function(toolkit_version_resource program description)
  if(NOT WIN32)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}_version.rc)
  configure_file(${toolkit_version_template} ${rc} @ONLY)
  toolkit_link_resource(${program} ${rc} "Version resource" ${toolkit_version_template})
endfunction()
