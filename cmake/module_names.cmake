# The names that core/module_names.h forms from a module name, for the build of
# the medium and of the stand-in modules: one source for the program and the
# files it looks for.

# The name that pattern `pattern` (for example kVersionFile64) of
# core/module_names.h gives for `module`.
function(module_file_name out pattern module)
  file(STRINGS ${PROJECT_SOURCE_DIR}/core/module_names.h line REGEX "char16_t ${pattern}\\[\\] = u\"")
  if(NOT line MATCHES "u\"([^\"]*%s[^\"]*)\"")
    message(FATAL_ERROR "core/module_names.h has no name pattern ${pattern}")
  endif()
  string(REPLACE "%s" "${module}" name "${CMAKE_MATCH_1}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The module name of an InsDrv.ini ([ModuleInfo] ModuleName).
function(insdrv_module_name out insdrv)
  file(STRINGS ${insdrv} line REGEX "^ModuleName=")
  string(REGEX REPLACE "^ModuleName=([^\r\n]*).*" "\\1" name "${line}")
  if(name STREQUAL "")
    message(FATAL_ERROR "${insdrv} names no module")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# A stand-in helper library of the sample medium's module: the shared object
# `target` built from `source`, named as pattern `pattern` names it for the
# module of samples/medium/MISC/InsDrv.ini; the file name goes into the cache
# variable `name_var`. It links no host: the functions it calls come from the
# program that loads it.
function(add_module_helper_standin target source pattern name_var description)
  insdrv_module_name(helper_module ${PROJECT_SOURCE_DIR}/samples/medium/MISC/InsDrv.ini)
  module_file_name(file_name ${pattern} ${helper_module})
  set(${name_var} ${file_name} CACHE INTERNAL "${description}")
  get_filename_component(helper_stem ${file_name} NAME_WE)
  get_filename_component(helper_extension ${file_name} EXT)
  add_library(${target} SHARED ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${helper_stem} SUFFIX ${helper_extension})
endfunction()
