# Cross build for 32-bit Windows with mingw-w64. The -posix compilers carry the winpthreads
# threading model, without which std::thread and std::mutex do not exist.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUORVANE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Packages a project names through CMAKE_PREFIX_PATH (a staging prefix, say) lie outside the
# mingw root: each becomes a root of its own, so that find_package looks there and still never
# in the build machine's own system folders.
set(QUORVANE_PACKAGE_ROOTS ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  file(TO_CMAKE_PATH "$ENV{CMAKE_PREFIX_PATH}" QUORVANE_ENV_PREFIXES)
  list(APPEND QUORVANE_PACKAGE_ROOTS ${QUORVANE_ENV_PREFIXES})
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_PACKAGE_ROOTS})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs to ship or to find
# under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine in a private 32-bit prefix inside the build folder, so that they never
# touch the user's own prefix (see wine-test.sh).
find_program(QUORVANE_WINE NAMES wine)
if(QUORVANE_WINE)
  set(QUORVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test.sh ${QUORVANE_WINEPREFIX})
endif()
