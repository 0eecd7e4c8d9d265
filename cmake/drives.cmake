# The simulated drives under the programs: QVSETUP and INSTALL run over host
# directories holding symlinks, FIFOs, device links and case twins.
quorvex_tests(drives qvsetup_core)
if(TARGET install_core)
  quorvex_tests(drives_install install_core)
endif()

# The drive tests again with the walk that the simulated PC uses where the
# kernel has no openat2.
if(TARGET pc_tests)
  add_test(NAME DrivesWithoutOpenat2 COMMAND pc_tests --gtest_filter=Sandbox.*:Twins.*:Hostile.*:Drive.*:Dos.*:Services.*)
  set_tests_properties(DrivesWithoutOpenat2 PROPERTIES ENVIRONMENT QUORVEX_NO_OPENAT2=1 LABELS unit)
  # And without inotify: every look lists the directory anew.
  add_test(NAME DrivesWithoutInotify COMMAND pc_tests --gtest_filter=Sandbox.*:Twins.*:Hostile.*:Drive.*:Dos.*:Services.*)
  set_tests_properties(DrivesWithoutInotify PROPERTIES ENVIRONMENT QUORVEX_NO_INOTIFY=1 LABELS unit)
  # And with the views kept from the first call (otherwise a short test
  # lists anew at every call, as a one-shot run does).
  add_test(NAME DrivesWithViewsKept COMMAND pc_tests --gtest_filter=Sandbox.*:Twins.*:Hostile.*:Drive.*:Dos.*:Services.*:DirectoryViews.*)
  set_tests_properties(DrivesWithViewsKept PROPERTIES ENVIRONMENT QUORVEX_KEEP_VIEWS=1 LABELS unit)
  # And with every listing watched, as a large directory's is (otherwise only
  # a directory of thousands of names has its listing watched).
  add_test(NAME DrivesWithListingsWatched COMMAND pc_tests --gtest_filter=Sandbox.*:Twins.*:Hostile.*:Drive.*:Dos.*:Services.*:DirectoryViews.*)
  set_tests_properties(DrivesWithListingsWatched PROPERTIES ENVIRONMENT QUORVEX_WATCH_LISTINGS=1 LABELS unit)
endif()
if(TARGET drives_tests)
  add_test(NAME DrivesProgramsWithoutInotify COMMAND drives_tests)
  set_tests_properties(DrivesProgramsWithoutInotify PROPERTIES ENVIRONMENT QUORVEX_NO_INOTIFY=1 LABELS unit)
  add_test(NAME DrivesProgramsWithViewsKept COMMAND drives_tests)
  set_tests_properties(DrivesProgramsWithViewsKept PROPERTIES ENVIRONMENT QUORVEX_KEEP_VIEWS=1 LABELS unit)
  add_test(NAME DrivesProgramsWithListingsWatched COMMAND drives_tests)
  set_tests_properties(DrivesProgramsWithListingsWatched PROPERTIES ENVIRONMENT QUORVEX_WATCH_LISTINGS=1 LABELS unit)
endif()

# End to end in tmux: a FIFO Quorvex.CFG at start, a symlinked Quorvex.$$$.
if(TARGET pc_term AND TARGET qvsetup)
  foreach(scenario IN ITEMS fifo_start symlinked_tmp)
    add_test(NAME e2e.drives.${scenario}
             COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/drives_tmux.py --qvsetup $<TARGET_FILE:qvsetup> ${scenario})
    set_tests_properties(e2e.drives.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
  endforeach()
endif()


# The wrappers' --hidden listing, run as a user runs it.
if(TARGET drives_tests)
  foreach(program qvsetup qvinstall)
    if(TARGET ${program})
      string(TOUPPER ${program} upper)
      add_dependencies(drives_tests ${program})
      target_compile_definitions(drives_tests PRIVATE ${upper}_BINARY="$<TARGET_FILE:${program}>")
    endif()
  endforeach()
endif()
