# Runs the string-id generator on the real table and names, then on names
# spoilt one way at a time; each spoilt case must stop with its message.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${IDS}" ids)

set(failures "")
# generate(<case> <names json> <expected result: ok|fail> <expected text>)
function(generate case names expected text)
  file(WRITE "${WORK}/${case}.json" "${names}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSTRINGS=${STRINGS} -DIDS=${WORK}/${case}.json -DOUT=${WORK}/${case}.h -P ${GENERATOR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${case}: failed:\n${out}")
    else()
      file(READ "${WORK}/${case}.h" header)
      string(FIND "${header}" "${text}" at)
      if(at EQUAL -1)
        string(APPEND failures "\n${case}: the header lacks \"${text}\"")
      endif()
    endif()
  else()
    string(FIND "${out}" "${text}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n${case}: expected a failure naming \"${text}\", got ${result}:\n${out}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

generate(real "${ids}" ok "inline constexpr int kStrPortOpenError = 181;  // \"Port open error!\"")
# Line breaks of a text stay inside its one-line comment.
generate(breaks "${ids}" ok "= 189;  // \" Failed to write data!\\r\\nPlease check your printer.\"")

string(JSON spoilt REMOVE "${ids}" "253")
generate(unnamed "${spoilt}" fail "id 253 of")
string(JSON spoilt SET "${ids}" "9999" "\"kStrNotInTheTable\"")
generate(extra "${spoilt}" fail "id 9999 (kStrNotInTheTable) is named")
string(JSON spoilt SET "${ids}" "253" "\"kStrBadAddress\"")
generate(twice "${spoilt}" fail "the name kStrBadAddress is given to more than one id")
string(JSON spoilt SET "${ids}" "253" "\"badTcpPort\"")
generate(form "${spoilt}" fail "the name \"badTcpPort\" of id 253")

if(failures)
  message(FATAL_ERROR "String-id generator:${failures}")
endif()
