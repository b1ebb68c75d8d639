# Cross build for i386 (32-bit x86, little-endian), with Debian's cross
# compiler and multiarch libraries; see DebianCross.cmake. Use:
#   cmake -S . -B build/i386 --toolchain cmake/i686-linux-gnu.cmake
set(JQ_CROSS_PROCESSOR i686)
set(JQ_CROSS_TRIPLET i686-linux-gnu)
set(JQ_CROSS_MULTIARCH i386-linux-gnu)
set(JQ_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
