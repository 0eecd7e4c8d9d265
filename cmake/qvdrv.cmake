# qvdrv: the configuration records as text and back (host only), its tests
# and its fuzz target's code.
add_library(qvdrv_text STATIC host/qvdrv_text.cpp host/qvdrv_save.cpp)
target_include_directories(qvdrv_text PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qvdrv_text PUBLIC qvsetup_core pc_sim)

add_executable(qvdrv host/qvdrv.cpp)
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
endif()


# The man page is clean roff: groff reports nothing for it.
add_test(NAME qvdrv.manpage
         COMMAND sh -c "if ! command -v groff >/dev/null; then echo 'groff is missing'; [ \"$CI\" = true ] && exit 1; exit 77; fi; out=$(groff -man -ww -z \"$0\" 2>&1); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
                 ${CMAKE_SOURCE_DIR}/docs/man/qvdrv.1)
set_tests_properties(qvdrv.manpage PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
