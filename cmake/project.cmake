# Helpers shared by the project's CMake files.

# A subsystem library from every .cpp of its folder (an interface library while
# the folder has no sources yet). Files named *_main.cpp are programs, not library code.
function(add_subsystem name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC host)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE host)
  endif()
endfunction()

# An executable over the host layer. Its symbols are exported, so that the
# stand-in modules it loads (shared objects) call the host of the process that
# loaded them instead of carrying a second copy.
function(link_host target)
  target_link_libraries(${target} PRIVATE host)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
