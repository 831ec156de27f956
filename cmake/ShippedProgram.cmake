# project_ship_program(<target> <description>): what is done to a Windows
# program that is shipped, after it is linked: its debugging sections go
# (its symbols stay beside it as <file>.debug, which a debugger finds through
# the program's debug link), and then, when the build is given a certificate,
# it is signed (Authenticode, SHA-256, osslsigncode), last of all so that the
# signature covers every resource.
#
# The certificate: a PFX file (SIGN_PFX, its password in the file
# SIGN_PASSWORD_FILE if it has one) or a PEM certificate and key (SIGN_CERT,
# SIGN_KEY), and an optional RFC 3161 timestamp server (SIGN_TIMESTAMP_URL).
include_guard(GLOBAL)

set(SIGN_PFX "" CACHE FILEPATH "PFX file to sign the shipped programs with")
set(SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the PFX's password")
set(SIGN_CERT "" CACHE FILEPATH "PEM certificate to sign the shipped programs with")
set(SIGN_KEY "" CACHE FILEPATH "PEM private key of SIGN_CERT")
set(SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures")
find_program(OSSLSIGNCODE osslsigncode)
find_program(MINGW_OBJCOPY NAMES i686-w64-mingw32-objcopy objcopy)

set(_ship_sign_arguments "")
if(SIGN_PFX)
  set(_ship_sign_arguments -DPFX=${SIGN_PFX} -DPASSWORD_FILE=${SIGN_PASSWORD_FILE})
elseif(SIGN_CERT OR SIGN_KEY)
  if(NOT (SIGN_CERT AND SIGN_KEY))
    message(FATAL_ERROR "SIGN_CERT and SIGN_KEY go together")
  endif()
  set(_ship_sign_arguments -DCERT=${SIGN_CERT} -DKEY=${SIGN_KEY})
endif()
if(_ship_sign_arguments AND NOT OSSLSIGNCODE)
  message(FATAL_ERROR "signing asked for, but osslsigncode is not installed")
endif()

function(project_ship_program target description)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MINGW_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${MINGW_OBJCOPY} --strip-all
            --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  if(_ship_sign_arguments)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${OSSLSIGNCODE}
              -DFILE=$<TARGET_FILE:${target}> ${_ship_sign_arguments}
              -DTIMESTAMP_URL=${SIGN_TIMESTAMP_URL} "-DDESCRIPTION=${description}"
              -P ${PROJECT_SOURCE_DIR}/cmake/sign_program.cmake
      VERBATIM)
  endif()
endfunction()
