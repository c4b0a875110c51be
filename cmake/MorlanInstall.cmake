# What `cmake --install` puts in the prefix: each program in bin/, its manual page in
# share/man/man1/ and its bash completion in share/bash-completion/completions/. The page and the
# completion are made at build time from the program's own --help and --version (help2man,
# cmake/WriteProgramDocs.cmake), so they always describe the options the program has.
find_program(MORLAN_HELP2MAN help2man REQUIRED)

function(morlan_install_program target summary)
  set(man_page ${PROJECT_BINARY_DIR}/man/${target}.1)
  set(completion ${PROJECT_BINARY_DIR}/completions/${target})
  set(writer ${PROJECT_SOURCE_DIR}/cmake/WriteProgramDocs.cmake)
  set(template ${PROJECT_SOURCE_DIR}/cmake/completion.bash.in)
  add_custom_command(OUTPUT ${man_page} ${completion}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} "-DSUMMARY=${summary}"
            -DHELP2MAN=${MORLAN_HELP2MAN} -DMAN_PAGE=${man_page} -DCOMPLETION=${completion}
            -DTEMPLATE=${template} -P ${writer}
    DEPENDS ${target} ${writer} ${template}
    COMMENT "Writing the manual page and the bash completion of ${target}")
  add_custom_target(${target}_docs ALL DEPENDS ${man_page} ${completion})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endfunction()

# `cpack` in a build folder makes the Debian package of the installed files; dpkg-shlibdeps finds
# the Debian packages of the libraries the programs link, for its Depends.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morlan-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Post-processing of variable-rates MCMC runs: node reports, their merge and their view on the tree")
set(CPACK_PACKAGE_CONTACT "Morlan maintainers <maintainers@users.noreply.c-seed-82dc3bba.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
