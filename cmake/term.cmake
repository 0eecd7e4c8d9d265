# The version the host programs print for --version.
foreach(program IN ITEMS qvsetup qvinstall)
  if(TARGET ${program})
    target_compile_definitions(${program} PRIVATE QUORVEX_VERSION="${QUORVEX_VERSION}")
  endif()
endforeach()

# The terminal front end: its unit tests (key decoding, the screen on a
# pseudo terminal, the host) and the end-to-end tests in tmux (tests/e2e:
# the harness tmux_harness.py and one file of scenarios per program).
if(TARGET pc_term)
  quorvex_tests(term pc_term qvsetup_core)
  if(TARGET qvsetup)
    foreach(scenario IN ITEMS help fatal demo main_screen main_screen_8 keys mono restored suspend sigterm sighup sigquit crash abort small
                              tiny no_screen redirected vt100 paste_bracketed paste_burst paste_pieces paste_long paste_hot_keys rows24 esc_y esc_digit)
      add_test(NAME e2e.qvsetup.${scenario}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/qvsetup_tmux.py
                       --qvsetup $<TARGET_FILE:qvsetup> --screen-image $<TARGET_FILE:screen_image>
                       --demo ${CMAKE_SOURCE_DIR}/demo ${scenario})
      set_tests_properties(e2e.qvsetup.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
    endforeach()
    # The screen's codes (repeat, erase in colours, clear in colours) show in
    # tmux as the plainest codes of the same colours do.
    foreach(scenario IN ITEMS xterm_256 xterm_8)
      add_test(NAME e2e.screen_codes.${scenario}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/screen_codes_tmux.py
                       --qvsetup $<TARGET_FILE:qvsetup> --demo ${CMAKE_SOURCE_DIR}/demo ${scenario})
      set_tests_properties(e2e.screen_codes.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
    endforeach()
    # The keys terminals send alike, in tmux with extended-keys on and off.
    foreach(scenario IN ITEMS extended_on extended_off ctrl_v)
      add_test(NAME e2e.qvsetup.hot_keys.${scenario}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/keys_tmux.py --qvsetup $<TARGET_FILE:qvsetup> ${scenario})
      set_tests_properties(e2e.qvsetup.hot_keys.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
    endforeach()
    # The hot-key editor in real terminal emulators under Xvfb, fed by xdotool.
    foreach(terminal IN ITEMS xterm kitty)
      add_test(NAME e2e.qvsetup.terminal.${terminal}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/terminals_xvfb.py
                       --qvsetup $<TARGET_FILE:qvsetup> --demo ${CMAKE_SOURCE_DIR}/demo ${terminal})
      set_tests_properties(e2e.qvsetup.terminal.${terminal} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
    endforeach()
    add_test(NAME e2e.qvsetup.terminal.kitty_shift_keys
             COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/terminals_xvfb.py
                     --qvsetup $<TARGET_FILE:qvsetup> --demo ${CMAKE_SOURCE_DIR}/demo --shift-keys kitty)
    set_tests_properties(e2e.qvsetup.terminal.kitty_shift_keys PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
    # Every other signal that ends the program, one test each.
    foreach(sig IN ITEMS SIGINT SIGBUS SIGFPE SIGILL SIGPIPE SIGUSR1 SIGUSR2 SIGALRM SIGVTALRM SIGXCPU SIGTRAP SIGSYS SIGPROF)
      add_test(NAME e2e.qvsetup.signal.${sig}
               COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/qvsetup_tmux.py
                       --qvsetup $<TARGET_FILE:qvsetup> --signals ${sig} signals)
      set_tests_properties(e2e.qvsetup.signal.${sig} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
    endforeach()
  endif()
endif()

# INSTALL runs through the front end too when it is started in a terminal.
if(TARGET pc_term AND TARGET qvinstall)
  target_link_libraries(qvinstall PRIVATE pc_term)
  target_compile_definitions(qvinstall PRIVATE QUORVEX_TERMINAL=1)
endif()
if(TARGET pc_term AND TARGET qvinstall AND TARGET qvsetup)
  foreach(scenario IN ITEMS install install_esc wrapper file_limit install_dumb install_tiny install_rows24)
    set(command qvinstall_tmux.py)
    if(scenario STREQUAL "wrapper")
      set(command hosts_tmux.py --qvsetup $<TARGET_FILE:qvsetup>)  # the wrappers of both programs
    endif()
    add_test(NAME e2e.qvinstall.${scenario}
             COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/${command} --qvinstall $<TARGET_FILE:qvinstall> ${scenario})
    set_tests_properties(e2e.qvinstall.${scenario} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
  endforeach()
endif()
if(TARGET pc_term AND TARGET qvsetup AND TARGET kelvan AND TARGET qvdrv)
  add_test(NAME e2e.host.write_errors
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/hosts_tmux.py --qvsetup $<TARGET_FILE:qvsetup>
                   --kelvan $<TARGET_FILE:kelvan> --qvdrv $<TARGET_FILE:qvdrv> write_errors)
  set_tests_properties(e2e.host.write_errors PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
endif()

# The benchmark of the bytes sent to the terminal (prints figures; not a test).
if(TARGET pc_term)
  add_executable(term_bytes bench/term_bytes.cpp)
  target_link_libraries(term_bytes PRIVATE pc_term qvsetup_core pc_sim)
endif()
