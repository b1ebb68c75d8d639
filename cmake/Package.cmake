# Packages: `cpack -G DEB` (the Debian package: the "debian" component
# alone, see Install.cmake) and `cpack -G TGZ` (the plain install; the
# default) in the build folder, and `cpack --config CPackSourceConfig.cmake`
# for the source. No other generator is offered (see CPackPerGenerator.cmake).
set(JQ_PACKAGE_MAINTAINER "The Jabberquackery authors <maintainers@jabberquackery.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME jabberquackery)
set(CPACK_PACKAGE_VENDOR "The Jabberquackery authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reaction game: say a rhyme right by pressing the right digit in time")
set(CPACK_PACKAGE_CONTACT "${JQ_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
# The source package holds the files cmake/PackageSource.cmake stages when
# cpack runs (the tracked files of a git checkout), as they are staged.
set(CPACK_JQ_SOURCE_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}")
set(CPACK_JQ_SOURCE_STAGE "${CMAKE_CURRENT_BINARY_DIR}/_CPack_Packages/source-files")
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "${CPACK_JQ_SOURCE_STAGE};/")
set(CPACK_SOURCE_IGNORE_FILES "")
# Every package, once its files are staged, gets its folder modes set and is
# checked not to be empty.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageStaged.cmake")
# A Debian package's members get the modes dpkg-deb gives them, whatever the
# umask.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageBuilt.cmake")
# The folders of a package get the usual modes too (Install.cmake).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME jabberquackery)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Jabberquackery is a single-player reaction game for an 80 x 25 text
console, played in a terminal. In each of eight rounds it asks for a random
digit; the right digit pressed before 10,000 polls of the keyboard have
passed says that round's part of a two-line tongue twister correctly.
The results screen shows the rhyme as spoken and the score.
.
The wrong versions of the rhyme are crude wordplay.")
# Which components each generator takes is decided when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/CPackPerGenerator.cmake")
include(CPack)
