# The printer configuration editor: the generator of the demo directory's
# sample configurations, and the source directory for the test that checks
# them.
add_executable(make_demo_drivers tools/make_demo_drivers.cpp)
target_link_libraries(make_demo_drivers PRIVATE qvsetup_core pc_sim)
if(TARGET printer_tests)
  target_compile_definitions(printer_tests PRIVATE QUORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
