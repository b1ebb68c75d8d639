# Read by cpack for each generator: the Debian package takes the Debian
# layout, every other package the plain install.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL debian)
else()
  set(CPACK_COMPONENTS_ALL game)
endif()
