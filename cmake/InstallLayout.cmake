# Where `cmake --install` and the Debian packages put things. The plug-in goes
# into the host's plug-in folder. The stand-ins go into a private folder of the
# developer kit, never onto the system's library path, so that the stand-in
# libzusysapi.so.1 cannot shadow the real library for any other program.
include(GNUInstallDirs)

set(HORLO_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/wirebench/plugins"
    CACHE STRING "The host's plug-in folder: relative to the install prefix, or absolute")
set(HORLO_STANDIN_DIR "${CMAKE_INSTALL_LIBDIR}/horlo_wbprovider/standin")
set(HORLO_KIT_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/horlo-wbprovider-devkit")

# An install path (folder or file) as seen from the folder of an installed
# program: relative, so that an install under any root or prefix works, or the
# path itself when it is absolute.
function(horlo_path_from_bindir out install_path)
  if(IS_ABSOLUTE "${install_path}")
    set(${out} "${install_path}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH relative "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${install_path}")
    set(${out} "${relative}" PARENT_SCOPE)
  endif()
endfunction()

# An install path as a file written before the prefix is known names it:
# PREFIX (a placeholder for the prefix) and the path, or the path itself when
# it is absolute.
function(horlo_path_under_prefix out prefix install_path)
  if(IS_ABSOLUTE "${install_path}")
    set(${out} "${install_path}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${install_path}" PARENT_SCOPE)
  endif()
endfunction()

# The installed plug-in as the installed wbhost finds it from its own folder.
horlo_path_from_bindir(HORLO_PLUGIN_FROM_BINDIR "${HORLO_PLUGIN_DIR}/libhorlo_wbprovider.so")

# The file beside the build tree's wbhost that names it and the plug-in of its
# build tree; never installed, so that an installed wbhost loads the installed
# plug-in.
set(WBHOST_BUILD_TREE_MARKER wbhost.build-tree)
