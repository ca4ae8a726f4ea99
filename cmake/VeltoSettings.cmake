# Deployment settings compiled into the host and the interface. There is no
# configuration file at run time: a deployment changes these at configure time.
set(VELTO_RELAY_ENDPOINT "ws://127.0.0.1:8787" CACHE STRING
    "Relay WebSocket URL: wss://HOST[:PORT], or ws:// to a loopback host for local builds")
set(VELTO_INVITE_LINK_BASE "https://velto.example" CACHE STRING
    "Base of invite links (https://HOST), followed by /invite/CODE")
set(VELTO_PRESENCE_APP_ID "1187654321098765432" CACHE STRING
    "Discord application identifier (19 digits) for rich presence")
set(VELTO_APP_ID "app.velto.Velto" CACHE STRING
    "Application identifier (reverse-domain); names the data folder and desktop entry")

set(velto_loopback_host [[(127\.[0-9]+\.[0-9]+\.[0-9]+|localhost|\[::1\])]])
if(VELTO_RELAY_ENDPOINT MATCHES [[^wss://[^/?#@ ]+$]])
elseif(VELTO_RELAY_ENDPOINT MATCHES "^ws://${velto_loopback_host}(:[0-9]+)?$")
else()
  message(FATAL_ERROR
    "VELTO_RELAY_ENDPOINT='${VELTO_RELAY_ENDPOINT}' is not allowed: use wss://HOST[:PORT] "
    "(no path or query); plain ws:// is accepted only for a loopback host (127.x.x.x, localhost, [::1]).")
endif()

if(NOT VELTO_INVITE_LINK_BASE MATCHES [[^https://[^/?#@ ]+$]])
  message(FATAL_ERROR
    "VELTO_INVITE_LINK_BASE='${VELTO_INVITE_LINK_BASE}' must be https://HOST[:PORT] with no path.")
endif()

string(LENGTH "${VELTO_PRESENCE_APP_ID}" velto_presence_id_length)
if(NOT VELTO_PRESENCE_APP_ID MATCHES [[^[0-9]+$]] OR NOT velto_presence_id_length EQUAL 19)
  message(FATAL_ERROR "VELTO_PRESENCE_APP_ID='${VELTO_PRESENCE_APP_ID}' must be exactly 19 decimal digits.")
endif()

if(NOT VELTO_APP_ID MATCHES [[^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_-]*)+$]])
  message(FATAL_ERROR "VELTO_APP_ID='${VELTO_APP_ID}' must be a reverse-domain name such as app.velto.Velto.")
endif()

string(REGEX REPLACE [=[^wss?://([^:/]+|\[[^]]+\]).*$]=] [=[\1]=] VELTO_RELAY_HOST "${VELTO_RELAY_ENDPOINT}")
string(REGEX MATCH [[:([0-9]+)$]] velto_port_match "${VELTO_RELAY_ENDPOINT}")
if(velto_port_match)
  set(VELTO_RELAY_PORT "${CMAKE_MATCH_1}")
elseif(VELTO_RELAY_ENDPOINT MATCHES "^wss://")
  set(VELTO_RELAY_PORT 443)
else()
  set(VELTO_RELAY_PORT 80)
endif()
