# Debian's hardening flags (dpkg-buildflags' defaults, and bind-now) for every
# object and ELF file of the build: on in the default preset, the one the
# packages come from. Off elsewhere: fortification needs optimisation, and the
# sanitizer and fuzz builds instrument the same calls themselves.
option(HORLO_HARDENING "Build with fortification, stack protector, relro and bind-now" OFF)

if(HORLO_HARDENING)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # The linker flags, not add_link_options: a target's own LINK_OPTIONS would
  # replace those.
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -Wl,-z,relro -Wl,-z,now")
  endforeach()
endif()
