# Generates BuildEnvironment.h (the build's website endpoints and release
# record) into the build tree from the TAVRIK_WEBSITE_BASE / TAVRIK_ENVIRONMENT
# cache variables.
string(TOLOWER "${TAVRIK_ENVIRONMENT}" TAVRIK_ENVIRONMENT)
if(NOT TAVRIK_ENVIRONMENT STREQUAL "live" AND NOT TAVRIK_ENVIRONMENT STREQUAL "sandbox")
  message(FATAL_ERROR "TAVRIK_ENVIRONMENT must be \"live\" or \"sandbox\", not \"${TAVRIK_ENVIRONMENT}\".")
endif()

# The base is an https origin, optionally with a path prefix; clients append
# paths beginning with "/api/games/" to it.
string(REGEX REPLACE "/+$" "" TAVRIK_WEBSITE_BASE_CLEAN "${TAVRIK_WEBSITE_BASE}")
if(NOT TAVRIK_WEBSITE_BASE_CLEAN MATCHES "^https://[^/?#\" \\\\]+(/[^?#\" \\\\]*)?$")
  message(FATAL_ERROR "TAVRIK_WEBSITE_BASE must be an https origin (optionally with a path prefix), "
                      "not \"${TAVRIK_WEBSITE_BASE}\".")
endif()
if(TAVRIK_WEBSITE_BASE_CLEAN MATCHES "/api$")
  message(FATAL_ERROR "TAVRIK_WEBSITE_BASE is the website's origin without \"/api\": \"${TAVRIK_WEBSITE_BASE}\".")
endif()

# The browser-side "/SandBox" prefix applies only to a sandbox website whose
# base carries that prefix; a local stand-in serves the plain paths.
if(TAVRIK_ENVIRONMENT STREQUAL "sandbox" AND TAVRIK_WEBSITE_BASE_CLEAN MATCHES "/SandBox$")
  set(TAVRIK_IS_SANDBOX "true")
else()
  set(TAVRIK_IS_SANDBOX "false")
endif()

# The room WebSocket endpoint: secure WebSocket on the website's host.
string(REGEX REPLACE "^https://([^/]*).*$" "wss://\\1" _ws_origin "${TAVRIK_WEBSITE_BASE_CLEAN}")
set(TAVRIK_MULTIPLAYER_WS_URL "${_ws_origin}/tavrik/ws")

# The release's source fingerprint: release tooling sets it; otherwise it is
# derived from the commit being built (and the release inputs), so two builds
# of different sources carry different fingerprints.
set(TAVRIK_RELEASE_SOURCE_FINGERPRINT "" CACHE STRING
    "64 lower-case hex digits identifying the release's source (empty: derived from the git commit)")
if(TAVRIK_RELEASE_SOURCE_FINGERPRINT)
  if(NOT TAVRIK_RELEASE_SOURCE_FINGERPRINT MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "TAVRIK_RELEASE_SOURCE_FINGERPRINT must be 64 lower-case hexadecimal digits.")
  endif()
  string(LENGTH "${TAVRIK_RELEASE_SOURCE_FINGERPRINT}" _fingerprint_length)
  if(NOT _fingerprint_length EQUAL 64)
    message(FATAL_ERROR "TAVRIK_RELEASE_SOURCE_FINGERPRINT must be 64 lower-case hexadecimal digits.")
  endif()
  set(TAVRIK_SOURCE_FINGERPRINT "${TAVRIK_RELEASE_SOURCE_FINGERPRINT}")
else()
  set(_source_commit "")
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE _source_commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _git_result ERROR_QUIET)
    if(NOT _git_result EQUAL 0)
      set(_source_commit "")
    endif()
  endif()
  string(SHA256 TAVRIK_SOURCE_FINGERPRINT
         "${_source_commit}|${PROJECT_VERSION}|${TAVRIK_WEBSITE_BASE_CLEAN}|${TAVRIK_ENVIRONMENT}")
endif()

configure_file("${PROJECT_SOURCE_DIR}/cmake/BuildEnvironment.h.in"
               "${PROJECT_BINARY_DIR}/generated/BuildEnvironment.h" @ONLY)
