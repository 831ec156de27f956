# cmake -DOBJDUMP=<objdump> -DFILE=<exe or dll> -P check_imports.cmake
# Fails when FILE imports a DLL that does not come with Windows itself.
cmake_minimum_required(VERSION 3.25)

set(_system kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll
  ole32.dll oleaut32.dll comdlg32.dll comctl32.dll msvcrt.dll version.dll
  shlwapi.dll)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE _dump
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" _lines "${_dump}")
set(_bad "")
set(_all "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^DLL Name: " "" _dll "${_line}")
  string(STRIP "${_dll}" _dll)
  string(TOLOWER "${_dll}" _lower)
  list(APPEND _all ${_dll})
  if(NOT _lower IN_LIST _system)
    list(APPEND _bad ${_dll})
  endif()
endforeach()
list(REMOVE_DUPLICATES _all)
get_filename_component(_name ${FILE} NAME)
if(_bad)
  message(FATAL_ERROR "${_name} imports DLLs that are not the system's: ${_bad}")
endif()
message(STATUS "${_name} imports only system DLLs: ${_all}")
