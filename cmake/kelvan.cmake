# KELVAN: the host program on the simulated PC and its tests.
if(TARGET kelvan_core)
  add_library(kelvan_host STATIC host/kelvan_image.cpp host/kelvan_sample.cpp)
  target_include_directories(kelvan_host PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kelvan_host PUBLIC kelvan_core pc_sim)

  add_executable(kelvan host/kelvan.cpp)
  target_link_libraries(kelvan PRIVATE kelvan_host)

  quorvex_tests(memmap kelvan_host)
  if(TARGET memmap_tests)
    add_dependencies(memmap_tests kelvan)
    target_compile_definitions(memmap_tests PRIVATE KELVAN_BINARY="$<TARGET_FILE:kelvan>")
  endif()
endif()
