# INSTALL: the host program qvinstall and the installer's tests.
if(TARGET install_core)
  add_executable(qvinstall host/qvinstall.cpp)
  target_link_libraries(qvinstall PRIVATE install_core pc_sim)
  quorvex_tests(install install_core)
endif()
