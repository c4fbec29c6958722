# Helpers shared by the project's CMake files.

# A layer's library from every .cpp of its folder (an interface library while
# the folder has no sources yet), linking the layers named after it. Each of
# those must come before it in LAYERS. Files named *_main.cpp are programs, not
# library code.
function(add_subsystem name)
  list(FIND LAYERS ${name} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${name} is not in LAYERS")
  endif()
  foreach(below ${ARGN})
    list(FIND LAYERS ${below} index)
    if(index EQUAL -1 OR NOT index LESS own)
      message(FATAL_ERROR "${name} links ${below}, which is not a layer under it (LAYERS: ${LAYERS})")
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# An executable over the host layer. Its symbols are exported, so that the
# stand-in modules it loads (shared objects) call the host of the process that
# loaded them instead of carrying a second copy.
function(link_host target)
  target_link_libraries(${target} PRIVATE host)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
