# The executable's own protections against exploitation, set where the image is linked:
#
# - ASLR: the image may be loaded at any base (--dynamicbase) and carries its base relocations
#   (--enable-reloc-section).
# - DEP: the image runs with non-executable data (--nxcompat).
# - Terminal Server aware (--tsaware): on a terminal server the system spares the program the
#   compatibility layer of programs written before terminal servers (the per-user mapping of the
#   Windows folder, its .ini files and registry keys).
# - 32-bit: no structured exception handler may be called in this image (--no-seh). GCC uses
#   DWARF-2 tables, not SEH frames, to unwind on i686, and neither the program nor the runtime it
#   links (the mingw-w64 start-up code, libgcc, libstdc++) registers a handler in the thread's
#   exception list, so the system refuses any handler address in the image that an overwrite
#   plants on the stack (GNU ld writes no load configuration, hence no SafeSEH table). The flag
#   concerns 32-bit images only; x86-64 images unwind through their own tables.
# - Sections that nothing writes once the image is loaded are read-only: the import tables
#   (.idata; the loader makes the import address table writable for as long as it fills it in,
#   as it does for every image whose import addresses lie in read-only data), the start-up and
#   TLS callback lists (.CRT), the TLS template (.tls; each thread gets a copy) and the
#   resources (.rsrc). GNU ld makes .idata, .tls and .rsrc writable by their names, so the
#   section headers are corrected after the link.
#
#   nelvar_protect_image(<target>)
function(nelvar_protect_image target)
  target_link_options(${target} PRIVATE
    -Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--nxcompat -Wl,--tsaware)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
  set(sealer "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/read_only_sections.py")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND Python3::Interpreter "${sealer}" "$<TARGET_FILE:${target}>" .idata .CRT .tls .rsrc
    COMMENT "Making the sections that nothing writes read-only"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${sealer}")
endfunction()
