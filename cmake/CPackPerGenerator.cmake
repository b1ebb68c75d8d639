# Read by cpack for each generator: the Debian package takes the Debian
# layout, the archives of the plain install the plain install.
#
# No other generator is offered. An RPM made here would carry no package
# description or licence and would own system folders such as
# /usr/share/man; a distribution that builds RPMs builds them with a recipe,
# tools and layout of its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL debian)
elseif(CPACK_GENERATOR MATCHES "^(TGZ|TXZ|TBZ2|TZST|ZIP)$")
  set(CPACK_COMPONENTS_ALL game)
else()
  message(FATAL_ERROR "cpack -G ${CPACK_GENERATOR} is not offered: use -G DEB for the Debian package, "
                      "or -G TGZ (or TXZ, TBZ2, TZST, ZIP) for an archive of the plain install")
endif()

# The source package: its files are staged first.
if(CPACK_INSTALLED_DIRECTORIES)
  include("${CMAKE_CURRENT_LIST_DIR}/PackageSource.cmake")
endif()
