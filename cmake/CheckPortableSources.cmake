# Fails when code outside platform/ reaches the operating system itself: an
# include of a system header (every C, POSIX and Windows header ends in ".h";
# Qt's and the C++ library's do not), a quoted include of a POSIX or Windows
# header, or a condition on the operating system (_WIN32, __linux__, Q_OS_WIN
# and the like). Such code builds unchanged for Windows and Linux; the
# operating system is reached through platform/ only.
#   cmake "-DSOURCE_DIRS=<dir>;<dir>..." -P CheckPortableSources.cmake
if(NOT SOURCE_DIRS)
  message(FATAL_ERROR "SOURCE_DIRS is not set")
endif()
set(system_names "unistd|fcntl|termios|poll|pthread|dlfcn|dirent|signal|pwd|grp|syslog|spawn|netdb|ifaddrs")
string(APPEND system_names "|windows|winsock2?|ws2tcpip|winbase|winuser|winreg|windef|io|process|direct|tchar")
string(APPEND system_names "|shlobj|shellapi|setupapi|cfgmgr32|winspool|iphlpapi|icmpapi|dbt|commctrl")
set(os_macros "_WIN32|_WIN64|WIN32|__WIN32__|_WINDOWS|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__")
string(APPEND os_macros "|__linux__|__linux|linux|__unix__|__unix|unix|__APPLE__|__MACH__|__FreeBSD__|_POSIX_VERSION")
string(APPEND os_macros "|Q_OS_[A-Z0-9_]+")

set(found "")
set(count 0)
foreach(dir IN LISTS SOURCE_DIRS)
  file(GLOB_RECURSE sources "${dir}/*.h" "${dir}/*.hpp" "${dir}/*.cpp" "${dir}/*.cc")
  if(NOT sources)
    message(FATAL_ERROR "no sources in ${dir}")
  endif()
  foreach(source IN LISTS sources)
    math(EXPR count "${count} + 1")
    # Lines are looked at one by one only in a file that may hold a finding.
    file(READ "${source}" content)
    if(NOT content MATCHES "#[ \t]*include[ \t]*(<[^>\n]*\\.h>|\"(sys/|(${system_names})\\.h\"))" AND
       NOT content MATCHES "(^|[^A-Za-z0-9_])(${os_macros})([^A-Za-z0-9_]|$)")
      continue()
    endif()
    # One list item per line: semicolons would split a line, so they are
    # kept as a placeholder.
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      set(why "")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<[^>]*\\.h>")
        set(why "includes a system header")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(sys/[^\"]*|(${system_names})\\.h)\"")
        set(why "includes a system header")
      elseif(line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(!]" AND
             line MATCHES "(^|[^A-Za-z0-9_])(${os_macros})([^A-Za-z0-9_]|$)")
        set(why "tests the operating system")
      endif()
      if(why)
        file(RELATIVE_PATH name "${dir}/.." "${source}")
        string(REPLACE "<semicolon>" ";" line "${line}")
        string(APPEND found "${name}:${number}: ${why}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Code that must stay free of the operating system reaches it:\n${found}")
endif()
message(STATUS "${count} sources: no system header, no operating-system condition")
