# cmake -DZIP=<zip> -DOUT=<archive> -DSTAGE=<folder> -DFILES=<src|name;...> -P make_product_zip.cmake
#
# Zips the product's files into a deterministic archive: the files in the
# given order under their given names, each with one fixed time and mode, no
# folder entries and no extra fields, so the same inputs give the same bytes
# on every build and every machine.
cmake_minimum_required(VERSION 3.25)

# 2024-01-01 12:00:00 UTC; the archive stores it as local time of TZ=UTC.
set(_stamp 1704110400)

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
set(_names "")
foreach(_pair IN LISTS FILES)
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _src)
  list(GET _pair 1 _name)
  file(COPY_FILE "${_src}" "${STAGE}/${_name}")
  file(CHMOD "${STAGE}/${_name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -m -d "@${_stamp}" "${STAGE}/${_name}"
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND _names "${_name}")
endforeach()

file(REMOVE "${OUT}")
# -X: no extra fields (owner, times); -D: no folder entries.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        "${ZIP}" -X -D -9 -q "${OUT}" ${_names}
                WORKING_DIRECTORY "${STAGE}"
                COMMAND_ERROR_IS_FATAL ANY)
