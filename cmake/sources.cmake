# Every target names its sources by hand, relative to the folder of the
# CMakeLists.txt that declares it:
#   SOURCES        built on every platform
#   POSIX_SOURCES  built only for POSIX systems
#   LINUX_SOURCES  built only for Linux, beside its POSIX_SOURCES: files that
#                  make calls of Linux alone (getdents64, getrandom)
#   WIN32_SOURCES  built only for Windows
# toolkit_sources() checks the lists and returns the files of this build's
# platform; toolkit_check_listed_sources() at the end of the top-level file
# fails the configuration when a source file on disk is in no list, so that a
# new file cannot be left out of the build (or a new test out of the tests)
# unnoticed.

# toolkit_sources(<target> [SOURCES ...] [POSIX_SOURCES ...] [LINUX_SOURCES ...]
#                 [WIN32_SOURCES ...] [DEPENDS ...])
# Sets `sources` in the caller to the absolute paths of the target's sources
# for this platform, and `depends` to what follows DEPENDS.
function(toolkit_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" ""
    "SOURCES;POSIX_SOURCES;LINUX_SOURCES;WIN32_SOURCES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${target}: unexpected arguments '${arg_UNPARSED_ARGUMENTS}' "
      "(sources go after SOURCES, POSIX_SOURCES, LINUX_SOURCES or WIN32_SOURCES)")
  endif()
  if(WIN32)
    set(platform_sources ${arg_WIN32_SOURCES})
  else()
    set(platform_sources ${arg_POSIX_SOURCES})
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(APPEND platform_sources ${arg_LINUX_SOURCES})
    endif()
  endif()

  set(all)
  foreach(source IN LISTS arg_SOURCES arg_POSIX_SOURCES arg_LINUX_SOURCES arg_WIN32_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target}: source ${source} does not exist")
    endif()
    list(APPEND all ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOOLKIT_LISTED_SOURCES ${all})

  set(chosen)
  foreach(source IN LISTS arg_SOURCES platform_sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND chosen ${source})
  endforeach()
  if(NOT chosen)
    message(FATAL_ERROR "${target}: no sources for ${CMAKE_SYSTEM_NAME} "
      "(list them after SOURCES, POSIX_SOURCES, LINUX_SOURCES or WIN32_SOURCES in "
      "${CMAKE_CURRENT_LIST_FILE})")
  endif()
  set(sources ${chosen} PARENT_SCOPE)
  set(depends ${arg_DEPENDS} PARENT_SCOPE)
endfunction()

# toolkit_list_sources(<file>...): files that are not built by a target but
# must be in a list all the same (black-box suites, say).
function(toolkit_list_sources)
  set(all)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${source} does not exist")
    endif()
    list(APPEND all ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOOLKIT_LISTED_SOURCES ${all})
endfunction()

# toolkit_check_listed_sources(<glob>...): every file that the globs (relative
# to the project root) find must be in some target's list, whatever its
# platform. The globs only check; they never decide what is built.
function(toolkit_check_listed_sources)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE on_disk CONFIGURE_DEPENDS ${patterns})
  get_property(listed GLOBAL PROPERTY TOOLKIT_LISTED_SOURCES)
  list(REMOVE_ITEM on_disk ${listed})
  if(on_disk)
    list(TRANSFORM on_disk REPLACE "^${PROJECT_SOURCE_DIR}/" "  ")
    list(JOIN on_disk "\n" unlisted)
    message(FATAL_ERROR "These files are in no source list of a CMakeLists.txt; "
      "add each to its target's SOURCES, POSIX_SOURCES, LINUX_SOURCES or WIN32_SOURCES:\n"
      "${unlisted}")
  endif()
endfunction()
