# Run by CPack once the files are staged, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): every ELF file loses its .comment section, the
# compiler versions of the objects linked in, which no program reads.
file(GLOB_RECURSE horlo_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS horlo_staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_HORLO_OBJCOPY}" --remove-section=.comment "${file}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
