# The layering check: every include of a header of another layer's folder must
# point downwards. Run as
#   cmake -DSOURCE_DIR=<source tree> "-DLAYERS=host;core;..." -P check_layers.cmake
# with the layers bottom to top; it fails naming each file and include
# that reaches a layer above the file's own.
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DLAYERS=a;b;... -P check_layers.cmake")
endif()

string(REPLACE ";" "|" alternatives "${LAYERS}")
set(violations "")
foreach(layer ${LAYERS})
  list(FIND LAYERS ${layer} own)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    foreach(line ${lines})
      # "layer/..." or <layer/...>, also written with leading ../
      if(line MATCHES "#[ \t]*include[ \t]*[\"<](\\.\\./)*(${alternatives})/")
        set(target ${CMAKE_MATCH_2})
        list(FIND LAYERS ${target} index)
        if(index GREATER own)
          string(STRIP "${line}" line)
          list(APPEND violations "${shown}: ${line}: ${target} lies above ${layer}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  foreach(violation ${violations})
    message(NOTICE "${violation}")
  endforeach()
  list(LENGTH violations count)
  string(REPLACE ";" " " order "${LAYERS}")
  message(FATAL_ERROR "${count} include(s) point upwards; a layer uses only the ones under it (bottom to top: ${order})")
endif()
list(LENGTH LAYERS count)
message(STATUS "layering: every include between the ${count} layers points downwards")
