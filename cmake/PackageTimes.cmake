# Read by cpack before it installs and packs (CPACK_PROJECT_CONFIG_FILE): every
# time the packages carry (their archive members, their files, the manual
# page's date) is SOURCE_DATE_EPOCH, so that two runs over the same tree give
# the same files. By default it is the time of the tree's last commit, or of
# the changelog's latest entry where there is no git history.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_HORLO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE horlo_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE horlo_failed
    ERROR_QUIET)
  if(horlo_failed OR NOT horlo_epoch)
    execute_process(COMMAND dpkg-parsechangelog -STimestamp
        -l "${CPACK_HORLO_SOURCE_DIR}/packaging/debian/changelog"
      OUTPUT_VARIABLE horlo_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${horlo_epoch}")
endif()
