# The layering is the link graph: a unit sees the headers of its own folder
# and of the targets it links, and no others. Includes stay relative to the
# source root ("zu/core/Utf8ToWide.h"), but the root itself is on no include
# path; each folder's headers are linked, under their root-relative paths,
# into a tree of their own in the build folder, and that tree is the include
# directory of the folder's targets. An include that no link backs is not
# found.
#
#   horlo_target_headers(target INTERFACE|PUBLIC|PRIVATE folder)
#
# The headers directly in `folder` (not its subfolders, which are targets of
# their own) join `target`'s include directories in that scope. A folder with
# several targets has one tree, so that each header has one path. The tree's
# prefix is mapped away in __FILE__ as the source root's is, so that throw
# sites in headers read as before; debug information names the tree's links,
# which lie under the build folder and go with its prefix maps.
function(horlo_target_headers target scope folder)
  string(REPLACE "/" "_" tree_name "${folder}")
  set(tree "${CMAKE_BINARY_DIR}/include/${tree_name}")
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/${folder}"
       "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  if(NOT headers)
    message(FATAL_ERROR "horlo_target_headers: no headers in ${folder}")
  endif()
  file(MAKE_DIRECTORY "${tree}/${folder}")
  # A header removed or renamed since the last run leaves no link behind.
  file(GLOB links LIST_DIRECTORIES false RELATIVE "${tree}/${folder}" "${tree}/${folder}/*")
  list(REMOVE_ITEM links ${headers})
  foreach(stale IN LISTS links)
    file(REMOVE "${tree}/${folder}/${stale}")
  endforeach()
  foreach(header IN LISTS headers)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}/${header}" "${tree}/${folder}/${header}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "${tree}")
  target_compile_options(${target} ${scope} "-fmacro-prefix-map=${tree}/=")
endfunction()
