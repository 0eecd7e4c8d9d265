# The simulated drives under the programs: QVSETUP and INSTALL run over host
# directories holding symlinks, FIFOs, device links and case twins.
quorvex_tests(drives qvsetup_core)
if(TARGET install_core)
  quorvex_tests(drives_install install_core)
endif()

# End to end in tmux: a FIFO Quorvex.CFG at start, a symlinked Quorvex.$$$.
# Registered once every area file has been read (qvsetup is made by one of
# them).
function(quorvex_drives_e2e)
  if(TARGET pc_term AND TARGET qvsetup)
    foreach(scenario IN ITEMS fifo_start symlinked_tmp)
      add_test(NAME e2e.drives.${scenario}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/drives_tmux.py --qvsetup $<TARGET_FILE:qvsetup> ${scenario})
      set_tests_properties(e2e.drives.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
    endforeach()
  endif()
endfunction()
cmake_language(DEFER CALL quorvex_drives_e2e)
