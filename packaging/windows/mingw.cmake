# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
# TANDREL_WIN_PREFIX names the folder the cross-built libraries are installed into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT TANDREL_WIN_PREFIX AND DEFINED ENV{TANDREL_WIN_PREFIX})
    set(TANDREL_WIN_PREFIX $ENV{TANDREL_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TANDREL_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks in the prefix only, also when a build configures itself again. The
# environment is the process's: a try_compile, which reads this file without the prefix,
# leaves it alone.
if(TANDREL_WIN_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} ${TANDREL_WIN_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
