# Programs a Windows build runs on the build machine while it builds: the
# payload tool (enciphers each product) and the zip tool (checks the result).
# HOST_TOOLS_DIR names a native build tree that has them (the native test
# build passes its own); without it they are built natively in <build>/host.
# Gives HOST_MKPAYLOAD, HOST_ZIPX, HOST_MKSETUP (the setup-program maker, for
# every directory) and the target host_tools to depend on.
include_guard(GLOBAL)

set(HOST_TOOLS_DIR "" CACHE PATH
  "Native build tree whose tools/mkpayload and tools/zipx this build runs (empty: built in <build>/host)")

if(HOST_TOOLS_DIR)
  set(HOST_MKPAYLOAD ${HOST_TOOLS_DIR}/tools/mkpayload/mkpayload CACHE INTERNAL "")
  set(HOST_ZIPX ${HOST_TOOLS_DIR}/tools/zipx/zipx CACHE INTERNAL "")
  set(HOST_MKSETUP ${HOST_TOOLS_DIR}/tools/mksetup/mksetup CACHE INTERNAL "")
  add_custom_target(host_tools)
else()
  include(ExternalProject)
  set(_host ${CMAKE_BINARY_DIR}/host)
  set(HOST_MKPAYLOAD ${_host}/tools/mkpayload/mkpayload CACHE INTERNAL "")
  set(HOST_ZIPX ${_host}/tools/zipx/zipx CACHE INTERNAL "")
  set(HOST_MKSETUP ${_host}/tools/mksetup/mksetup CACHE INTERNAL "")
  set(_launchers "")
  foreach(_lang C CXX)
    if(DEFINED ENV{CMAKE_${_lang}_COMPILER_LAUNCHER})
      list(APPEND _launchers -DCMAKE_${_lang}_COMPILER_LAUNCHER=$ENV{CMAKE_${_lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_host}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${_host} -G Ninja
                      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc
                      -DCMAKE_CXX_COMPILER=c++ -DBUILD_TESTS=OFF
                      -DWARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS} ${_launchers}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_host} --target mkpayload zipx mksetup
    BUILD_BYPRODUCTS ${HOST_MKPAYLOAD} ${HOST_ZIPX} ${HOST_MKSETUP}
    # Ninja decides what is out of date; the host sources are this tree's.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    STAMP_DIR ${CMAKE_BINARY_DIR}/host-stamp
    TMP_DIR ${CMAKE_BINARY_DIR}/host-tmp)
endif()
