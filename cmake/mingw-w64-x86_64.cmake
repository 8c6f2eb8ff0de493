# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, which std::thread and Qt need). Used for Qt itself and for the
# program (the windows preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ODDEVEN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ODDEVEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ODDEVEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ODDEVEN_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW root and from what the cross
# build installs (CMAKE_PREFIX_PATH); programs run at build time are the
# host's.
set(CMAKE_FIND_ROOT_PATH /usr/${ODDEVEN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Qt built for Windows (scripts/windows.sh builds it and passes its
# prefix): found like the MinGW root's own libraries.
if(ODDEVEN_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ODDEVEN_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${ODDEVEN_WINDOWS_QT})
endif()
