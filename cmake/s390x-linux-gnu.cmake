# Cross build for s390x (64-bit, big-endian), with Debian's cross compiler
# and multiarch libraries; see DebianCross.cmake. Use:
#   cmake -S . -B build/s390x --toolchain cmake/s390x-linux-gnu.cmake
set(JQ_CROSS_PROCESSOR s390x)
set(JQ_CROSS_TRIPLET s390x-linux-gnu)
set(JQ_CROSS_MULTIARCH s390x-linux-gnu)
set(JQ_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
