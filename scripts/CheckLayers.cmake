# The floors of the house: which folders a folder's files may include. A folder sees itself and
# the folders listed after it; nothing else, and never a folder above it. The build links the
# same way (each folder's library names only these), so a wrong include also fails to link.
#
#   cmake -DROOT=<source folder> -P scripts/CheckLayers.cmake
#
# The subsystems are ordered among themselves: the query window and its reports under the
# registration window (which exports the roster before a batch delete), the exchanges with
# other offices over both. The camera drivers and the portrait library are loaded at run time
# and see only the settings helpers of common/.
cmake_minimum_required(VERSION 3.25)

set(KEL_LAYERS
  "common:"
  "data:common"
  "admin:data common"
  "query:admin data common"
  "registration:query admin data common"
  "capture:data common"
  "exchange:registration query admin data common"
  "app:exchange capture registration query admin data common"
  "cli:app exchange capture registration query admin data common"
  "portrait:common/settings"
  "drivers:common/settings"
)
# The headers of common/ that the run-time libraries may use (the kelsettings library).
set(KEL_SETTINGS_HEADERS DriverPictures.h IniFile.h SaveFile.h TextCodec.h)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P CheckLayers.cmake")
endif()

set(faults 0)
foreach(layer IN LISTS KEL_LAYERS)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed "")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE " " ";" allowed "${below}")
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
      # Includes next to the file (no folder) stay inside its own folder.
      if(NOT header MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(target STREQUAL folder)
        continue()
      endif()
      if(target STREQUAL "common" AND "common/settings" IN_LIST allowed)
        get_filename_component(name "${header}" NAME)
        if(name IN_LIST KEL_SETTINGS_HEADERS)
          continue()
        endif()
      elseif(target IN_LIST allowed)
        continue()
      endif()
      # Only the program's own folders are layers; anything else is a system header.
      if(NOT IS_DIRECTORY "${ROOT}/${target}" OR target STREQUAL "tests")
        continue()
      endif()
      string(REPLACE ";" ", " below "${allowed}")
      message(NOTICE "${source}: includes \"${header}\"; ${folder}/ may include only itself and: ${below}")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layers")
endif()
message(STATUS "Every include keeps to the layers")
