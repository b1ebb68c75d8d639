# What is installed, in two forms:
# - a plain install (`cmake --install`), component "game": the program in
#   CMAKE_INSTALL_BINDIR, its manual page, and the licence;
# - the Debian package's files, component "debian", which `cpack -G DEB`
#   packages and a plain install leaves out: the program in games/ with the
#   sections Debian's tools strip, the manual page and the changelog
#   compressed with gzip -9n, and the licence as the copyright file.
include(GNUInstallDirs)

configure_file(doc/jabberquackery.6.in "${CMAKE_CURRENT_BINARY_DIR}/jabberquackery.6" @ONLY)

# Folders an install or a package makes get the usual modes, whatever the
# umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A plain install keeps a record of what it wrote, for the uninstall target
# (see Uninstall.cmake): the folders it is about to make, first, then the
# files it wrote.
set(jq_uninstall "${CMAKE_CURRENT_SOURCE_DIR}/cmake/Uninstall.cmake")
set(JQ_INSTALL_RECORD "${CMAKE_CURRENT_BINARY_DIR}/install_record.txt")
set(JQ_INSTALL_DIRS "${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man6;${CMAKE_INSTALL_DOCDIR}")
install(CODE "set(JQ_INSTALL_RECORD [[${JQ_INSTALL_RECORD}]])
set(JQ_INSTALL_DIRS [[${JQ_INSTALL_DIRS}]])
set(JQ_UNINSTALL_STEP before)
include([[${jq_uninstall}]])" COMPONENT game)

install(TARGETS jabberquackery RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/jabberquackery.6" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

install(CODE "set(JQ_UNINSTALL_STEP after)
include([[${jq_uninstall}]])" COMPONENT game)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DJQ_UNINSTALL_STEP=remove -DJQ_INSTALL_RECORD=${JQ_INSTALL_RECORD} -P ${jq_uninstall}
  COMMENT "Removing what was installed from this build folder"
  VERBATIM)

find_program(JQ_GZIP gzip)
if(JQ_GZIP AND CMAKE_OBJCOPY)
  set(debian_dir "${CMAKE_CURRENT_BINARY_DIR}/debian")
  add_custom_command(OUTPUT "${debian_dir}/jabberquackery"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${debian_dir}"
    COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --remove-section=.comment --remove-section=.note
            "$<TARGET_FILE:jabberquackery>" "${debian_dir}/jabberquackery"
    DEPENDS jabberquackery
    COMMENT "Stripping the program for the Debian package"
    VERBATIM)
  add_custom_command(OUTPUT "${debian_dir}/jabberquackery.6.gz" "${debian_dir}/changelog.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${debian_dir}"
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${JQ_GZIP} "${CMAKE_CURRENT_BINARY_DIR}/jabberquackery.6"
            "${debian_dir}/jabberquackery.6.gz"
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${JQ_GZIP} "${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG"
            "${debian_dir}/changelog.gz"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/jabberquackery.6" "${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG"
    COMMENT "Compressing the manual page and the changelog for the Debian package"
    VERBATIM)
  add_custom_target(debian_package_files ALL
    DEPENDS "${debian_dir}/jabberquackery" "${debian_dir}/jabberquackery.6.gz" "${debian_dir}/changelog.gz")

  install(PROGRAMS "${debian_dir}/jabberquackery" DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES "${debian_dir}/jabberquackery.6.gz" DESTINATION share/man/man6 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES "${debian_dir}/changelog.gz" DESTINATION share/doc/jabberquackery COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION share/doc/jabberquackery RENAME copyright COMPONENT debian EXCLUDE_FROM_ALL)
endif()
