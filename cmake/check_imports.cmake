# cmake -DOBJDUMP=<objdump> -DFILE=<exe or dll> [-DKNOWN_DLLS_ONLY=ON]
#       -P check_imports.cmake
# Fails when FILE imports a DLL that does not come with Windows itself. With
# KNOWN_DLLS_ONLY (the programs that are shipped and may run elevated from a
# download folder), every imported DLL must be one of the system's known DLLs:
# those the loader takes from the system folder whatever lies beside the
# program. Any other is loaded at run time, after the DLL search was hardened,
# from the system folder by its full path.
cmake_minimum_required(VERSION 3.25)

set(_system kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll
  ole32.dll oleaut32.dll comdlg32.dll comctl32.dll msvcrt.dll version.dll
  shlwapi.dll)

# Known DLLs (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs)
# on every Windows version the programs run on, XP to 11: the names on all of
# their lists. msvcrt.dll is on the list from Vista on; on XP it is imported
# by the listed kernel32's neighbours (advapi32, user32...) and so is mapped
# from the system folder before the program's own imports are resolved.
# Not on every list, so never imported: comctl32 (side-by-side), version,
# shlwapi (not on XP's), uxtheme, dwmapi, and the rest.
set(_known kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll
  ole32.dll oleaut32.dll comdlg32.dll msvcrt.dll)

if(KNOWN_DLLS_ONLY)
  set(_allowed ${_known})
  set(_kind "known DLLs")
else()
  set(_allowed ${_system})
  set(_kind "system DLLs")
endif()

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
  if(NOT _lower IN_LIST _allowed)
    list(APPEND _bad ${_dll})
  endif()
endforeach()
list(REMOVE_DUPLICATES _all)
get_filename_component(_name ${FILE} NAME)
if(_bad)
  message(FATAL_ERROR "${_name} imports DLLs that are not ${_kind}: ${_bad}")
endif()
message(STATUS "${_name} imports only ${_kind}: ${_all}")
