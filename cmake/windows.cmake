# What the Windows build needs besides the toolchain file: Boost's header-only
# libraries, GoogleTest built from source, static runtime libraries, and a
# wine prefix of the build's own to run the tests in.

# Every program and the engine DLL land side by side, as they are installed,
# so each test finds fontengine.dll beside itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# Nothing but Windows' own DLLs at run time: the C++ runtime, libgcc and
# winpthread are linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 APIs (IDWriteFactory5, the in-memory font file loader).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# Asio picks its own thread type by whether the POSIX threads macro is seen
# before its headers, which differs between sources by what they include
# first: two thread types in one program, one starting a thread the other
# joins. Every source takes the one the C++ runtime's threads are made of.
add_compile_definitions(BOOST_ASIO_HAS_PTHREADS=1)

# Boost from the host's Debian package: a directory that holds only a link to
# /usr/include/boost, so the cross compiler sees Boost and nothing else of the
# host's /usr/include.
set(FONTLOOP_BOOST_ROOT /usr/include/boost CACHE PATH "Boost's headers, shared with the host")
set(FONTLOOP_BOOST_INCLUDE ${PROJECT_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${FONTLOOP_BOOST_INCLUDE})
file(CREATE_LINK ${FONTLOOP_BOOST_ROOT} ${FONTLOOP_BOOST_INCLUDE}/boost SYMBOLIC)
add_library(fontloop_boost_headers INTERFACE)
target_include_directories(fontloop_boost_headers SYSTEM INTERFACE ${FONTLOOP_BOOST_INCLUDE})
# Asio's sockets need Winsock and its extensions.
target_link_libraries(fontloop_boost_headers INTERFACE ws2_32 mswsock)
target_compile_definitions(fontloop_boost_headers INTERFACE BOOST_ALL_NO_LIB)
add_library(Boost::headers ALIAS fontloop_boost_headers)

# GoogleTest from Debian's sources, built for the target.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Tests run under wine through a wrapper that keeps the prefix inside the
# build directory, so a build never touches the user's own wine setup. Wine
# turns Windows file names into Unix ones in the locale's character set, so
# the wrapper sets a UTF-8 locale: without one (LANG unset, as on a minimal
# system) names outside ASCII cannot be created at all. It starts wine by
# scripts/wine.sh, as every test stage does, which keeps wine's start-up from
# failing now and then (that script says why).
set(FONTLOOP_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
find_program(FONTLOOP_WINE wine REQUIRED)
set(FONTLOOP_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
file(WRITE ${FONTLOOP_WINE_RUN}
     "#!/bin/sh\n"
     "export WINEPREFIX='${FONTLOOP_WINEPREFIX}'\n"
     "export WINEDEBUG=\${WINEDEBUG:--all}\n"
     "export LC_ALL=C.UTF-8\n"
     "exec '${PROJECT_SOURCE_DIR}/scripts/wine.sh' \"$@\"\n")
file(CHMOD ${FONTLOOP_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FONTLOOP_WINE_RUN})
# Tests are listed when CTest runs, not when they are built, so a build needs
# no wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
