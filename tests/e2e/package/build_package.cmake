# The package for the package tests: made anew into OUT, or not at all where dpkg-deb or dpkg-shlibdeps is
# missing (the tests then skip, saying why).
file(REMOVE_RECURSE "${OUT}")
find_program(dpkg_deb dpkg-deb)
find_program(shlibdeps dpkg-shlibdeps)
if(NOT dpkg_deb OR NOT shlibdeps)
  message(STATUS "dpkg-deb or dpkg-shlibdeps is not installed: no package; the package tests skip")
  return()
endif()
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cpack -G DEB failed")
endif()
