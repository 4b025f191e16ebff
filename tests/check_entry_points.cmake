# Checks that the X-macro declares the entry points project.txt lists, in
# the same order (the order they are resolved in):
#   cmake -DHEADER=mbrola_api/mbrola_api.h -DEXPECTED="a;b;c" -P check_entry_points.cmake
file(READ ${HEADER} text)
string(REGEX MATCHALL "\n[ \t]*X\\([^,\n]+,[ \t]*[A-Za-z0-9_]+," calls "${text}")
set(declared "")
foreach(call ${calls})
  string(REGEX REPLACE "^\n[ \t]*X\\([^,]+,[ \t]*([A-Za-z0-9_]+),$" "\\1" name "${call}")
  list(APPEND declared ${name})
endforeach()
if(NOT declared STREQUAL EXPECTED)
  message(FATAL_ERROR "${HEADER} declares\n  ${declared}\nproject.txt lists\n  ${EXPECTED}")
endif()
list(LENGTH declared count)
message(STATUS "${count} entry points, declared as listed")
