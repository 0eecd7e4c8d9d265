# Script run by the freedos_zip target: lays out the FreeDOS package in STAGE
# and zips it into ZIP.  The product stays together in PROGS\QUORVEX, as on
# the product disk (QVSETUP must run in the directory that holds QV.EXE);
# APPINFO\QUORVEX.LSM describes the package; DOC\QUORVEX holds README.DOC.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/APPINFO ${STAGE}/PROGS/QUORVEX ${STAGE}/DOC/QUORVEX)
file(COPY ${LSM} DESTINATION ${STAGE}/APPINFO)
# INSTALL.EXE stays out: the package manager is the installer here.
file(GLOB files ${DIST}/*)
list(FILTER files EXCLUDE REGEX "/INSTALL\\.EXE$")
file(COPY ${files} DESTINATION ${STAGE}/PROGS/QUORVEX)
file(COPY ${DIST}/README.DOC DESTINATION ${STAGE}/DOC/QUORVEX)
file(REMOVE ${ZIP})
execute_process(COMMAND ${ZIP_PROGRAM} -9 -r -k -X -q ${ZIP} APPINFO PROGS DOC
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed (${rc})")
endif()
