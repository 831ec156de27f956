# The Windows half of the native test run: the win32 preset is configured and
# built in <build>/win32 as part of this build, and its tests (win32/<name>,
# run under Wine by the emulator) join this build's ctest run.
include(ExternalProject)

ExternalProject_Add(win32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/win32
  # The preset stays the one description of the Windows build.
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${CMAKE_BINARY_DIR}/win32
                    --preset win32 -DWARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS}
                    -DHOST_TOOLS_DIR=${CMAKE_BINARY_DIR}
                    "-DSIGN_PFX=${SIGN_PFX}" "-DSIGN_PASSWORD_FILE=${SIGN_PASSWORD_FILE}"
                    "-DSIGN_CERT=${SIGN_CERT}" "-DSIGN_KEY=${SIGN_KEY}"
                    "-DSIGN_TIMESTAMP_URL=${SIGN_TIMESTAMP_URL}"
  # The payload tool and the zip tool run on this machine while the Windows
  # build makes and checks the products' payloads: this build's own; the
  # Windows setup-program maker is compared with the native one.
  DEPENDS mkpayload zipx mksetup
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/win32
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON
  STAMP_DIR ${CMAKE_BINARY_DIR}/win32-stamp
  TMP_DIR ${CMAKE_BINARY_DIR}/win32-tmp)

# Read by ctest when it runs: the Windows tests exist once the win32 build has
# been configured; before that a failing placeholder says why they are missing
# rather than letting the run pass without them.
set(_win32_ctest "${CMAKE_BINARY_DIR}/win32/CTestTestfile.cmake")
file(WRITE "${CMAKE_BINARY_DIR}/win32-tests.cmake"
"if(EXISTS \"${_win32_ctest}\")
  subdirs(\"${CMAKE_BINARY_DIR}/win32\")
else()
  add_test(win32/not-built \"${CMAKE_COMMAND}\" -E echo \"the win32 build is missing: build this tree first\")
  set_tests_properties(win32/not-built PROPERTIES WILL_FAIL TRUE LABELS win32)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/win32-tests.cmake")
