# Runs the portable-sources check on the windows' folders (the program,
# its windows and resources, velmara-classic), then on a folder with one
# fault at a time; each fault must stop the check with its file and line.
file(REMOVE_RECURSE "${WORK}")

set(failures "")
# check(<case> <folders> <expected result: ok|fail> <expected text>)
function(check case dirs expected text)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIRS=${dirs}" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${text}" at)
  if(expected STREQUAL "ok" AND NOT result EQUAL 0)
    string(APPEND failures "\n${case}: failed:\n${out}")
  elseif(expected STREQUAL "fail" AND (result EQUAL 0 OR at EQUAL -1))
    string(APPEND failures "\n${case}: expected a failure naming \"${text}\", got ${result}:\n${out}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# fault(<case> <file name> <source> <expected text>)
function(fault case name source text)
  file(WRITE "${WORK}/${case}/code/${name}" "#include <QWidget>\n#include <string>\n\n${source}\n")
  check(${case} "${WORK}/${case}/code" fail "${text}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(windows "${SOURCE_ROOT}/app;${SOURCE_ROOT}/resources;${SOURCE_ROOT}/classic" ok "sources: no system header")
fault(posix Port.cpp "#include <unistd.h>" "code/Port.cpp:4: includes a system header: #include <unistd.h>")
fault(posix-dir Port.cpp "#  include <sys/ioctl.h>" "code/Port.cpp:4: includes a system header")
fault(windows-quoted Port.h "#include \"windows.h\"" "code/Port.h:4: includes a system header")
fault(c-header Text.cpp "#include <string.h>" "code/Text.cpp:4: includes a system header")
fault(ifdef Port.cpp "#ifdef _WIN32\n#endif" "code/Port.cpp:4: tests the operating system: #ifdef _WIN32")
fault(defined Port.cpp "#if defined(__linux__) && 1\n#endif" "code/Port.cpp:4: tests the operating system")
fault(qt Port.cpp "#elif !defined Q_OS_WIN\n#endif" "code/Port.cpp:4: tests the operating system")
# Names that only contain an operating system's are not conditions on it.
file(WRITE "${WORK}/names/code/Names.cpp" "#if kWin32Style || MY_UNIX_TIME\n#endif\n#include \"app/Port.h\"\n")
check(names "${WORK}/names/code" ok "sources: no system header")
check(empty "${WORK}/none" fail "no sources in")

if(failures)
  message(FATAL_ERROR "Portable sources check:${failures}")
endif()
