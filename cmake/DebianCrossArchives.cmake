# Read after project() in a cross build (see DebianCross.cmake): a
# statically linked program finds only the libraries' archives.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
