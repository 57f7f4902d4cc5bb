# Two Debian packages from one install: horlo-wbprovider holds the plug-in
# alone; horlo-wbprovider-devkit holds wbhost, the stand-in host runtime, the
# stand-in system library, the kit's headers and build files and their
# documents. Each has its debug symbols in a -dbgsym package. `make package`
# builds them all.

install(FILES docs/sysapi-inventory.md docs/wbhost.md docs/devkit.md
  DESTINATION ${HORLO_KIT_DOC_DIR} COMPONENT devkit)
install(FILES examples/inventory.json
  DESTINATION ${HORLO_KIT_DOC_DIR}/examples COMPONENT devkit)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME horlo-wbprovider)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "horlo_wbprovider developers <devel@horlo-wbprovider.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin devkit)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME horlo-wbprovider)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVKIT_PACKAGE_NAME horlo-wbprovider-devkit)
set(CPACK_DEBIAN_DEVKIT_PACKAGE_SECTION devel)
# Every ELF file ships stripped; its debug information goes to
# /usr/lib/debug/.build-id/ in the package's -dbgsym package, where debuggers
# find it by build id, so that a crash in a host can still be symbolised.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/StripComments.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebugPackages.cmake)
set(CPACK_HORLO_OBJCOPY ${CMAKE_OBJCOPY})
# Reproducible: the same tree gives the same packages.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageTimes.cmake)
set(CPACK_HORLO_SOURCE_DIR ${CMAKE_SOURCE_DIR})

# Depends: computed by dpkg-shlibdeps from the binaries' NEEDED entries. No
# Debian package provides libzusysapi.so.1 (the maker installs it), so it must
# not appear there. dpkg-shlibdeps stops at a NEEDED library it cannot find,
# so it is shown the stand-in, which has the real library's soname; the stand-in
# belongs to no package, and CPack's --ignore-missing-info then leaves it out
# of Depends. `make install-check` installs the packages with apt-get, which
# refuses a Depends the system cannot meet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform/sysapi)

include(CPack)

cpack_add_component(plugin
  DESCRIPTION "Wirebench resource-name plug-in for Horlo timing devices
libhorlo_wbprovider.so fills Wirebench's I/O resource-name control with the
resource names of Horlo timing and synchronisation devices, found through the
system configuration library libzusysapi.so.1. That library comes from the
device maker, not from this or any other Debian package: the maker's
libzusysapi.so.1 must be installed on the system library path, or the host
cannot load the plug-in.")
cpack_add_component(devkit
  DEPENDS plugin
  DESCRIPTION "Developer kit for the Horlo resource-name plug-in
wbhost loads the installed plug-in the way Wirebench does and prints the
resource names it offers. The kit carries the stand-in host runtime and a
stand-in libzusysapi.so.1 that answers from a JSON inventory, both in a
private folder that only wbhost and programs built against the kit use, the
headers, a pkg-config file and a CMake package configuration to build tests
against them, the inventory format and examples.")

include(cmake/DebianFiles.cmake)
