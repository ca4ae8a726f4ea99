# The interface is built by Vite into VELTO_UI_DIR; velto_embed_bundle() then
# compresses a directory of files into a C++ source that is linked into a host.
find_program(VELTO_NPM npm REQUIRED)
find_program(VELTO_NODE node REQUIRED)

set(VELTO_UI_DIR ${CMAKE_BINARY_DIR}/interface)
set(VELTO_UI_STAMP ${VELTO_UI_DIR}/index.html)
# npm packages are installed at configure time, and only when the lock file
# changed since the last install: a build must never wipe node_modules under a
# running test.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json)
file(SHA256 ${PROJECT_SOURCE_DIR}/package-lock.json velto_lock_hash)
set(velto_npm_stamp ${PROJECT_SOURCE_DIR}/node_modules/.velto-lock-sha256)
set(velto_installed_hash "")
if(EXISTS ${velto_npm_stamp})
  file(READ ${velto_npm_stamp} velto_installed_hash)
endif()
if(NOT velto_installed_hash STREQUAL velto_lock_hash)
  message(STATUS "Installing the interface's npm packages")
  execute_process(
    COMMAND ${VELTO_NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE velto_npm_result)
  if(NOT velto_npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${velto_npm_result})")
  endif()
  file(WRITE ${velto_npm_stamp} "${velto_lock_hash}")
endif()

file(GLOB_RECURSE velto_ui_inputs CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/client/*.ts ${PROJECT_SOURCE_DIR}/client/*.tsx ${PROJECT_SOURCE_DIR}/client/*.css
  ${PROJECT_SOURCE_DIR}/assets/* ${PROJECT_SOURCE_DIR}/vite-plugins/*.ts)
list(FILTER velto_ui_inputs EXCLUDE REGEX [[\.test\.tsx?$]])

add_custom_command(
  OUTPUT ${VELTO_UI_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env
          VELTO_RELAY_ENDPOINT=${VELTO_RELAY_ENDPOINT}
          VELTO_INVITE_LINK_BASE=${VELTO_INVITE_LINK_BASE}
          VELTO_APP_ID=${VELTO_APP_ID}
          ${VELTO_NODE} node_modules/vite/bin/vite.js build --logLevel warn
          --outDir ${VELTO_UI_DIR} --emptyOutDir
  DEPENDS ${velto_ui_inputs} ${PROJECT_SOURCE_DIR}/package-lock.json
          ${PROJECT_SOURCE_DIR}/vite.config.ts ${PROJECT_SOURCE_DIR}/tsconfig.json
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Building the interface bundle"
  VERBATIM)
add_custom_target(velto_interface DEPENDS ${VELTO_UI_STAMP})

# velto_embed_bundle(<target> DIRECTORY <dir> DEPENDS <files that change it>...)
# defines an object library holding velto::embedded_assets() for that directory.
function(velto_embed_bundle target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND velto-bundle-gen --quality ${VELTO_BROTLI_QUALITY} --output ${out} ${ARG_DIRECTORY}
    DEPENDS velto-bundle-gen ${ARG_DEPENDS}
    COMMENT "Compressing ${ARG_DIRECTORY} into the executable"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PUBLIC velto_assets)
endfunction()
