# cmake -DOSSLSIGNCODE=<tool> -DFILE=<exe> -DDESCRIPTION=<text>
#       (-DPFX=<file.pfx> [-DPASSWORD_FILE=<file>] | -DCERT=<cert.pem> -DKEY=<key.pem>)
#       [-DTIMESTAMP_URL=<url>] -P sign_program.cmake
# Signs FILE in place with an Authenticode signature (SHA-256). The signature
# covers the whole image, the resources (and so the payload) included, so it
# is the last thing done to the file.
cmake_minimum_required(VERSION 3.25)

if(PFX)
  set(_credentials -pkcs12 ${PFX})
  if(PASSWORD_FILE)
    list(APPEND _credentials -readpass ${PASSWORD_FILE})
  endif()
elseif(CERT AND KEY)
  set(_credentials -certs ${CERT} -key ${KEY})
else()
  message(FATAL_ERROR "sign_program: give PFX, or CERT and KEY")
endif()
set(_timestamp "")
if(TIMESTAMP_URL)
  set(_timestamp -ts ${TIMESTAMP_URL})
endif()

file(REMOVE ${FILE}.signed)
execute_process(
  COMMAND ${OSSLSIGNCODE} sign ${_credentials} -h sha256 -n ${DESCRIPTION}
          ${_timestamp} -in ${FILE} -out ${FILE}.signed
  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  file(REMOVE ${FILE}.signed)
  message(FATAL_ERROR "sign_program: ${FILE} not signed:\n${_output}")
endif()
file(RENAME ${FILE}.signed ${FILE})
# The signing tool writes a plain file; the program stays executable.
file(CHMOD ${FILE} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
