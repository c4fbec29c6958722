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
