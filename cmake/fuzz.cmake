# Fuzz targets (libFuzzer) and the reliability tests.
#
# With clang, every fuzz/<name>_fuzz.cpp becomes a libFuzzer executable
# <name>_fuzz in bin/, linked against instrumented copies of the code it
# drives (AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's
# coverage), plus the target fuzz_targets that builds them all; scripts/fuzz
# configures a clang build directory and runs each for a bounded time.
#
# With any compiler, each fuzz target is also built as <name>_replay with a
# plain main that runs it on every input of its corpus (fuzz/corpus/<name>/),
# as a unit test: the inputs found once, crashes included, are run again by
# every test run, under the sanitizers in the sanitizer build.

# The code each fuzz target drives, by the name of its source.
set(FUZZ_LIBS_notation qvsetup_core)
set(FUZZ_LIBS_screens qvsetup_core test_support)
set(FUZZ_LIBS_kelvan kelvan_core)
set(FUZZ_LIBS_install install_core test_support)
set(FUZZ_LIBS_term_keys pc_term)

file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)

# A target can be built only when the code it drives is there.
function(fuzz_libraries_present name out)
  set(ok TRUE)
  foreach(lib ${FUZZ_LIBS_${name}})
    if(NOT TARGET ${lib})
      set(ok FALSE)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# Areas read after this file define their targets and set FUZZ_LIBS_<name>
# themselves, so the targets are registered once every area file is read.
function(quorvex_fuzz_targets)
# ---- corpus replays, with every compiler
foreach(src ${FUZZ_SOURCES})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  fuzz_libraries_present(${name} present)
  if(present AND FUZZ_LIBS_${name})
    add_executable(${name}_replay ${src} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${FUZZ_LIBS_${name}} pc_sim)
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME FuzzCorpus.${name}
             COMMAND ${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(FuzzCorpus.${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endforeach()

# ---- libFuzzer executables, with clang only
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND FUZZ_SOURCES)
  set(FUZZ_COMPILE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer -g)
  set(FUZZ_LINK -fsanitize=fuzzer,address,undefined)
  # The simulated PC and the test helpers are checked by the sanitizers but
  # give the fuzzer no coverage: it is the programs' paths it is to find.
  set(FUZZ_COMPILE_pc_sim -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  set(FUZZ_COMPILE_test_support ${FUZZ_COMPILE_pc_sim})

  # Instrumented copies of the libraries: same sources, fuzzing flags.
  foreach(lib pc_sim qvsetup_core kelvan_core install_core pc_term test_support qvdrv_text)
    if(TARGET ${lib})
      get_target_property(lib_sources ${lib} SOURCES)
      add_library(fuzzlib_${lib} STATIC EXCLUDE_FROM_ALL ${lib_sources})
      target_include_directories(fuzzlib_${lib} PUBLIC ${CMAKE_SOURCE_DIR})
      if(DEFINED FUZZ_COMPILE_${lib})
        target_compile_options(fuzzlib_${lib} PRIVATE ${FUZZ_COMPILE_${lib}})
      else()
        target_compile_options(fuzzlib_${lib} PRIVATE ${FUZZ_COMPILE})
      endif()
    endif()
  endforeach()
  if(TARGET fuzzlib_test_support)
    # The drive helpers report a program run's leaked handles as a test
    # failure, so they need GoogleTest even in a fuzz target.
    target_link_libraries(fuzzlib_test_support PUBLIC fuzzlib_pc_sim GTest::gtest)
  endif()
  if(TARGET fuzzlib_pc_term)
    target_include_directories(fuzzlib_pc_term PUBLIC ${CURSES_INCLUDE_DIRS})
    target_link_libraries(fuzzlib_pc_term PUBLIC fuzzlib_pc_sim ${CURSES_LIBRARIES})
  endif()

  if(TARGET fuzzlib_qvdrv_text)
    target_link_libraries(fuzzlib_qvdrv_text PUBLIC fuzzlib_qvsetup_core fuzzlib_pc_sim)
  endif()

  add_custom_target(fuzz_targets)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    fuzz_libraries_present(${name} present)
    if(present AND FUZZ_LIBS_${name})
      set(libs)
      foreach(lib ${FUZZ_LIBS_${name}})
        list(APPEND libs fuzzlib_${lib})
      endforeach()
      add_executable(${stem} EXCLUDE_FROM_ALL ${src})
      target_compile_options(${stem} PRIVATE ${FUZZ_COMPILE})
      target_link_options(${stem} PRIVATE ${FUZZ_LINK})
      target_link_libraries(${stem} PRIVATE ${libs} fuzzlib_pc_sim)
      add_dependencies(fuzz_targets ${stem})
    endif()
  endforeach()
endif()

endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvex_fuzz_targets)

# ---- injected faults and safe saves: one test executable per program (the
# programs share no code, and some of their names are the same)
quorvex_tests(reliability qvsetup_core)
if(TARGET reliability_tests)
  # The saves stopped anywhere again with every listing watched, as a large
  # directory's is (cmake/drives.cmake runs the drive tests so).
  add_test(NAME SavesWithListingsWatched COMMAND reliability_tests)
  set_tests_properties(SavesWithListingsWatched PROPERTIES ENVIRONMENT QUORVEX_WATCH_LISTINGS=1 LABELS unit)
endif()
if(TARGET install_core)
  quorvex_tests(reliability_install install_core)
endif()

# ---- the terminal under a stream of random keys (end-to-end, in tmux)
if(TARGET pc_term)  # qvsetup comes from hosts.cmake
  add_test(NAME e2e.qvsetup.stress
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/reliability/qvsetup_stress.py
                   --qvsetup $<TARGET_FILE:qvsetup> --keys 3000)
  set_tests_properties(e2e.qvsetup.stress PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
