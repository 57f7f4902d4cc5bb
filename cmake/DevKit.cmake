# The developer kit's build interface: the headers a test writer needs (the
# host functions, the plug-in's two exports, the control interfaces of the
# stand-in host runtime and of the stand-in system library) under
# include/horlo_wbprovider/ with their source-tree paths, so that the
# headers' own includes work unchanged; a pkg-config file and a CMake package
# configuration that name them, the two stand-in libraries and the installed
# plug-in; and the example program of docs/devkit.md.
include(CMakePackageConfigHelpers)

set(HORLO_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/horlo_wbprovider")
set(HORLO_PLUGIN_FILE "${HORLO_PLUGIN_DIR}/libhorlo_wbprovider.so")
set(horlo_kit_headers
  hostapi/HostApi.h
  provider/WbProvider.h
  platform/host/runtime/HostControl.h
  platform/sysapi/SimControl.h)
foreach(header IN LISTS horlo_kit_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${HORLO_INCLUDE_DIR}/${folder} COMPONENT devkit)
endforeach()

# Build files are architecture-specific (they name the libraries), so they go
# into the multiarch library folder where there is one.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(horlo_arch_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(horlo_arch_libdir ${CMAKE_INSTALL_LIBDIR})
endif()
set(horlo_kit_src ${CMAKE_SOURCE_DIR}/packaging/devkit)
set(horlo_kit_out ${CMAKE_BINARY_DIR}/devkit)

# pkg-config: the prefix is the one the kit is installed under (/usr in the
# packages), known only when it is installed.
set(horlo_pc_dir ${horlo_arch_libdir}/pkgconfig)
horlo_path_under_prefix(HORLO_PC_INCLUDEDIR "\${prefix}" "${HORLO_INCLUDE_DIR}")
horlo_path_under_prefix(HORLO_PC_STANDINDIR "\${prefix}" "${HORLO_STANDIN_DIR}")
horlo_path_under_prefix(HORLO_PC_PLUGIN "\${prefix}" "${HORLO_PLUGIN_FILE}")
set(HORLO_PC_PREFIX "@HORLO_PC_PREFIX@")  # kept for the install
configure_file(${horlo_kit_src}/horlo_wbprovider.pc.in ${horlo_kit_out}/horlo_wbprovider.pc.in @ONLY)
install(CODE "
  set(HORLO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${horlo_kit_out}/horlo_wbprovider.pc.in\" \"${horlo_kit_out}/horlo_wbprovider.pc\" @ONLY)"
  COMPONENT devkit)
install(FILES ${horlo_kit_out}/horlo_wbprovider.pc DESTINATION ${horlo_pc_dir} COMPONENT devkit)

# CMake: find_package(horlo_wbprovider) gives the imported targets.
set(horlo_cmake_dir ${horlo_arch_libdir}/cmake/horlo_wbprovider)
configure_package_config_file(${horlo_kit_src}/horlo_wbproviderConfig.cmake.in
  ${horlo_kit_out}/horlo_wbproviderConfig.cmake
  INSTALL_DESTINATION ${horlo_cmake_dir}
  PATH_VARS HORLO_INCLUDE_DIR HORLO_STANDIN_DIR HORLO_PLUGIN_FILE)
# 0.x: a new minor version may change the interfaces.
write_basic_package_version_file(${horlo_kit_out}/horlo_wbproviderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${horlo_kit_out}/horlo_wbproviderConfig.cmake
              ${horlo_kit_out}/horlo_wbproviderConfigVersion.cmake
  DESTINATION ${horlo_cmake_dir} COMPONENT devkit)

install(FILES ${horlo_kit_src}/example/names.cpp ${horlo_kit_src}/example/CMakeLists.txt
  DESTINATION ${HORLO_KIT_DOC_DIR}/examples/devkit COMPONENT devkit)
