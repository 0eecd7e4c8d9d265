# The page that runs the DOS programs in a browser (web/): build/web/ holds
# the page, the product floppy image and the emulator from web/node_modules
# (npm ci in web/), each file with a gzip copy beside it.  Part of the normal
# build once the npm packages are there; `--target web` asks for it anyway.
find_program(QUORVEX_NODE NAMES node nodejs)
set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_EMULATOR_DIR ${CMAKE_SOURCE_DIR}/web/node_modules/emulators/dist)
set(WEB_INPUTS)
foreach(f index.html page.js keys.js store.js speaker-worklet.js style.css layout.mjs)
  list(APPEND WEB_INPUTS ${CMAKE_SOURCE_DIR}/web/${f})
endforeach()
set(WEB_ALL)
if(EXISTS ${WEB_EMULATOR_DIR}/wdosbox-x.wasm AND QUORVEX_NODE)
  set(WEB_ALL ALL)
  list(APPEND WEB_INPUTS ${WEB_EMULATOR_DIR}/emulators.js ${WEB_EMULATOR_DIR}/wdosbox-x.js
                         ${WEB_EMULATOR_DIR}/wdosbox-x.wasm)
endif()
set(WEB_NODE ${QUORVEX_NODE})
if(NOT QUORVEX_NODE)
  set(WEB_NODE node)  # the build of the page then says what is missing
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web.stamp
  COMMAND ${WEB_NODE} ${CMAKE_SOURCE_DIR}/web/layout.mjs ${CMAKE_SOURCE_DIR}/web ${CMAKE_BINARY_DIR}/QUORVEX.IMG ${WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web.stamp
  DEPENDS ${WEB_INPUTS} ${CMAKE_BINARY_DIR}/dist.stamp
  COMMENT "The web page build/web")
add_custom_target(web ${WEB_ALL} DEPENDS ${CMAKE_BINARY_DIR}/web.stamp)

# The page's tests need node, Debian's chromium and the npm packages: without
# them they fail when CI=true and are skipped otherwise.  They lay out the
# page first, so that they test the sources as they are even in a build
# directory configured before the npm packages came.
add_test(NAME web.build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target web)
set_tests_properties(web.build PROPERTIES LABELS web FIXTURES_SETUP web_page)
foreach(t layout page)
  if(QUORVEX_NODE)
    add_test(NAME web.${t} COMMAND ${QUORVEX_NODE} ${CMAKE_SOURCE_DIR}/tests/web/${t}_test.mjs ${CMAKE_BINARY_DIR})
  else()
    add_test(NAME web.${t} COMMAND sh -c "echo 'not installed: node' >&2; [ \"$CI\" = true ] && exit 1; exit 77")
  endif()
  set_tests_properties(web.${t} PROPERTIES LABELS web SKIP_RETURN_CODE 77 TIMEOUT 600 FIXTURES_REQUIRED web_page)
endforeach()
