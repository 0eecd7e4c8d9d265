# The simulated drives under the programs: QVSETUP and INSTALL run over host
# directories holding symlinks, FIFOs, device links and case twins.
quorvex_tests(drives qvsetup_core)
if(TARGET install_core)
  quorvex_tests(drives_install install_core)
endif()
