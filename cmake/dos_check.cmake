# Every program source also compiles as freestanding 16-bit code for the DOS
# build.  This step fails the build on any error.
set(DOS_CXX_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -nostdlib
    -std=c++17 -Wall -Wextra -I${CMAKE_SOURCE_DIR})
set(DOS_CHECK_OBJECTS)
foreach(src ${TUI_SOURCES} ${SETUP_SOURCES} ${MEMMAP_SOURCES} ${INSTALL_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  set(obj ${CMAKE_BINARY_DIR}/dos-check/${rel}.o)
  get_filename_component(objdir ${obj} DIRECTORY)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
    COMMAND g++ ${DOS_CXX_FLAGS} -MD -MF ${obj}.d -c ${src} -o ${obj}
    DEPENDS ${src}
    DEPFILE ${obj}.d
    COMMENT "DOS compile ${rel}")
  list(APPEND DOS_CHECK_OBJECTS ${obj})
endforeach()
add_custom_target(dos_compile_check ALL DEPENDS ${DOS_CHECK_OBJECTS})
