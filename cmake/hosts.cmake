# Host programs and the test folders.
add_executable(qvsetup host/qvsetup.cpp)
quorvex_host_program(qvsetup)
target_link_libraries(qvsetup PRIVATE qvsetup_core pc_sim)
if(TARGET pc_term)
  target_link_libraries(qvsetup PRIVATE pc_term)
  target_compile_definitions(qvsetup PRIVATE QUORVEX_TERMINAL=1)
endif()

quorvex_tests(pc)
quorvex_tests(setup qvsetup_core)
quorvex_tests(tui qvsetup_core)
quorvex_tests(printer qvsetup_core)
