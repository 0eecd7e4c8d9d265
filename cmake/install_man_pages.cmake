# Run by `cmake --install` (and the packages, which install through it): the
# man pages, compressed, into PREFIX/MANDIR/man1, with the paths of the DOS
# product that they name (/usr/share/quorvex in the sources, where the Debian
# package puts it) turned into this installation's own, so that after
# `cmake --install build --prefix P` their FILES and EXAMPLES name
# P/share/quorvex.  Given: QUORVEX_MAN_PAGES, QUORVEX_MAN_STAGE (a scratch
# directory), QUORVEX_MANDIR and QUORVEX_DATADIR (relative to the prefix, or
# absolute).
foreach(dir MANDIR DATADIR)
  if(IS_ABSOLUTE "${QUORVEX_${dir}}")
    set(${dir} "${QUORVEX_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${QUORVEX_${dir}}")
  endif()
endforeach()
file(MAKE_DIRECTORY "${QUORVEX_MAN_STAGE}")
foreach(page ${QUORVEX_MAN_PAGES})
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  string(REPLACE "/usr/share/quorvex" "${DATADIR}/quorvex" text "${text}")
  file(WRITE "${QUORVEX_MAN_STAGE}/${name}" "${text}")
  execute_process(COMMAND gzip -9nf "${QUORVEX_MAN_STAGE}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip of the man page ${name} failed")
  endif()
  file(INSTALL "${QUORVEX_MAN_STAGE}/${name}.gz" DESTINATION "${MANDIR}/man1")
endforeach()
