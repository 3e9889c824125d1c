# Keeps the main window the one place that wires the areas together: a file under
# src/<area>/ui/ includes no header of app/ and no other area's ui/ header (util/ui/ holds the
# shared window parts and may be used by all). The one exception: browse/ui/LibraryView.h,
# handed in explicitly to the areas that add their commands to the library list. And src/util/
# (helpers every area uses) includes nothing of the areas.
# Run as: cmake -DSOURCE_DIR=<repo>/src -P CheckUiIncludes.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(allowed "browse/ui/LibraryView.h")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/ui/*.h ${SOURCE_DIR}/*/ui/*.cpp)
set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^([^/]+)/" _ ${file})
  set(area ${CMAKE_MATCH_1})
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    set(bad FALSE)
    if(header MATCHES "^app/")
      set(bad TRUE)
    elseif(header MATCHES "^([^/]+)/ui/")
      set(other ${CMAKE_MATCH_1})
      if(NOT other STREQUAL area AND NOT other STREQUAL "util" AND NOT header IN_LIST allowed)
        set(bad TRUE)
      endif()
    endif()
    if(bad)
      list(APPEND faults "src/${file}: ${header}")
    endif()
  endforeach()
endforeach()

# src/util/: its own headers only.
file(GLOB_RECURSE util_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/util/*.h ${SOURCE_DIR}/util/*.cpp)
foreach(file IN LISTS util_files)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(line MATCHES "include[ \t]*\"(([^/\"]+)/[^\"]+)\"" AND NOT CMAKE_MATCH_2 STREQUAL "util")
      list(APPEND faults "src/${file}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Area UI files include the main window or another area's UI (connect them in "
                      "src/app/Wire*.cpp instead):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} area UI files checked: no includes across areas")
