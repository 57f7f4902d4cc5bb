# What Debian's policy asks of each package besides its files: a changelog and
# a copyright file in /usr/share/doc/<package>/, and a manual page for wbhost.
set(horlo_debian_src ${CMAKE_SOURCE_DIR}/packaging/debian)
set(horlo_debian_out ${CMAKE_BINARY_DIR}/debian)
set(horlo_deb_version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(horlo_deb_packages
  plugin ${CPACK_DEBIAN_PLUGIN_PACKAGE_NAME}
  devkit ${CPACK_DEBIAN_DEVKIT_PACKAGE_NAME})

# The changelog's latest entry names the version the packages carry.
file(STRINGS ${horlo_debian_src}/changelog horlo_changelog_entries REGEX "^horlo-wbprovider \\(")
list(GET horlo_changelog_entries 0 horlo_changelog_top)
if(NOT horlo_changelog_top MATCHES "^horlo-wbprovider \\(${horlo_deb_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not for ${horlo_deb_version}")
endif()
list(LENGTH horlo_changelog_entries horlo_changelog_entries)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${horlo_debian_src}/changelog)

# Compressed without a timestamp, so that an unchanged changelog or manual page
# gives the same package.
find_program(HORLO_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${horlo_debian_out}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${horlo_debian_src}/changelog ${horlo_debian_out}/changelog.Debian
  COMMAND ${HORLO_GZIP} -9nf ${horlo_debian_out}/changelog.Debian
  DEPENDS ${horlo_debian_src}/changelog
  VERBATIM)
set(horlo_debian_outputs ${horlo_debian_out}/changelog.Debian.gz)

# The copyright file, machine-readable: the project's own notice; for the kit,
# the example program's, which lets a user copy and adapt it freely; the
# notices of the third-party code compiled into the package's binaries.
# A licence text as the continuation lines of a field.
function(horlo_dep5_text out file)
  file(STRINGS ${file} lines ENCODING UTF-8)
  set(text "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND text "\n ${line}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
horlo_dep5_text(horlo_bsl ${horlo_debian_src}/BSL-1.0)
horlo_dep5_text(horlo_mit ${horlo_debian_src}/MIT)
horlo_dep5_text(horlo_mit0 ${horlo_debian_src}/MIT-0)

set(horlo_note_plugin "
 libhorlo_wbprovider.so contains code compiled from the headers of the Boost
 C++ Libraries, distributed under the Boost Software License 1.0 (License:
 BSL-1.0).")
set(horlo_paragraphs_plugin "
License: BSL-1.0${horlo_bsl}")

# nlohmann-json's copyright lines, from the very headers compiled in.
find_package(nlohmann_json 3 REQUIRED)
get_target_property(horlo_json_includes nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
set(horlo_json_holders "")
foreach(folder IN LISTS horlo_json_includes)
  file(GLOB_RECURSE horlo_json_headers ${folder}/nlohmann/*.hpp)
  foreach(header IN LISTS horlo_json_headers)
    file(STRINGS ${header} holders REGEX "SPDX-FileCopyrightText:" ENCODING UTF-8)
    list(APPEND horlo_json_holders ${holders})
  endforeach()
endforeach()
list(TRANSFORM horlo_json_holders REPLACE "^.*SPDX-FileCopyrightText: *" " Copyright (C) ")
list(REMOVE_DUPLICATES horlo_json_holders)
list(SORT horlo_json_holders)
if(NOT horlo_json_holders)
  message(FATAL_ERROR "no copyright lines found in nlohmann-json's headers (${horlo_json_includes})")
endif()
list(JOIN horlo_json_holders "\n" horlo_json_holders)
set(horlo_note_devkit "
 wbhost and the stand-in libzusysapi.so.1 contain code compiled from the
 headers of nlohmann-json (JSON for Modern C++), distributed under the MIT
 licence (License: MIT):
 .
${horlo_json_holders}")
set(horlo_paragraphs_devkit "
Files: packaging/devkit/example/*
Copyright: 2026 The horlo_wbprovider developers
License: MIT-0
Comment: The example program of devkit.md, installed beside this file in
 examples/devkit/, to be copied and adapted freely.

License: MIT-0${horlo_mit0}

License: MIT${horlo_mit}")

while(horlo_deb_packages)
  list(POP_FRONT horlo_deb_packages component HORLO_DEB_PACKAGE)
  set(HORLO_DEB_BUILT_IN_NOTE "${horlo_note_${component}}")
  set(HORLO_DEB_PARAGRAPHS "${horlo_paragraphs_${component}}")
  configure_file(${horlo_debian_src}/copyright.in ${horlo_debian_out}/${HORLO_DEB_PACKAGE}/copyright @ONLY)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${HORLO_DEB_PACKAGE})
  install(FILES ${horlo_debian_out}/${HORLO_DEB_PACKAGE}/copyright ${horlo_debian_out}/changelog.Debian.gz
    DESTINATION ${doc_dir} COMPONENT ${component})
  # The first release's entry closes no Debian bug: the packages are not
  # uploaded to Debian, so there is no request for packaging to close.
  if(horlo_changelog_entries EQUAL 1)
    file(WRITE ${horlo_debian_out}/${HORLO_DEB_PACKAGE}/lintian-overrides
      "# Not uploaded to Debian: no packaging request to close.\n"
      "${HORLO_DEB_PACKAGE}: initial-upload-closes-no-bugs\n")
    install(FILES ${horlo_debian_out}/${HORLO_DEB_PACKAGE}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${HORLO_DEB_PACKAGE}
      COMPONENT ${component})
  endif()
endwhile()

# wbhost(1), made from the installed wbhost's `--help` as it is installed, so
# that it follows the options and describes wbhost as installed, with the
# environment, the files at their installed paths and the documents to read
# next (wbhost.h2m.in). help2man comes with the package's build packages (`make
# package`); without it there is no manual page, which the package check
# refuses.
find_program(HORLO_HELP2MAN help2man)
if(HORLO_HELP2MAN)
  set(horlo_manual ${horlo_debian_out}/wbhost.1)
  horlo_path_under_prefix(HORLO_MAN_PLUGIN @HORLO_MAN_PREFIX@ "${HORLO_PLUGIN_DIR}/libhorlo_wbprovider.so")
  horlo_path_under_prefix(HORLO_MAN_STANDINDIR @HORLO_MAN_PREFIX@ "${HORLO_STANDIN_DIR}")
  horlo_path_under_prefix(HORLO_MAN_DOCDIR @HORLO_MAN_PREFIX@ "${HORLO_KIT_DOC_DIR}")
  configure_file(${horlo_debian_src}/wbhost.h2m.in ${horlo_debian_out}/wbhost.h2m.in @ONLY)
  install(CODE "
    set(HORLO_MAN_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(${horlo_debian_out}/wbhost.h2m.in ${horlo_debian_out}/wbhost.h2m @ONLY)
    execute_process(
      COMMAND \"${HORLO_HELP2MAN}\" --no-info --section=1 --version-string=${PROJECT_VERSION}
              \"--name=load a Wirebench resource-name plug-in and print its names\"
              --include=${horlo_debian_out}/wbhost.h2m
              --output=${horlo_manual} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wbhost\"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${HORLO_GZIP}\" -9nf ${horlo_manual} COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT devkit)
  install(FILES ${horlo_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT devkit)
else()
  message(STATUS "help2man not found: no wbhost(1) manual page")
endif()
add_custom_target(debian_files ALL DEPENDS ${horlo_debian_outputs})
