# KELVAN: the host program on the simulated PC and its tests.
if(TARGET kelvan_core)
  add_library(kelvan_host STATIC host/kelvan_image.cpp host/kelvan_sample.cpp)
  target_include_directories(kelvan_host PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kelvan_host PUBLIC kelvan_core pc_sim)
  target_compile_definitions(kelvan_host PRIVATE QUORVEX_VERSION="${QUORVEX_VERSION}")

  add_executable(kelvan host/kelvan.cpp)
  target_link_libraries(kelvan PRIVATE kelvan_host)

  quorvex_tests(memmap kelvan_host)
  if(TARGET memmap_tests)
    add_dependencies(memmap_tests kelvan)
    target_compile_definitions(memmap_tests PRIVATE KELVAN_BINARY="$<TARGET_FILE:kelvan>"
                               QUORVEX_VERSION="${QUORVEX_VERSION}")
  endif()
endif()

# KELVAN.EXE in DOSBox: the dump tool and the resident programs its tests load
# (COM files of pc/dos/testing, built as cmake/dos.cmake builds the others),
# and the test comparing kelvan --image on DOSBox's memory with KELVAN.EXE.
if(TARGET dos_all)
  set(KELVAN_DOS_HELPERS)
  foreach(helper dump resident)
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
    list(APPEND KELVAN_DOS_HELPERS ${com})
  endforeach()
  add_custom_target(kelvan_dos_helpers DEPENDS ${KELVAN_DOS_HELPERS})
  add_dependencies(dos_all kelvan_dos_helpers)
  add_test(NAME dosbox_kelvan COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_kelvan.py ${CMAKE_BINARY_DIR})
  set_tests_properties(dosbox_kelvan PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()
