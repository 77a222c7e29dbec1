# Windows x86-64 from Linux with Debian's mingw-w64 GCC (`make cross-windows`). The posix thread
# model is named rather than the unsuffixed compiler, which is whichever model was installed last.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw_target x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_NM ${mingw_target}-nm)
set(CMAKE_DLLTOOL ${mingw_target}-dlltool)

# Libraries and headers come from the mingw-w64 tree only; programs (the host's Python) from here.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
