# The payload lies in the read-only data section (.rdata). Wine maps a section of the program
# straight from the file only when the section's file offset is a multiple of the page size;
# otherwise it reads the whole section into private memory, and the start-up time and the memory
# of the program grow with the payload. Aligning every section's file offset to the page
# (--file-alignment=0x1000) would cost about 24 KiB of padding; instead the linker's own script
# is used with two changes: .data moves after .rdata, and the end of .text is padded so that
# .rdata, which then follows it, starts on a page boundary in the file. Every other section keeps
# the usual 512-byte file alignment, so the padding costs at most 3.5 KiB.
#
# The script is derived from the installed linker's default at configure time, so that it
# always matches the linker that links the program.
function(nelvar_page_align_rdata target)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=ld
                  OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR linker STREQUAL "")
    message(FATAL_ERROR "Cannot find the linker of ${CMAKE_CXX_COMPILER}")
  endif()
  execute_process(COMMAND "${linker}" --verbose OUTPUT_VARIABLE verbose RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${linker} --verbose failed; its default script is needed to link the program.")
  endif()
  # The default script stands between two lines of '=' signs.
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" script "${verbose}")
  set(script "${CMAKE_MATCH_1}")
  # .rdata follows .text, and .text is padded at its end so that .rdata starts on a page
  # boundary in the file; .data moves after .rdata (and the symbols that mark its end). Before
  # .text, .data would stand between the code and the payload, and its own 512 bytes would be
  # part of what is padded to the page.
  string(REGEX MATCH "  \\.data BLOCK\\(__section_alignment__\\) :\n  {\n[^}]*\n  }\n" data_block "${script}")
  set(text_end "     KEEP (*(.gcc_except_table))\n  }\n")
  set(after_rdata "  .eh_frame BLOCK(__section_alignment__) :")
  string(FIND "${script}" "${text_end}" text_at)
  string(FIND "${script}" "${after_rdata}" rdata_end_at)
  string(FIND "${script}" "${data_block}  .rdata BLOCK(__section_alignment__) :" data_at)
  if(data_block STREQUAL "" OR text_at EQUAL -1 OR rdata_end_at EQUAL -1 OR data_at EQUAL -1)
    message(FATAL_ERROR "The default script of ${linker} is not laid out as .text, .data, .rdata, .eh_frame; "
                        "the payload cannot be placed on a page boundary.")
  endif()
  string(REPLACE "${data_block}" "" script "${script}")
  string(REPLACE "${after_rdata}" "${data_block}${after_rdata}" script "${script}")
  # Inside .text, '.' counts from the start of .text, which lies on a page boundary in memory;
  # its file offset is the headers' size rounded up to the file alignment (0x200).
  string(CONCAT padded_text_end
    "     KEEP (*(.gcc_except_table))\n"
    "    /* .rdata (the payload), which follows, at a page-aligned file offset. */\n"
    "    . = . + ((0x1000 - ((ALIGN(SIZEOF_HEADERS, 0x200) + .) & 0xFFF)) & 0xFFF);\n"
    "  }\n")
  string(REPLACE "${text_end}" "${padded_text_end}" script "${script}")
  set(script_file "${CMAKE_BINARY_DIR}/page-aligned-rdata.ld")
  file(CONFIGURE OUTPUT "${script_file}" CONTENT "${script}\n" @ONLY)
  target_link_options(${target} PRIVATE "-Wl,-T,${script_file}" "-Wl,--file-alignment=0x200")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script_file}")
endfunction()
