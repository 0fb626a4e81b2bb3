# Read by cpack as it sets up each generator (CPACK_PROJECT_CONFIG_FILE), before it installs anything.
# The tools the Debian package needs are looked for here: a stop here ends cpack with the reason and its
# own one line that the generator was not set up, while a stop in debian_package.cmake, later, is followed
# by cpack's misleading "Problem compressing the directory".
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# A program is a file that may be run, as CPackDeb itself judges it: one that may only be read is none.
cmake_policy(SET CMP0109 NEW)

# Without dpkg-shlibdeps the Depends would name the libraries without their versions, and apt would
# install a package built on a newer release where its libraries are too old to start it.
find_program(shlibdeps dpkg-shlibdeps)
if(NOT shlibdeps)
  message(FATAL_ERROR "cpack: dpkg-shlibdeps is not installed (Debian package dpkg-dev; "
                      "tools/install-deps.sh package installs it). Without it the package's Depends would "
                      "carry no versions, so it is not made.")
endif()
find_program(gzip gzip)
if(NOT gzip)
  message(FATAL_ERROR "cpack: gzip is not installed; the package's manual pages and changelog are "
                      "compressed with it.")
endif()
