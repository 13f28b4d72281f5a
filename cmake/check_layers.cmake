# Fails when an include or a link runs upward through the layers
# core <- search <- frontend. The one exception: core's move picker includes
# search/node.h, which itself includes only core headers.
#   cmake -DSOURCE_DIR=<top of the source tree> -P check_layers.cmake

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not given")
endif()

set(violations "")

# check_includes(FILES glob... FORBIDDEN regex [ALLOWED regex]): no quoted
# include of the files matched may match FORBIDDEN, unless it matches ALLOWED.
function(check_includes)
  cmake_parse_arguments(ARG "" "FORBIDDEN;ALLOWED" "FILES" ${ARGN})
  file(GLOB files ${ARG_FILES})
  foreach(path ${files})
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${path})
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
      if(target MATCHES "${ARG_FORBIDDEN}")
        if(NOT ARG_ALLOWED OR NOT target MATCHES "${ARG_ALLOWED}")
          list(APPEND violations "${rel} includes ${target}")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(above_core "^(search|frontend|tools|tests/(search|frontend|e2e))/")
set(above_search "^(frontend|tools|tests/(frontend|e2e))/")

check_includes(FILES ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp
               ${SOURCE_DIR}/tests/core/*.h ${SOURCE_DIR}/tests/core/*.cpp
               FORBIDDEN "${above_core}" ALLOWED "^(search/node\\.h|tools/perft_count\\.h)$")
check_includes(FILES ${SOURCE_DIR}/search/node.h ${SOURCE_DIR}/tools/perft_count.h
               FORBIDDEN "${above_core}")
check_includes(FILES ${SOURCE_DIR}/search/*.h ${SOURCE_DIR}/search/*.cpp
               ${SOURCE_DIR}/tests/search/*.h ${SOURCE_DIR}/tests/search/*.cpp
               FORBIDDEN "${above_search}")
# The shared test helpers serve the tests of every layer.
check_includes(FILES ${SOURCE_DIR}/tests/support/*.h ${SOURCE_DIR}/tests/support/*.cpp
               FORBIDDEN "${above_core}")

# The libraries' own link lines.
file(READ ${SOURCE_DIR}/core/CMakeLists.txt core_cmake)
if(core_cmake MATCHES "morvek_(search|frontend)")
  list(APPEND violations "core/CMakeLists.txt links a higher library")
endif()
file(READ ${SOURCE_DIR}/search/CMakeLists.txt search_cmake)
if(search_cmake MATCHES "morvek_frontend")
  list(APPEND violations "search/CMakeLists.txt links the front end")
endif()

if(violations)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "Upward dependencies:\n  ${text}")
endif()
message(STATUS "Layers: no upward include or link")
