# Checks of the build's own rules, each a build step that fails when the rule
# is broken, with a test that shows it does:
# - every service of pc/pc.h is defined by each backend: pc/every_service.cpp
#   takes the address of each, linked with the simulated PC (pc_sim_services)
#   and with the DOS backend (EVERYSVC.EXE, not part of the product);
# - program code includes no standard header (the DOS build's -nostdinc and
#   its folder of allowed headers, see cmake/dos.cmake).

add_executable(pc_sim_services pc/every_service.cpp tests/build/every_service_main.cpp)
target_link_libraries(pc_sim_services PRIVATE pc_sim)
set_target_properties(pc_sim_services PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

set(DOS_SERVICE_OBJECTS)
dos_compile(DOS_SERVICE_OBJECTS ${CMAKE_SOURCE_DIR}/pc/every_service.cpp)
set(DOS_SERVICE_EXE ${DOS_OBJECT_DIR}/EVERYSVC.EXE)
add_custom_command(OUTPUT ${DOS_SERVICE_EXE}
  COMMAND ${QUORVEX_DOS_LD} -m elf_i386 -T ${CMAKE_SOURCE_DIR}/pc/dos/exe.ld --no-check-sections --gc-sections
          -o ${DOS_SERVICE_EXE} ${DOS_BACKEND_OBJECTS} ${DOS_SERVICE_OBJECTS}
  DEPENDS ${DOS_BACKEND_OBJECTS} ${DOS_SERVICE_OBJECTS} ${CMAKE_SOURCE_DIR}/pc/dos/exe.ld
  COMMENT "DOS link of every machine service")
add_custom_target(dos_services ALL DEPENDS ${DOS_SERVICE_EXE})

# What the test needs to repeat the DOS compile and both links.
string(JOIN "\", \"" dos_flags_json ${DOS_CXX_FLAGS})
string(JOIN "\", \"" dos_backend_json ${DOS_BACKEND_OBJECTS})
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/build_rules.json CONTENT "{
  \"source\": \"${CMAKE_SOURCE_DIR}\",
  \"cxx\": \"${CMAKE_CXX_COMPILER}\",
  \"pc_sim\": \"$<TARGET_FILE:pc_sim>\",
  \"dos_cxx\": \"${QUORVEX_DOS_CXX}\",
  \"dos_ld\": \"${QUORVEX_DOS_LD}\",
  \"dos_flags\": [\"${dos_flags_json}\"],
  \"dos_backend\": [\"${dos_backend_json}\"]
}
")
add_test(NAME build_rules
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/build/build_rules_test.py ${CMAKE_BINARY_DIR}/build_rules.json)
set_tests_properties(build_rules PROPERTIES LABELS unit TIMEOUT 300)
