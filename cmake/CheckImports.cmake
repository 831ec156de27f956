# project_check_imports(<target>...): a test (win32/imports_<target>) that
# lists the DLLs each Windows program or library imports (objdump -p) and
# fails on any that is not one of the system's own: a static build must run
# on a bare Windows.
include_guard(GLOBAL)

find_program(MINGW_OBJDUMP NAMES i686-w64-mingw32-objdump objdump)

function(project_check_imports)
  if(NOT WIN32 OR NOT MINGW_OBJDUMP)
    return()
  endif()
  foreach(_target IN LISTS ARGN)
    add_test(NAME ${PROJECT_TEST_PREFIX}imports_${_target}
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MINGW_OBJDUMP}
              -DFILE=$<TARGET_FILE:${_target}>
              -P ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake)
    set_tests_properties(${PROJECT_TEST_PREFIX}imports_${_target} PROPERTIES
      LABELS win32 TIMEOUT 60)
  endforeach()
endfunction()
