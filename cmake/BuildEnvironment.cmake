# Generates BuildEnvironment.h (the build's website endpoints and release
# record) into the build tree from the TAVRIK_WEBSITE_BASE / TAVRIK_ENVIRONMENT
# cache variables.
string(REGEX REPLACE "/+$" "" TAVRIK_WEBSITE_BASE_CLEAN "${TAVRIK_WEBSITE_BASE}")
string(TOLOWER "${TAVRIK_ENVIRONMENT}" TAVRIK_ENVIRONMENT)
# The browser-side "/SandBox" prefix applies only to a sandbox website whose
# base carries that prefix; a local stand-in serves the plain paths.
if(TAVRIK_ENVIRONMENT STREQUAL "sandbox" AND TAVRIK_WEBSITE_BASE_CLEAN MATCHES "/SandBox$")
  set(TAVRIK_IS_SANDBOX "true")
else()
  set(TAVRIK_IS_SANDBOX "false")
endif()
string(REGEX REPLACE "^https://" "wss://" _ws_base "${TAVRIK_WEBSITE_BASE_CLEAN}")
string(REGEX REPLACE "^http://" "ws://" _ws_base "${_ws_base}")
string(REGEX REPLACE "^(wss?://[^/]*).*$" "\\1" _ws_origin "${_ws_base}")
set(TAVRIK_MULTIPLAYER_WS_URL "${_ws_origin}/tavrik/ws")
# A fingerprint of the release's source: the hash of the generating inputs
# stands in until release tooling sets one.
string(SHA256 TAVRIK_SOURCE_FINGERPRINT "${PROJECT_VERSION}|${TAVRIK_WEBSITE_BASE_CLEAN}|${TAVRIK_ENVIRONMENT}")
configure_file("${PROJECT_SOURCE_DIR}/BuildEnvironment.h.in"
               "${PROJECT_BINARY_DIR}/generated/BuildEnvironment.h" @ONLY)
