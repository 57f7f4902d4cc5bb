# The library search path of a program or library that runs in the build tree
# and is installed elsewhere: in the build tree the given FOLDERS, once
# installed INSTALLED (an $ORIGIN-based path) or none.
# CMake's own rewriting reserves room for the installed path with trailing
# empty entries, and an empty entry means the current folder; here the build
# path ends in slashes instead, which name the same folder, and install
# rewrites it in place.
function(horlo_search_path target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;COMPONENT;INSTALLED" "FOLDERS")
  list(JOIN arg_FOLDERS ":" build_path)
  # At least one slash, so that the linker cannot make the tail of the string
  # a symbol's name, which the rewrite would then change too.
  string(APPEND build_path "/")
  string(LENGTH "${arg_INSTALLED}" needed)
  string(LENGTH "${build_path}" length)
  while(length LESS needed)
    string(APPEND build_path "/")
    math(EXPR length "${length} + 1")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build_path}")

  if(IS_ABSOLUTE "${arg_DESTINATION}")
    set(installed "\$ENV{DESTDIR}${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endif()
  if(arg_INSTALLED)
    install(CODE "file(RPATH_SET FILE \"${installed}\" NEW_RPATH \"${arg_INSTALLED}\")"
      COMPONENT ${arg_COMPONENT})
  else()
    install(CODE "file(RPATH_REMOVE FILE \"${installed}\")" COMPONENT ${arg_COMPONENT})
  endif()
endfunction()
