# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs). The libraries built for the target live in
# one prefix (scripts/windows-deps.sh), named by VELMARA_WINDOWS_PREFIX; the
# programs built here run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix)

if(NOT VELMARA_WINDOWS_PREFIX AND DEFINED ENV{VELMARA_WINDOWS_PREFIX})
  set(VELMARA_WINDOWS_PREFIX $ENV{VELMARA_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VELMARA_WINDOWS_PREFIX})
# The prefix's headers are the target's system headers, as /usr/include is
# for a native build: their own warnings are not the project's.
if(VELMARA_WINDOWS_PREFIX)
  set(CMAKE_C_FLAGS_INIT "-isystem ${VELMARA_WINDOWS_PREFIX}/include")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${VELMARA_WINDOWS_PREFIX}/include")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers from the prefix alone: the build machine's own .pc
# files name its Linux headers and libraries.
if(VELMARA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${VELMARA_WINDOWS_PREFIX}/lib/pkgconfig:${VELMARA_WINDOWS_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Try-compiles and the programs link statically: nothing but system DLLs
# beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and custom commands run the target's programs through Wine; Debian
# keeps wine64 outside PATH (its wine package adds the wrapper).
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
