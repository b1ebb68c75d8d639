# Shared by the toolchain files beside it, which set JQ_CROSS_PROCESSOR (as
# CMake names the processor), JQ_CROSS_TRIPLET (the prefix of Debian's cross
# compiler, package g++-<triplet>), JQ_CROSS_MULTIARCH (the multiarch folder
# of that architecture's libraries) and JQ_CROSS_QEMU (qemu-user's program).
#
# The build uses Debian's cross compiler, finds the architecture's libraries
# (libgtest-dev:<arch> and libvterm-dev:<arch>, installed after
# `dpkg --add-architecture <arch>`) in their multiarch folders, and runs its
# programs (the test discovery, ctest) under qemu-user.
#
# Programs are linked statically, against the cross toolchain's own C and
# C++ libraries: what runs under qemu is then what was linked. Linked
# dynamically, they would be built against the cross toolchain's C library
# in /usr/<triplet> and run against the multiarch one, which can be another
# build of the same version (it is on Debian 12), and a program built
# against one and run against the other can fail at start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${JQ_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${JQ_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${JQ_CROSS_MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${JQ_CROSS_QEMU})
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries found (libvterm through pkg-config) are then the archives; the
# platform's settings, read after this file, name the shared ones first.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/DebianCrossArchives.cmake)
# Only the target's libraries: never a header or library of the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${JQ_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
