# The real-mode DOS build.  Every program source is compiled as freestanding
# 16-bit code (target dos_compile_check, part of every build, so that program
# code stays DOS-ready), and the three executables are linked from those
# objects with the pc/dos backend into build/dos/ (target dos_programs).
set(DOS_CXX_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -nostdlib
    -ffunction-sections -fdata-sections -std=c++17 -Wall -Wextra -I${CMAKE_SOURCE_DIR})
set(DOS_OBJECT_DIR ${CMAKE_BINARY_DIR}/dos-obj)
set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)

# Compiles sources for DOS; the object paths are appended to the list named out.
function(dos_compile out)
  set(objs)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${DOS_OBJECT_DIR}/${rel}.o)
    get_filename_component(objdir ${obj} DIRECTORY)
    if(src MATCHES "\\.S$")
      set(cmd g++ -m16 -c ${src} -o ${obj})
      set(dep)
    else()
      set(cmd g++ ${DOS_CXX_FLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj})
      set(dep DEPFILE ${obj}.d)
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${cmd}
      DEPENDS ${src}
      ${dep}
      COMMENT "DOS compile ${rel}")
    list(APPEND objs ${obj})
  endforeach()
  set(${out} ${${out}} ${objs} PARENT_SCOPE)
endfunction()

set(DOS_QVSETUP_OBJECTS)
set(DOS_KELVAN_OBJECTS)
set(DOS_INSTALL_OBJECTS)
set(DOS_BACKEND_OBJECTS)
dos_compile(DOS_QVSETUP_OBJECTS ${TUI_SOURCES} ${SETUP_SOURCES})
dos_compile(DOS_KELVAN_OBJECTS ${MEMMAP_SOURCES})
dos_compile(DOS_INSTALL_OBJECTS ${INSTALL_SOURCES})
dos_compile(DOS_BACKEND_OBJECTS ${CMAKE_SOURCE_DIR}/pc/dos/crt0.S ${CMAKE_SOURCE_DIR}/pc/dos/pc_dos.cpp
            ${CMAKE_SOURCE_DIR}/pc/dos/runtime.cpp)
add_custom_target(dos_compile_check ALL DEPENDS ${DOS_QVSETUP_OBJECTS} ${DOS_KELVAN_OBJECTS}
                  ${DOS_INSTALL_OBJECTS} ${DOS_BACKEND_OBJECTS})

# Links one executable: name, its entry source, its objects.
function(dos_executable name entry)
  set(entry_obj)
  dos_compile(entry_obj ${CMAKE_SOURCE_DIR}/pc/dos/${entry})
  set(exe ${DOS_DIR}/${name})
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR}
    COMMAND ld -m elf_i386 -T ${CMAKE_SOURCE_DIR}/pc/dos/exe.ld --no-check-sections --gc-sections
            -o ${exe} ${DOS_BACKEND_OBJECTS} ${entry_obj} ${ARGN}
    DEPENDS ${DOS_BACKEND_OBJECTS} ${entry_obj} ${ARGN} ${CMAKE_SOURCE_DIR}/pc/dos/exe.ld
    COMMENT "DOS link ${name}")
  set(DOS_EXECUTABLES ${DOS_EXECUTABLES} ${exe} PARENT_SCOPE)
endfunction()

set(DOS_EXECUTABLES)
dos_executable(QVSETUP.EXE entry_qvsetup.cpp ${DOS_QVSETUP_OBJECTS})
if(MEMMAP_SOURCES)
  dos_executable(KELVAN.EXE entry_kelvan.cpp ${DOS_KELVAN_OBJECTS})
endif()
if(INSTALL_SOURCES)
  dos_executable(INSTALL.EXE entry_install.cpp ${DOS_INSTALL_OBJECTS})
endif()
add_custom_target(dos_programs DEPENDS ${DOS_EXECUTABLES})

# Test helpers for DOSBox: resident programs written in assembly, as COM files.
set(DOS_TEST_HELPERS)
foreach(helper feeder spooler zindle dump resident video timing)
  string(TOUPPER ${helper} upper)
  set(src ${CMAKE_SOURCE_DIR}/pc/dos/testing/${helper}.S)
  set(obj ${DOS_OBJECT_DIR}/testing/${helper}.o)
  set(com ${DOS_DIR}/testing/${upper}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJECT_DIR}/testing ${DOS_DIR}/testing
    COMMAND g++ -m16 -c ${src} -o ${obj}
    COMMAND ld -m elf_i386 -Ttext 0x100 --oformat binary -o ${com} ${obj}
    DEPENDS ${src}
    COMMENT "DOS test helper ${upper}.COM")
  list(APPEND DOS_TEST_HELPERS ${com})
endforeach()
add_custom_target(dos_test_helpers DEPENDS ${DOS_TEST_HELPERS})

# The DOSBox tests need the executables and the test helpers.
add_custom_target(dos_all ALL DEPENDS ${DOS_EXECUTABLES} ${DOS_TEST_HELPERS})
add_test(NAME dosbox COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_dos.py ${CMAKE_BINARY_DIR})
set_tests_properties(dosbox PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)

# The product disk: build/dist/ and a 1.44 MB floppy image of it.
set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(DIST_STANDINS)
foreach(standin QV COLLATE)
  set(obj ${DOS_OBJECT_DIR}/testing/standin_${standin}.o)
  set(exe ${DIST_DIR}/${standin}.EXE)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OBJECT_DIR}/testing ${DIST_DIR}
    COMMAND g++ -m16 -DSTANDIN_${standin} -c ${CMAKE_SOURCE_DIR}/pc/dos/testing/standin.S -o ${obj}
    COMMAND ld -m elf_i386 -Ttext 0x100 --oformat binary -o ${exe} ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/pc/dos/testing/standin.S
    COMMENT "Stand-in ${standin}.EXE")
  list(APPEND DIST_STANDINS ${exe})
endforeach()
file(GLOB DEMO_CONFIGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*.DRV)
add_custom_command(OUTPUT ${DIST_DIR}/.done ${CMAKE_BINARY_DIR}/QUORVEX.IMG
  COMMAND ${CMAKE_COMMAND} -DDIST=${DIST_DIR} -DDOS=${DOS_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
          -DIMAGE=${CMAKE_BINARY_DIR}/QUORVEX.IMG -P ${CMAKE_SOURCE_DIR}/cmake/scripts/make_dist.cmake
  DEPENDS ${DOS_EXECUTABLES} ${DIST_STANDINS} ${DEMO_CONFIGS} ${CMAKE_SOURCE_DIR}/docs/README.DOC
          ${CMAKE_SOURCE_DIR}/cmake/scripts/make_dist.cmake
  COMMENT "Product disk build/dist and floppy image QUORVEX.IMG")
add_custom_target(dist ALL DEPENDS ${DIST_DIR}/.done)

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
set_tests_properties(dosbox_realkeys PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
