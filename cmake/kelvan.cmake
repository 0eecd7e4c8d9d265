# KELVAN: the host program on the simulated PC and its tests.
if(TARGET kelvan_core)
  add_library(kelvan_host STATIC host/kelvan_image.cpp host/kelvan_sample.cpp)
  target_include_directories(kelvan_host PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kelvan_host PUBLIC kelvan_core pc_sim)
  target_compile_definitions(kelvan_host PRIVATE QUORVEX_VERSION="${QUORVEX_VERSION}")

  add_executable(kelvan host/kelvan.cpp)
  quorvex_host_program(kelvan)
  target_link_libraries(kelvan PRIVATE kelvan_host)

  quorvex_tests(memmap kelvan_host)
  if(TARGET memmap_tests)
    add_dependencies(memmap_tests kelvan)
    target_compile_definitions(memmap_tests PRIVATE KELVAN_BINARY="$<TARGET_FILE:kelvan>"
                               QUORVEX_VERSION="${QUORVEX_VERSION}")
  endif()
endif()

# KELVAN.EXE in DOSBox: kelvan --image on DOSBox's memory, dumped by
# DUMP.COM (a test helper of cmake/dos.cmake), against KELVAN.EXE's report.
if(TARGET dos_all)
  add_test(NAME dosbox_kelvan COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/dos/test_kelvan.py ${CMAKE_BINARY_DIR})
  set_tests_properties(dosbox_kelvan PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()
