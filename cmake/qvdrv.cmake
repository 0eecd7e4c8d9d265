# qvdrv: the configuration records as text and back (host only), its tests
# and its fuzz target's code.
add_library(qvdrv_text STATIC host/qvdrv_text.cpp host/qvdrv_save.cpp)
target_include_directories(qvdrv_text PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qvdrv_text PUBLIC qvsetup_core pc_sim)

add_executable(qvdrv host/qvdrv.cpp)
quorvex_host_program(qvdrv)
target_link_libraries(qvdrv PRIVATE qvdrv_text)
target_compile_definitions(qvdrv PRIVATE QUORVEX_VERSION="${QUORVEX_VERSION}")

# The fuzz target (fuzz/qvdrv_fuzz.cpp) drives the text code; cmake/fuzz.cmake
# registers it once every area has defined its libraries.
set(FUZZ_LIBS_qvdrv qvdrv_text qvsetup_core)

quorvex_tests(qvdrv qvdrv_text)
if(TARGET qvdrv_tests)
  add_dependencies(qvdrv_tests qvdrv)
  target_compile_definitions(qvdrv_tests PRIVATE QVDRV_BINARY="$<TARGET_FILE:qvdrv>"
                             QVDRV_DEMO_DIR="${CMAKE_SOURCE_DIR}/demo" QUORVEX_VERSION="${QUORVEX_VERSION}")
  # The other host programs' messages on a terminal are tested with qvdrv's.
  foreach(program qvsetup qvinstall)
    if(TARGET ${program})
      string(TOUPPER ${program} upper)
      add_dependencies(qvdrv_tests ${program})
      target_compile_definitions(qvdrv_tests PRIVATE ${upper}_BINARY="$<TARGET_FILE:${program}>")
    endif()
  endforeach()
  # The saves again with every listing watched, as a large directory's is.
  add_test(NAME QvdrvWithListingsWatched COMMAND qvdrv_tests --gtest_filter=QvdrvSave.*)
  set_tests_properties(QvdrvWithListingsWatched PROPERTIES ENVIRONMENT QUORVEX_WATCH_LISTINGS=1 LABELS unit)
endif()


# The man page is clean roff: groff reports nothing for it.
add_test(NAME qvdrv.manpage
         COMMAND sh -c "if ! command -v groff >/dev/null; then echo 'groff is missing'; [ \"$CI\" = true ] && exit 1; exit 77; fi; out=$(groff -man -ww -z \"$0\" 2>&1); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
                 ${CMAKE_SOURCE_DIR}/docs/man/qvdrv.1)
set_tests_properties(qvdrv.manpage PROPERTIES LABELS unit SKIP_RETURN_CODE 77)

# A build of QVSETUP's and qvdrv's sources with one port more ("Com3"): its
# tests show that the port editor, the printer screen, the load and qvdrv's
# texts all follow the one table of ports.
if(GTest_FOUND)
  get_target_property(extra_port_core qvsetup_core SOURCES)
  get_target_property(extra_port_qvdrv qvdrv_text SOURCES)
  add_executable(extra_port_tests ${extra_port_core} ${extra_port_qvdrv} tests/extra_port/extra_port_test.cpp)
  set_target_properties(extra_port_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(extra_port_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(extra_port_tests PRIVATE QUORVEX_EXTRA_PORTS="Com3")
  target_link_libraries(extra_port_tests PRIVATE pc_sim test_support GTest::gtest_main)
  gtest_discover_tests(extra_port_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
