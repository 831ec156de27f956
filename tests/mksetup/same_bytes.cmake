# cmake -DNATIVE=<mksetup> -DWINDOWS=<mksetup.exe> -DSANDBOX=<wine-sandbox;--dir;...>
#       -DSTUB=<stub.exe> -DWORK=<folder> -P same_bytes.cmake
# The native tool and the Windows one under Wine make the same setup program
# from the same description, folder (subfolders, a Cyrillic name) and stub.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/files/sub)
file(WRITE ${WORK}/licence.txt "LICENCE\nУсловия\n")
file(WRITE ${WORK}/p.ini "[product]\nname = Пролёт\nversion = 1.2.3\nmaker = Quelmorin\nkey = 0123456789abcdef\nlicence = licence.txt\nfolders = keep\n")
string(REPEAT "0123456789abcdef" 4096 _data)
file(WRITE ${WORK}/files/program.exe "${_data}")
file(WRITE "${WORK}/files/sub/Справка.txt" "help\r\n")
file(WRITE ${WORK}/files/sub/empty.dat "")
# The archive holds each file's time: one fixed time for all.
execute_process(COMMAND touch -m -d @1704110400 ${WORK}/files/program.exe
                        "${WORK}/files/sub/Справка.txt" ${WORK}/files/sub/empty.dat
                COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${NATIVE} ${WORK}/p.ini ${WORK}/files -o ${WORK}/native.exe
                        --stub ${STUB}
                COMMAND_ERROR_IS_FATAL ANY)
function(windows_path out path)
  string(REPLACE "/" "\\" _path "${path}")
  set(${out} "Z:${_path}" PARENT_SCOPE)
endfunction()
windows_path(_ini ${WORK}/p.ini)
windows_path(_files ${WORK}/files)
windows_path(_out ${WORK}/windows.exe)
windows_path(_stub ${STUB})
execute_process(COMMAND ${SANDBOX} run ${WINDOWS} ${_ini} ${_files} -o ${_out}
                        --stub ${_stub}
                COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${WORK}/native.exe _native)
file(SHA256 ${WORK}/windows.exe _windows)
if(NOT _native STREQUAL _windows)
  message(FATAL_ERROR "the native and the Windows mksetup made different programs")
endif()
message(STATUS "same bytes: ${_native}")
