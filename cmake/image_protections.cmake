# The executable's own protections against exploitation, set where the image is linked:
#
# - ASLR: the image may be loaded at any base (--dynamicbase) and carries its base relocations
#   (--enable-reloc-section).
# - DEP: the image runs with non-executable data (--nxcompat).
# - Terminal Server aware (--tsaware): on a terminal server the system spares the program the
#   compatibility layer of programs written before terminal servers (the per-user mapping of the
#   Windows folder, its .ini files and registry keys).
# - 32-bit: no structured exception handler may be called in this image (--no-seh). GCC uses
#   DWARF-2 tables, not SEH frames, to unwind on i686, and neither the program (its own entry
#   point included: it links none of mingw-w64's start-up code) nor the runtime it links (libgcc,
#   libstdc++) registers a handler in the thread's exception list, so the system refuses any
#   handler address in the image that an overwrite plants on the stack (GNU ld writes no load
#   configuration, hence no SafeSEH table). The flag concerns 32-bit images only; x86-64 images
#   unwind through their own tables.
# - Sections that nothing writes once the image is loaded are read-only: the import tables
#   (.idata; the loader makes the import address table writable for as long as it fills it in,
#   as it does for every image whose import addresses lie in read-only data) and the resources
#   (.rsrc). GNU ld makes both writable by their names, so the section headers are corrected
#   after the link. (mingw-w64's start-up code, which the program does not link, would bring two
#   more: its start-up and TLS callback lists, .CRT, and a TLS template, .tls.)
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
    COMMAND Python3::Interpreter "${sealer}" "$<TARGET_FILE:${target}>" .idata .rsrc
    COMMENT "Making the sections that nothing writes read-only"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${sealer}")
endfunction()
