# The wasm32-wasi build's tests, included from cli/ with the others: its sources compile, and
# the README's examples run by that build (scripts/build-wasm.sh) under node's WASI and in
# headless Chromium, skipped when the build, node or Chromium is missing.
set(TAVLO_WASM_WEB_DIR "${PROJECT_SOURCE_DIR}/build-wasm/web" CACHE PATH
  "The page and tavlo.wasm that scripts/build-wasm.sh writes, for the tests that run them")
# The sources compile for the target, in every tree (on a machine with clang 16 and the wasm32
# libc++; skipped elsewhere).
add_test(NAME WasmSourcesCompile COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-wasm-sources.sh
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_tests_properties(WasmSourcesCompile PROPERTIES SKIP_RETURN_CODE 77)

find_program(TAVLO_NODE node)
if(NOT TAVLO_NODE)
  message(STATUS "node not found: the wasm build's tests are left out")
  return()
endif()

# The page's reading of the README's examples, with node alone: a `$ tavlo` line outside a
# ```native block that the page cannot run fails here too, not only in scripts/build-wasm.sh.
add_test(NAME ReadmeExamplesFitThePage
  COMMAND ${TAVLO_NODE} ${PROJECT_SOURCE_DIR}/web/tools/readme-examples.mjs ${PROJECT_SOURCE_DIR}/README.md)

# A `tavlo` that runs the module, for the shell lines of the README test.
set(tavlo_wasm_node_dir ${CMAKE_BINARY_DIR}/wasm-node)
file(CONFIGURE OUTPUT ${tavlo_wasm_node_dir}/tavlo CONTENT "#!/bin/sh
exec \"${TAVLO_NODE}\" --no-warnings \"${PROJECT_SOURCE_DIR}/web/test/run-node.mjs\" \
\"${TAVLO_WASM_WEB_DIR}/tavlo.wasm\" \"$@\"
")
file(CHMOD ${tavlo_wasm_node_dir}/tavlo PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME wasm_readme_node COMMAND tavlo_readme_tests --gtest_filter=Readme.*)
set_tests_properties(wasm_readme_node PROPERTIES
  ENVIRONMENT "TAVLO_README_BIN_DIR=${tavlo_wasm_node_dir};TAVLO_README_NEEDS=${TAVLO_WASM_WEB_DIR}/tavlo.wasm"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

add_test(NAME wasm_readme_browser COMMAND ${TAVLO_NODE} ${PROJECT_SOURCE_DIR}/web/test/browser-test.mjs
  --web ${TAVLO_WASM_WEB_DIR} --native $<TARGET_FILE:tavlo_program> --readme ${PROJECT_SOURCE_DIR}/README.md)
set_tests_properties(wasm_readme_browser PROPERTIES SKIP_RETURN_CODE 77)
