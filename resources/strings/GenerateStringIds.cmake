# Writes the header of string-table ids from the names file and the string
# table, so that every window and run names an id one way:
#   cmake -DSTRINGS=strings.json -DIDS=ids.json -DOUT=StringIds.h -P GenerateStringIds.cmake
# ids.json has the string table's shape, each decimal id mapped to its C++
# name. An id of the table without a name, a name for an id the table lacks,
# a name used twice or a name not of the form kStr<UpperCamelCase> stops the
# build with a message that names it.
cmake_minimum_required(VERSION 3.25)

foreach(var STRINGS IDS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateStringIds: ${var} is not set")
  endif()
endforeach()

file(READ "${STRINGS}" strings_json)
file(READ "${IDS}" ids_json)
string(JSON string_count LENGTH "${strings_json}")
string(JSON id_count LENGTH "${ids_json}")

set(problems "")
set(seen_names "")
set(lines "")
if(id_count GREATER 0)
  math(EXPR last "${id_count} - 1")
  foreach(i RANGE ${last})
    string(JSON id MEMBER "${ids_json}" ${i})
    string(JSON name GET "${ids_json}" "${id}")
    if(NOT id MATCHES "^[1-9][0-9]*$")
      string(APPEND problems "\n  \"${id}\" in ${IDS} is not a decimal string id")
      continue()
    endif()
    if(NOT name MATCHES "^kStr[A-Z][A-Za-z0-9]*$")
      string(APPEND problems "\n  the name \"${name}\" of id ${id} is not of the form kStr<UpperCamelCase>")
    endif()
    if(name IN_LIST seen_names)
      string(APPEND problems "\n  the name ${name} is given to more than one id")
    endif()
    list(APPEND seen_names "${name}")
    string(JSON text ERROR_VARIABLE missing GET "${strings_json}" "${id}")
    if(missing)
      string(APPEND problems "\n  id ${id} (${name}) is named in ${IDS} but not in ${STRINGS}")
      continue()
    endif()
    # The English text as a one-line comment: line breaks shown as \r\n.
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\r" "\\r" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(APPEND lines "inline constexpr int ${name} = ${id};  // \"${text}\"\n")
  endforeach()
endif()

if(string_count GREATER 0)
  math(EXPR last "${string_count} - 1")
  foreach(i RANGE ${last})
    string(JSON id MEMBER "${strings_json}" ${i})
    string(JSON name ERROR_VARIABLE missing GET "${ids_json}" "${id}")
    if(missing)
      string(APPEND problems "\n  id ${id} of ${STRINGS} has no name in ${IDS}")
    endif()
  endforeach()
endif()

if(problems)
  message(FATAL_ERROR "The string-table ids do not match the string table:${problems}")
endif()

file(WRITE "${OUT}.tmp" "// Generated from resources/strings/ids.json and strings.json by
// resources/strings/GenerateStringIds.cmake at build time; edit those, not this.
#pragma once

// String-table ids. A language pack carries the same ids with its own texts;
// the comment gives the program's English text.
${lines}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
