# Exploit mitigations for the programs, which parse names that anyone who can
# write to a disk chooses.
#
# Linux: what Debian's dpkg-buildflags gives with hardening=+all: fortified
# libc calls, stack protector, full RELRO with immediate binding, and a
# position-independent executable. Windows: address-space randomisation with
# high-entropy addresses and a non-executable data segment, which current
# binutils already defaults to; said here so that no older linker drops them.

if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  return()
endif()

# -fPIE rather than CMake's POSITION_INDEPENDENT_CODE, which would build the
# static libraries as -fPIC: code that must allow its functions to be
# interposed, which the compiler then declines to inline.
add_compile_options(-fPIE -fstack-protector-strong)
# glibc's fortified calls need an optimising build and warn without one. Under
# a sanitizer they would replace the calls that the sanitizer checks with
# fortified ones it does not know, so those builds go without.
if(NOT TOOLKIT_SANITIZE)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
add_link_options(-pie LINKER:-z,relro LINKER:-z,now)
