# Runs in the package's staging tree, before the package is made, to give it
# the shape Debian expects:
# - programs stripped of debugging symbols and of the compiler's notes, as
#   Debian's own packages are;
# - manual pages and changelogs compressed with gzip -9n (no name or time
#   stamp, so the same sources make the same package).
set(tree "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

file(GLOB programs "${tree}/usr/bin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_SONAVEL_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(GLOB_RECURSE pages "${tree}/usr/share/man/*")
file(GLOB changelogs "${tree}/usr/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
