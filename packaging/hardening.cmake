# Debian's hardening flags for every program of the build: fortified libc calls, a strong stack
# protector, full RELRO with immediate binding, and position-independent executables. Taken from
# dpkg-buildflags where it is installed (it knows the release and the architecture), with the same set
# written out otherwise. The sanitizer and fuzzer builds keep their own instrumentation instead.
option(CARTAVO_HARDENING "Build with Debian's hardening flags" ON)
set(CARTAVO_HARDENED OFF)
if(NOT CARTAVO_HARDENING OR CARTAVO_SANITIZE OR CARTAVO_FUZZ)
  return()
endif()
set(CARTAVO_HARDENED ON)

find_program(CARTAVO_DPKG_BUILDFLAGS dpkg-buildflags)
set(cartavo_compile_hardening "")
set(cartavo_link_hardening "")
if(CARTAVO_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${CARTAVO_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Only the hardening: the build type chooses optimisation and debug information, the warnings are
    # the project's own.
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=|^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-mbranch-protection=")
        list(APPEND cartavo_compile_hardening ${flag})
      elseif(flag MATCHES "^-Wl,-z,")
        list(APPEND cartavo_link_hardening ${flag})
      endif()
    endforeach()
  endforeach()
endif()
if(NOT cartavo_compile_hardening)
  set(cartavo_compile_hardening -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
endif()
if(NOT cartavo_link_hardening)
  set(cartavo_link_hardening -Wl,-z,relro -Wl,-z,now)
endif()

# Fortification needs an optimising build; a compiler that defines its own level is told this one.
foreach(flag IN LISTS cartavo_compile_hardening)
  if(flag MATCHES "^-D_FORTIFY_SOURCE=")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(${cartavo_link_hardening})

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening: ${cartavo_compile_hardening} ${cartavo_link_hardening}, PIE")
