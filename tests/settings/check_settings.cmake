# Runs the settings check in script mode for each case and expects it to accept
# or refuse the value; a deployment must not be able to compile in a plain-text
# relay to a remote host.
set(cases
  "VELTO_RELAY_ENDPOINT=wss://relay.example.com|accept"
  "VELTO_RELAY_ENDPOINT=wss://relay.example.com:8443|accept"
  "VELTO_RELAY_ENDPOINT=ws://127.0.0.1:8787|accept"
  "VELTO_RELAY_ENDPOINT=ws://localhost:9000|accept"
  "VELTO_RELAY_ENDPOINT=ws://[::1]:8787|accept"
  "VELTO_RELAY_ENDPOINT=ws://relay.example.com|refuse"
  "VELTO_RELAY_ENDPOINT=ws://127.0.0.1.evil.example|refuse"
  "VELTO_RELAY_ENDPOINT=wss://relay.example.com/path|refuse"
  "VELTO_RELAY_ENDPOINT=wss://relay.example.com?x=1|refuse"
  "VELTO_RELAY_ENDPOINT=https://relay.example.com|refuse"
  "VELTO_INVITE_LINK_BASE=https://velto.example|accept"
  "VELTO_INVITE_LINK_BASE=http://velto.example|refuse"
  "VELTO_PRESENCE_APP_ID=1234567890123456789|accept"
  "VELTO_PRESENCE_APP_ID=123456789012345678|refuse"
  "VELTO_PRESENCE_APP_ID=12345678901234567890|refuse"
  "VELTO_PRESENCE_APP_ID=12345678901234567a9|refuse"
  "VELTO_APP_ID=app.velto.Velto|accept"
  "VELTO_APP_ID=velto|refuse"
  "VELTO_APP_ID=app.velto/../x|refuse"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 definition)
  list(GET parts 1 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-D${definition}" -P ${SETTINGS_SCRIPT}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if((expected STREQUAL "accept" AND NOT result EQUAL 0) OR (expected STREQUAL "refuse" AND result EQUAL 0))
    message(SEND_ERROR "${definition}: expected ${expected}, got ${result}\n${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} settings case(s) failed")
endif()
