# project_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable registered with CTest as one test (a test program
# is one Wine start, which is what keeps the Windows side quick). The fixtures
# folder reaches the test as TEST_FIXTURES_DIR (a native path on Linux, a Z:\
# path under Wine).
#
# In the win32 build the test is named win32/<name> and runs under Wine
# through the cross-compiling emulator, scripts/wine-sandbox, in a prefix
# inside this build tree (<build>/wine). The tests wine-sandbox-up and
# wine-sandbox-down are CTest fixtures around them: selecting any Windows test
# brings the sandbox up first and takes it down after the last one.
if(WIN32)
  if(NOT TARGET gtest_main)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Debian's sources are not written for our warning set; -Werror must not
    # fail on code that is not ours.
    foreach(_gtest_target gtest gtest_main gmock gmock_main)
      if(TARGET ${_gtest_target})
        target_compile_options(${_gtest_target} PRIVATE -w -O1)
      endif()
    endforeach()
  endif()
  set(PROJECT_GTEST_LIBS gtest gmock gtest_main)
  string(REPLACE "/" "\\\\" _fixtures_win "${CMAKE_SOURCE_DIR}/tests/fixtures")
  set(PROJECT_FIXTURES_DIR "Z:${_fixtures_win}")
  set(PROJECT_TEST_PREFIX "win32/")
  set(PROJECT_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_SOURCE_DIR}/scripts/wine-sandbox;--dir;${PROJECT_WINE_DIR};run")
  endif()
else()
  find_package(GTest REQUIRED)
  set(PROJECT_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
  set(PROJECT_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/tests/fixtures")
  set(PROJECT_TEST_PREFIX "")
endif()

function(project_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${PROJECT_GTEST_LIBS} test_support)
  target_compile_definitions(${T_NAME} PRIVATE TEST_FIXTURES_DIR="${PROJECT_FIXTURES_DIR}")
  # Test code only drives the code under test, which keeps the build's
  # optimisation; at -O1 the GoogleTest-heavy test files compile in about
  # half the time they take at -O2 or -O3.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${T_NAME} PRIVATE -O1)
  endif()
  set(_test ${PROJECT_TEST_PREFIX}${T_NAME})
  add_test(NAME ${_test} COMMAND ${T_NAME})
  if(WIN32)
    set_tests_properties(${_test} PROPERTIES
      LABELS win32 FIXTURES_REQUIRED wine_sandbox TIMEOUT 600)
  else()
    set_tests_properties(${_test} PROPERTIES LABELS native TIMEOUT 600)
  endif()
endfunction()

# Called once from tests/CMakeLists.txt, where testing is enabled.
function(project_add_test_environment)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(_sandbox "${CMAKE_SOURCE_DIR}/scripts/wine-sandbox" --dir "${PROJECT_WINE_DIR}")
    add_test(NAME wine-sandbox-up COMMAND ${_sandbox} up)
    set_tests_properties(wine-sandbox-up PROPERTIES
      FIXTURES_SETUP wine_sandbox LABELS "win32;wine-sandbox" TIMEOUT 600)
    add_test(NAME wine-sandbox-down COMMAND ${_sandbox} down)
    set_tests_properties(wine-sandbox-down PROPERTIES
      FIXTURES_CLEANUP wine_sandbox LABELS "win32;wine-sandbox" TIMEOUT 120)
  endif()
endfunction()
