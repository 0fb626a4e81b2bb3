# Run by cpack -G DEB on the files installed for the package, before it is made (CPACK_PRE_BUILD_SCRIPTS):
# what Debian asks of a package and a plain `cmake --install` does not need.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# cpack_project.cmake has made sure of the tools before anything was installed.
find_program(gzip gzip REQUIRED)

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "cpack: no ${root}/bin in the files installed for the package")
endif()

# Section games: the command goes to /usr/games. Its link is relative (../lib/cartavo/cartgo), and
# /usr/games lies beside /usr/bin, so it still reaches the programs.
file(RENAME "${root}/bin" "${root}/games")

# Stripped as Debian's own packages are: without the compiler's notes either.
find_program(strip strip)
if(strip)
  foreach(program IN ITEMS lib/cartavo/cartgo lib/cartavo/cartsel)
    execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note --strip-unneeded
                            "${root}/${program}")
  endforeach()
endif()

# Manual pages and the changelog compressed as Debian does it: best compression, no name or time stamp
# inside, so that the same sources give the same package.
function(compress file)
  execute_process(COMMAND ${gzip} -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cpack: gzip failed on ${file}")
  endif()
endfunction()

file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

# lintian's overrides: only the package is checked by lintian, so a plain install carries none.
configure_file("${CPACK_CARTAVO_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/cartavo" COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${root}/share/lintian" "${root}/share/lintian/overrides"
     DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CARTAVO_DEBIAN_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# Readable by all and written by root only, whatever the umask of the one who builds.
configure_file("${CPACK_CARTAVO_CHANGELOG}" "${root}/share/doc/cartavo/changelog.Debian" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${root}/share/doc/cartavo/changelog.Debian")
