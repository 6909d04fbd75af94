# Windows file properties for the programs: a version resource with the
# product, what the program does, the version of the project() line and the
# copyright line of LICENSE, compiled by windres into an object that the
# program links. windres runs as a custom command rather than as CMake's RC
# language, which would hand it the C++ compile options.

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE toolkit_copyright REGEX "^Copyright " LIMIT_COUNT 1)
set(toolkit_version_template ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# toolkit_version_resource(<program> <description>): does nothing off Windows.
function(toolkit_version_resource program description)
  if(NOT WIN32)
    return()
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${program}_version.obj)
  configure_file(${toolkit_version_template} ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${toolkit_version_template}
    COMMENT "Version resource of ${program}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${program} PRIVATE ${object})
endfunction()
