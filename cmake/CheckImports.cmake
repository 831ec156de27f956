# project_check_imports(<target>...): a test (win32/imports_<target>) that
# lists the DLLs each Windows program or library imports (objdump -p) and
# fails on any that is not one of the system's own: a static build must run
# on a bare Windows.
# project_check_known_dll_imports(<target>...): the same, stricter, for the
# programs that are shipped: only the known DLLs of every supported Windows
# version (cmake/check_imports.cmake lists them), so that none can be planted
# beside the program.
include_guard(GLOBAL)

find_program(MINGW_OBJDUMP NAMES i686-w64-mingw32-objdump objdump)

function(_project_check_imports _known_only)
  if(NOT WIN32 OR NOT MINGW_OBJDUMP)
    return()
  endif()
  foreach(_target IN LISTS ARGN)
    add_test(NAME ${PROJECT_TEST_PREFIX}imports_${_target}
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MINGW_OBJDUMP}
              -DFILE=$<TARGET_FILE:${_target}> -DKNOWN_DLLS_ONLY=${_known_only}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake)
    set_tests_properties(${PROJECT_TEST_PREFIX}imports_${_target} PROPERTIES
      LABELS win32 TIMEOUT 60)
  endforeach()
endfunction()

function(project_check_imports)
  _project_check_imports(OFF ${ARGN})
endfunction()

function(project_check_known_dll_imports)
  _project_check_imports(ON ${ARGN})
endfunction()
