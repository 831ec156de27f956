# cmake -DMKPAYLOAD=<tool> -DZIPX=<tool> -DPAYLOAD=<payload.bin>
#       -DARCHIVE=<product.zip> -DNAMES=<name;...> -DWORK=<folder> -P ...
# The payload deciphers with the profile's key to the very archive the build
# zipped, the zip tool's test passes it, and it holds exactly the profile's
# files in their order.
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK})
set(_opened ${WORK}/opened.zip)
execute_process(COMMAND ${MKPAYLOAD} open ${PAYLOAD} ${_opened}
                COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${_opened} _got)
file(SHA256 ${ARCHIVE} _want)
if(NOT _got STREQUAL _want)
  message(FATAL_ERROR "the deciphered payload differs from ${ARCHIVE}")
endif()
execute_process(COMMAND ${ZIPX} t ${_opened} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ZIPX} l --tsv ${_opened} OUTPUT_VARIABLE _listing
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _rows "${_listing}")
set(_names "")
foreach(_row IN LISTS _rows)
  if(_row STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" _fields "${_row}")
  list(GET _fields -1 _name)
  list(APPEND _names "${_name}")
endforeach()
message(STATUS "entries: ${_names}")
if(NOT _names STREQUAL NAMES)
  message(FATAL_ERROR "entries ${_names}, expected ${NAMES}")
endif()
