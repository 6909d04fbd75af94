# spacemap's icon, drawn at build time from its one source, desktop/spacemap.svg,
# with Debian's tools: rsvg-convert (librsvg2-bin) draws each size as a PNG, and
# on Windows icotool (icoutils) packs them into the .ico that windres embeds in
# spacemap.exe, where the Start-menu entry and Explorer's context menu find it.
# The Linux packages install the PNGs and the SVG itself in the hicolor theme
# (cmake/packaging.cmake).
#
# Without the tools the programs still build, without the icon, and the
# configuration says so; installer/make_msi.py then refuses a spacemap.exe that
# carries no icon, so no package goes out without one.

set(toolkit_icon_source ${PROJECT_SOURCE_DIR}/desktop/spacemap.svg)
# The sizes Windows picks from for lists, tiles and the taskbar at each scale;
# 256 is stored as PNG, as Windows reads it since Vista.
set(toolkit_ico_sizes 16 20 24 32 40 48 64 256)
# The sizes of the hicolor theme that desktops and file managers ask for most.
set(toolkit_hicolor_sizes 16 24 32 48 64 128 256)

find_program(RSVG_CONVERT rsvg-convert)
if(WIN32)
  find_program(ICOTOOL icotool)
endif()
if(NOT RSVG_CONVERT OR (WIN32 AND NOT ICOTOOL))
  set(toolkit_icon_tools_found FALSE)
  message(WARNING "rsvg-convert or icotool not found: spacemap will have no icon, and "
    "the packages cannot be made (scripts/setup.sh installs librsvg2-bin and icoutils)")
else()
  set(toolkit_icon_tools_found TRUE)
endif()

# toolkit_icon_pngs(<variable> <size>...): rules that draw the icon at each size,
# in the current binary folder as icons/<size>x<size>/spacemap.png; sets
# <variable> to the PNGs' paths, in the order of the sizes.
function(toolkit_icon_pngs variable)
  set(pngs)
  foreach(size ${ARGN})
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/spacemap.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
              ${toolkit_icon_source}
      DEPENDS ${toolkit_icon_source}
      COMMENT "Icon at ${size}x${size}"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${variable} ${pngs} PARENT_SCOPE)
endfunction()

# toolkit_program_icon(<program>): embeds the icon in <program>.exe as its first
# icon (resource 1, the one Explorer shows for the file and for "<file>,0").
# Does nothing off Windows, where the desktop entry names the icon instead.
function(toolkit_program_icon program)
  if(NOT WIN32 OR NOT toolkit_icon_tools_found)
    return()
  endif()
  toolkit_icon_pngs(pngs ${toolkit_ico_sizes})
  list(POP_BACK pngs largest)
  set(ico ${CMAKE_CURRENT_BINARY_DIR}/${program}.ico)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${ICOTOOL} --create --output ${ico} ${pngs} --raw=${largest}
    DEPENDS ${pngs} ${largest}
    COMMENT "Icon file ${program}.ico"
    VERBATIM)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}_icon.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 ICON \"${ico}\"\n")
  toolkit_link_resource(${program} ${rc} "Icon resource" ${ico})
endfunction()
