# Installing and packaging.
#
# cmake --install build [--prefix P] puts the host programs into P/bin, their
# man pages into P/share/man/man1 and the DOS product (the programs, the
# product disk's files, the floppy image QUORVEX.IMG and the FreeDOS package
# QUORVEX.ZIP) into P/share/quorvex.  The target package writes the Debian
# package build/quorvex_VERSION_ARCH.deb (CPack), its Depends worked out by
# dpkg-shlibdeps from the programs' shared libraries.  The developer tools
# (benchmarks, generators) are built into build/tools, apart from the
# programs in build/bin.
include(GNUInstallDirs)

# ---- the FreeDOS package: APPINFO\QUORVEX.LSM, the product kept together in
# PROGS\QUORVEX (QVSETUP runs in the directory that holds QV.EXE) and the
# documentation in DOC\QUORVEX, zipped with Info-ZIP.
# The entry's date is the day of the build (SOURCE_DATE_EPOCH's, when set).
string(TIMESTAMP QUORVEX_ENTERED_DATE "%Y-%m-%d" UTC)
if(NOT DIST_DIR)
  set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
endif()
set(FREEDOS_DIR ${CMAKE_BINARY_DIR}/freedos)
set(FREEDOS_ZIP ${CMAKE_BINARY_DIR}/QUORVEX.ZIP)
configure_file(${CMAKE_SOURCE_DIR}/docs/QUORVEX.LSM.in ${CMAKE_BINARY_DIR}/QUORVEX.LSM @ONLY NEWLINE_STYLE CRLF)
find_program(ZIP_PROGRAM zip)
if(ZIP_PROGRAM)
  add_custom_command(OUTPUT ${FREEDOS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DDIST=${DIST_DIR} -DSTAGE=${FREEDOS_DIR} -DZIP=${FREEDOS_ZIP}
            -DZIP_PROGRAM=${ZIP_PROGRAM} -DLSM=${CMAKE_BINARY_DIR}/QUORVEX.LSM
            -P ${CMAKE_SOURCE_DIR}/cmake/scripts/make_freedos_zip.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/dist.stamp ${CMAKE_BINARY_DIR}/QUORVEX.LSM
            ${CMAKE_SOURCE_DIR}/cmake/scripts/make_freedos_zip.cmake
    COMMENT "FreeDOS package QUORVEX.ZIP")
  add_custom_target(freedos_zip ALL DEPENDS ${FREEDOS_ZIP})
else()
  message(WARNING "zip is missing: no FreeDOS package QUORVEX.ZIP")
endif()

# ---- man pages
# Installed compressed, as Debian keeps them (gzip -n: no name or time
# stamp inside, so the same page gives the same file).
file(GLOB QUORVEX_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(QUORVEX_MAN_GZ)
foreach(page ${QUORVEX_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${page} > ${gz}
    DEPENDS ${page}
    COMMENT "Man page ${name}.gz")
  list(APPEND QUORVEX_MAN_GZ ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${QUORVEX_MAN_GZ})
# Installed with the product's paths of the installation's prefix (see
# cmake/install_man_pages.cmake).
install(CODE "set(QUORVEX_MAN_PAGES \"${QUORVEX_MAN_PAGES}\")
  set(QUORVEX_MAN_STAGE \"${CMAKE_BINARY_DIR}/man/installed\")
  set(QUORVEX_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(QUORVEX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_man_pages.cmake\")")
find_program(GROFF_PROGRAM groff)
foreach(page ${QUORVEX_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_test(NAME package.man.${name}
           COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DPAGE=${page}
                   -P ${CMAKE_SOURCE_DIR}/tests/package/check_man.cmake)
  set_tests_properties(package.man.${name} PROPERTIES LABELS package)
endforeach()
# Each page against its program's --help: options, exit statuses, version.
add_test(NAME package.man_vs_help
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/package/test_man.py ${CMAKE_BINARY_DIR}/bin
                 ${CMAKE_SOURCE_DIR}/docs/man ${QUORVEX_VERSION})
set_tests_properties(package.man_vs_help PROPERTIES LABELS package)

# ---- the DOS product under share/quorvex
set(QUORVEX_DATADIR ${CMAKE_INSTALL_DATADIR}/quorvex)
install(DIRECTORY ${DIST_DIR}/ DESTINATION ${QUORVEX_DATADIR}/dist PATTERN ".*" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/QUORVEX.IMG DESTINATION ${QUORVEX_DATADIR} OPTIONAL)
install(FILES ${FREEDOS_ZIP} DESTINATION ${QUORVEX_DATADIR} OPTIONAL)

# ---- /usr/share/doc/quorvex: the copyright notice and the changelog
# (compressed, as Debian keeps it), as every Debian package has them.
configure_file(${CMAKE_SOURCE_DIR}/docs/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "changelog.gz")
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/docs/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${QUORVEX_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex utilities maintainers <maintainers@quorvex.invalid>")
# The summary must not begin with the package's name (Debian policy).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "utilities of the Quorvex DOS printer spooler, on a simulated PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The utility side of the Quorvex printer spooler for MS-DOS: qvsetup
(the setup utility), kelvan (the memory map utility) and qvinstall (the
hard-disk installer), run on a simulated PC with the screen in the terminal,
and qvdrv (printer configurations as text and back).  The real-mode DOS
programs, the product disk, its 1.44 MB floppy image and a FreeDOS package
are installed under /usr/share/quorvex.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The test of the package and of the install: unpack the .deb into a scratch
# root, run the programs from it, look at what it holds.
add_test(NAME package.deb
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/package/test_deb.py ${CMAKE_BINARY_DIR} ${QUORVEX_VERSION})
set_tests_properties(package.deb PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 600)
add_test(NAME dosbox.package
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_package.py ${CMAKE_BINARY_DIR} ${QUORVEX_VERSION})
set_tests_properties(dosbox.package PROPERTIES LABELS "package;dos" TIMEOUT 600)

# ---- what depends on targets the other cmake files define: done at the end
# of the top directory, whatever order the files are read in.
function(quorvex_package_finish)
  set(programs)
  foreach(t qvsetup kelvan qvinstall qvdrv)
    if(TARGET ${t})
      list(APPEND programs ${t})
    endif()
  endforeach()
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(t term_bytes image_sizes make_demo_drivers)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvex_package_finish)

# ---- the README's pictures of the screens (docs/pictures/*.png): the target
# pictures draws them anew into the source tree; the tests pictures.*
# check that the committed ones are what it draws now.  The glyphs are the
# VGA 8x16 console fonts of Debian's console-setup-linux (from the u_vga16
# font, under an MIT-style licence); code page 437 needs two of them.
find_package(PNG QUIET)
find_package(ZLIB QUIET)
set(QUORVEX_PICTURE_FONTS)
foreach(font FullGreek-VGA16 Uni1-VGA16)
  find_file(QUORVEX_FONT_${font} ${font}.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH)
  if(QUORVEX_FONT_${font})
    list(APPEND QUORVEX_PICTURE_FONTS --font ${QUORVEX_FONT_${font}})
  else()
    set(QUORVEX_PICTURE_FONTS_MISSING TRUE)
  endif()
endforeach()
if(PNG_FOUND AND ZLIB_FOUND AND TARGET install_core AND NOT QUORVEX_PICTURE_FONTS_MISSING)
  add_library(pictures_common STATIC tools/pictures.cpp)
  target_include_directories(pictures_common PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(pictures_common PUBLIC pc_sim PNG::PNG ZLIB::ZLIB)
  add_executable(setup_pictures tools/setup_pictures.cpp)
  target_link_libraries(setup_pictures PRIVATE qvsetup_core pictures_common)
  add_executable(install_pictures tools/install_pictures.cpp)
  target_link_libraries(install_pictures PRIVATE install_core pictures_common)
  set_target_properties(setup_pictures install_pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set(out ${CMAKE_SOURCE_DIR}/docs/pictures)
  add_custom_target(pictures
    COMMAND setup_pictures --from ${CMAKE_SOURCE_DIR}/demo ${QUORVEX_PICTURE_FONTS} --out ${out}
    COMMAND install_pictures --from ${DIST_DIR} ${QUORVEX_PICTURE_FONTS} --out ${out}
    DEPENDS ${CMAKE_BINARY_DIR}/dist.stamp
    COMMENT "The README's pictures, docs/pictures/*.png")
  add_test(NAME pictures.setup COMMAND setup_pictures --from ${CMAKE_SOURCE_DIR}/demo ${QUORVEX_PICTURE_FONTS} --check ${out})
  add_test(NAME pictures.install COMMAND install_pictures --from ${DIST_DIR} ${QUORVEX_PICTURE_FONTS} --check ${out})
  set_tests_properties(pictures.setup pictures.install PROPERTIES LABELS package)
elseif("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "The pictures need libpng, zlib and the console-setup-linux fonts")
else()
  message(STATUS "libpng, zlib or the console-setup-linux fonts missing: no target pictures")
endif()

# ---- the scripts a newcomer runs first (scripts/lib.sh, ./scripts/demo)
add_test(NAME package.scripts
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/package/test_scripts.py ${CMAKE_BINARY_DIR})
set_tests_properties(package.scripts PROPERTIES LABELS package TIMEOUT 300)
# Both build in the build directory itself: one at a time.
set_tests_properties(package.scripts package.deb PROPERTIES RESOURCE_LOCK quorvex_build_directory)
