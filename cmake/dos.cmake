# The real-mode DOS build.  Every program source is compiled as freestanding
# 16-bit code (target dos_compile_check, part of every build, so that program
# code stays DOS-ready), and the three executables are linked from those
# objects with the pc/dos backend into build/dos/ (target dos_programs).

# The 16-bit code needs GNU C++ (-m16) and the GNU linker (the linker script
# pc/dos/exe.ld): the host compiler when it is GCC, else g++ from the path.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUORVEX_DOS_CXX ${CMAKE_CXX_COMPILER} CACHE FILEPATH "GNU C++ compiler for the 16-bit DOS code")
else()
  find_program(QUORVEX_DOS_CXX NAMES g++ REQUIRED DOC "GNU C++ compiler for the 16-bit DOS code")
endif()
find_program(QUORVEX_DOS_LD NAMES ld.bfd ld REQUIRED DOC "GNU linker for the DOS executables")

# Program code may include no header of a C or C++ library: the 16-bit build
# searches no standard directory (-nostdinc, -nostdinc++), only a folder of
# the compiler's own freestanding headers that pc/pc.h names.  Any other
# standard header is "not found" and stops the build.
set(DOS_ALLOWED_HEADERS stddef.h stdint.h stdint-gcc.h)
set(DOS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/dos-include)
execute_process(COMMAND ${QUORVEX_DOS_CXX} -print-file-name=include
                OUTPUT_VARIABLE dos_compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(header ${DOS_ALLOWED_HEADERS})
  if(NOT EXISTS ${dos_compiler_include}/${header})
    message(FATAL_ERROR "${QUORVEX_DOS_CXX} has no ${header} in ${dos_compiler_include}")
  endif()
  configure_file(${dos_compiler_include}/${header} ${DOS_INCLUDE_DIR}/${header} COPYONLY)
endforeach()

set(DOS_CXX_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -nostdlib
    -nostdinc -nostdinc++ -isystem ${DOS_INCLUDE_DIR}
    -ffunction-sections -fdata-sections -std=c++17 -Wall -Wextra -I${CMAKE_SOURCE_DIR}
    # An inline variable (a table in a header, a static constexpr member) is
    # a "unique" symbol by default, and the binary link resolves the copies
    # it discards to address 0: plain weak symbols link right.
    -fno-gnu-unique)
if(QUORVEX_WERROR)
  list(APPEND DOS_CXX_FLAGS -Werror)
endif()
set(DOS_OBJECT_DIR ${CMAKE_BINARY_DIR}/dos-obj)
set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)

# Compiles sources for DOS; the object paths are appended to the list named out.
# dos_compile(out source...), or dos_compile(out VARIANT name FLAGS flag...
# SOURCES source...): a variant's objects are compiled with its flags besides
# the common ones, into a folder of its own.
function(dos_compile out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VARIANT" "FLAGS;SOURCES")
  set(objdir_root ${DOS_OBJECT_DIR})
  if(arg_VARIANT)
    set(objdir_root ${DOS_OBJECT_DIR}/${arg_VARIANT})
  endif()
  set(what)
  if(arg_VARIANT)
    set(what " (${arg_VARIANT})")
  endif()
  set(objs)
  foreach(src ${arg_UNPARSED_ARGUMENTS} ${arg_SOURCES})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${objdir_root}/${rel}.o)
    get_filename_component(objdir ${obj} DIRECTORY)
    if(src MATCHES "\\.S$")
      set(cmd ${QUORVEX_DOS_CXX} -m16 -c ${src} -o ${obj})
      set(dep)
    else()
      set(cmd ${QUORVEX_DOS_CXX} ${DOS_CXX_FLAGS} ${arg_FLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj})
      set(dep DEPFILE ${obj}.d)
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${cmd}
      DEPENDS ${src}
      ${dep}
      COMMENT "DOS compile ${rel}${what}")
    list(APPEND objs ${obj})
  endforeach()
  set(${out} ${${out}} ${objs} PARENT_SCOPE)
endfunction()

# The machine layer alone, compiled with the common flags: the test program
# of the build rules (cmake/build_rules.cmake) is linked from these.
set(DOS_BACKEND_OBJECTS)
dos_compile(DOS_BACKEND_OBJECTS ${CMAKE_SOURCE_DIR}/pc/dos/crt0.S ${CMAKE_SOURCE_DIR}/pc/dos/pc_dos.cpp
            ${CMAKE_SOURCE_DIR}/pc/dos/runtime.cpp)

# The executables are built for size: INSTALL is on the product disk beside
# what it installs, and QVSETUP and KELVAN run in the memory the user's
# resident programs leave (KELVAN's own block is in its report).  Their
# routines take their first three arguments in registers (-mregparm=3) and give
# back small structures such as pc::DosResult in them (-freg-struct-return)
# rather than through memory, the stack keeps 4-byte alignment (no realigning
# code), no frame pointer is kept, and the whole program is optimised again at
# its link (-flto), so that the machine layer's wrappers are inlined or
# dropped where the program uses them.  The calling convention must be one in
# the whole executable: each program's backend is compiled again with the same
# flags, into the program's own folder (the start-up code passes no
# arguments, and calls the interrupt bodies with none).  The routines GCC
# calls itself (runtime.cpp) take part in no link-time optimisation, as the
# calls to them are made after it.
set(DOS_PROGRAM_FLAGS -mregparm=3 -freg-struct-return -mpreferred-stack-boundary=2 -fomit-frame-pointer)

# Links one executable from its objects: dos_link(name [LTO] FLAGS flag...
# OBJECTS object...).  The link goes through the compiler (with LTO it carries
# out the link-time optimisation, given the flags the objects were compiled
# with) into an ELF file; the executable is that file's loaded bytes.  The
# linker drops unused sections (--gc-sections) only where its output is ELF: a
# link straight into the binary format keeps every function of every object.
# The start-up code is kept, and first, by pc/dos/exe.ld (KEEP), and with it
# what it refers to (the entry, the interrupt entry's stack, each program's
# refusal status); an interrupt body is kept by the address the program
# installs.  The link's map (build/dos-obj/NAME.EXE/NAME.map, beside the ELF
# file) gives each routine's size.
find_program(QUORVEX_DOS_OBJCOPY NAMES objcopy REQUIRED DOC "objcopy, for the bytes of a DOS executable's ELF link")
function(dos_link name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LTO" "" "FLAGS;OBJECTS")
  get_filename_component(stem ${name} NAME_WE)
  set(objdir ${DOS_OBJECT_DIR}/${name})
  set(elf ${objdir}/${stem}.elf)
  set(exe ${DOS_DIR}/${name})
  set(lto)
  if(arg_LTO)
    set(lto -flto)
  endif()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR} ${objdir}
    COMMAND ${QUORVEX_DOS_CXX} ${DOS_CXX_FLAGS} ${arg_FLAGS} ${lto} -static -fuse-ld=bfd
            -Wl,-T,${CMAKE_SOURCE_DIR}/pc/dos/exe.ld -Wl,--oformat,elf32-i386 -Wl,--no-check-sections
            -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack -Wl,-Map,${objdir}/${stem}.map
            -o ${elf} ${arg_OBJECTS}
    COMMAND ${QUORVEX_DOS_OBJCOPY} -O binary ${elf} ${exe}
    DEPENDS ${arg_OBJECTS} ${CMAKE_SOURCE_DIR}/pc/dos/exe.ld
    COMMENT "DOS link ${name}")
  set(DOS_EXECUTABLES ${DOS_EXECUTABLES} ${exe} PARENT_SCOPE)
endfunction()

# One executable: dos_program(name entry source...).  Its sources, its
# backend and its entry (pc/dos/entry) are compiled with DOS_PROGRAM_FLAGS
# into build/dos-obj/NAME.EXE/, and linked with the link-time optimisation.
set(DOS_PROGRAM_OBJECTS)
function(dos_program name entry)
  set(program_objects)
  dos_compile(program_objects VARIANT ${name} FLAGS ${DOS_PROGRAM_FLAGS} -flto
              SOURCES ${ARGN} ${CMAKE_SOURCE_DIR}/pc/dos/pc_dos.cpp ${CMAKE_SOURCE_DIR}/pc/dos/${entry})
  dos_compile(program_objects VARIANT ${name} FLAGS ${DOS_PROGRAM_FLAGS}
              SOURCES ${CMAKE_SOURCE_DIR}/pc/dos/crt0.S ${CMAKE_SOURCE_DIR}/pc/dos/runtime.cpp)
  dos_link(${name} LTO FLAGS ${DOS_PROGRAM_FLAGS} OBJECTS ${program_objects})
  set(DOS_EXECUTABLES ${DOS_EXECUTABLES} PARENT_SCOPE)
  set(DOS_PROGRAM_OBJECTS ${DOS_PROGRAM_OBJECTS} ${program_objects} PARENT_SCOPE)
endfunction()

set(DOS_EXECUTABLES)
dos_program(INSTALL.EXE entry_install.cpp ${INSTALL_SOURCES})
dos_program(QVSETUP.EXE entry_qvsetup.cpp ${TUI_SOURCES} ${SETUP_SOURCES})
dos_program(KELVAN.EXE entry_kelvan.cpp ${MEMMAP_SOURCES})
add_custom_target(dos_compile_check ALL DEPENDS ${DOS_PROGRAM_OBJECTS} ${DOS_BACKEND_OBJECTS})
add_custom_target(dos_programs DEPENDS ${DOS_EXECUTABLES})

# Test helpers for DOSBox: resident programs written in assembly, as COM files.
set(DOS_TEST_HELPERS)
foreach(helper feeder spooler zindle dump resident video timing cutter glyphs)
  string(TOUPPER ${helper} upper)
  set(src ${CMAKE_SOURCE_DIR}/pc/dos/testing/${helper}.S)
  set(obj ${DOS_OBJECT_DIR}/testing/${helper}.o)
  set(com ${DOS_DIR}/testing/${upper}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJECT_DIR}/testing ${DOS_DIR}/testing
    COMMAND ${QUORVEX_DOS_CXX} -m16 -c ${src} -o ${obj}
    COMMAND ${QUORVEX_DOS_LD} -m elf_i386 -Ttext 0x100 --oformat binary -o ${com} ${obj}
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/pc/dos/testing/routines.inc
    COMMENT "DOS test helper ${upper}.COM")
  list(APPEND DOS_TEST_HELPERS ${com})
endforeach()
add_custom_target(dos_test_helpers DEPENDS ${DOS_TEST_HELPERS})

# The DOSBox tests need the executables and the test helpers.
add_custom_target(dos_all ALL DEPENDS ${DOS_EXECUTABLES} ${DOS_TEST_HELPERS})
# DOSBox-X, the second DOS (the npm package emulators under Node, from
# web/node_modules): Ctrl-Break and real keys.  Without node or the package
# the test fails when CI=true and is skipped otherwise.
find_program(QUORVEX_DOS_NODE NAMES node nodejs)
if(QUORVEX_DOS_NODE)
  add_test(NAME dosbox_x COMMAND ${QUORVEX_DOS_NODE} ${CMAKE_SOURCE_DIR}/tests/dos/test_dosbox_x.mjs ${CMAKE_BINARY_DIR})
else()
  add_test(NAME dosbox_x COMMAND sh -c "echo 'not installed: node' >&2; [ \"$CI\" = true ] && exit 1; exit 77")
endif()
set_tests_properties(dosbox_x PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME dosbox COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_dos.py ${CMAKE_BINARY_DIR})
set_tests_properties(dosbox PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME dosbox_saves COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_saves.py ${CMAKE_BINARY_DIR})
set_tests_properties(dosbox_saves PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)

# The product disk: build/dist/ and a 1.44 MB floppy image of it.
set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(DIST_STANDINS)
foreach(standin QV COLLATE)
  set(obj ${DOS_OBJECT_DIR}/testing/standin_${standin}.o)
  set(exe ${DIST_DIR}/${standin}.EXE)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJECT_DIR}/testing ${DIST_DIR}
    COMMAND ${QUORVEX_DOS_CXX} -m16 -DSTANDIN_${standin} -c ${CMAKE_SOURCE_DIR}/pc/dos/testing/standin.S -o ${obj}
    COMMAND ${QUORVEX_DOS_LD} -m elf_i386 -Ttext 0x100 --oformat binary -o ${exe} ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/pc/dos/testing/standin.S
    COMMENT "Stand-in ${standin}.EXE")
  list(APPEND DIST_STANDINS ${exe})
endforeach()
file(GLOB DEMO_CONFIGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*.DRV)
# The build stamp stays outside the product directory, which is the disk.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist.stamp ${CMAKE_BINARY_DIR}/QUORVEX.IMG
  COMMAND ${CMAKE_COMMAND} -DDIST=${DIST_DIR} -DDOS=${DOS_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
          -DIMAGE=${CMAKE_BINARY_DIR}/QUORVEX.IMG
          -DSTAMP=${CMAKE_BINARY_DIR}/dist.stamp -P ${CMAKE_SOURCE_DIR}/cmake/scripts/make_dist.cmake
  DEPENDS ${DOS_EXECUTABLES} ${DIST_STANDINS} ${DEMO_CONFIGS} ${CMAKE_SOURCE_DIR}/docs/README.DOC
          ${CMAKE_SOURCE_DIR}/cmake/scripts/make_dist.cmake
  COMMENT "Product disk build/dist and floppy image QUORVEX.IMG")
add_custom_target(dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist.stamp)

# The host side of the DOSBox comparisons: the setup utility on the simulated
# PC, driven by the same key scripts.
add_executable(qvsetup_replay tests/dos/replay.cpp)
target_link_libraries(qvsetup_replay PRIVATE qvsetup_core pc_sim)
set_target_properties(qvsetup_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(dos_all qvsetup_replay)

# The processor check of the executables, run on an 8086 interpreter; the
# display modes, monochrome and CGA screens, DOS versions and real key presses
# in DOSBox.
add_test(NAME dos_processor COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_processor.py ${CMAKE_BINARY_DIR})
set_tests_properties(dos_processor PROPERTIES LABELS dos)
add_test(NAME dosbox_screens COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_screens.py ${CMAKE_BINARY_DIR})
set_tests_properties(dosbox_screens PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME dosbox_realkeys COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_realkeys.py ${CMAKE_BINARY_DIR})
set_tests_properties(dosbox_realkeys PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)
