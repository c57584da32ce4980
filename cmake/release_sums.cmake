# The release's sums, written beside the program in the format of sha256sum:
#   <program>.sha256   the program itself    (sha256sum -c, run in the program's folder)
#   payload.sha256     the seven embedded files by their names in the payload folder
#                      (sha256sum -c, run in that folder)
# so that a release can be checked and anyone can see which files a program carries.
#
#   nelvar_add_release_sums(<program target> <payload folder> <payload names...>)
# adds the target release_sums, built by default.
function(nelvar_add_release_sums program payload_root)
    set(writer "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_sha256_list.cmake")
    # The program is written to the folder of the CMakeLists.txt that defines it.
    get_target_property(program_dir ${program} BINARY_DIR)
    set(program_name "${program}${CMAKE_EXECUTABLE_SUFFIX}")
    set(program_sums "${program_dir}/${program_name}.sha256")
    set(payload_sums "${program_dir}/payload.sha256")
    set(payload_files "")
    foreach(name IN LISTS ARGN)
        list(APPEND payload_files "${payload_root}/${name}")
    endforeach()
    list(JOIN ARGN "|" payload_names)
    add_custom_command(
        OUTPUT "${program_sums}"
        COMMAND "${CMAKE_COMMAND}" -D "folder=${program_dir}" -D "names=${program_name}"
                -D "output=${program_sums}" -P "${writer}"
        DEPENDS ${program} "${writer}"
        COMMENT "Summing ${program_name}"
        VERBATIM)
    add_custom_command(
        OUTPUT "${payload_sums}"
        COMMAND "${CMAKE_COMMAND}" -D "folder=${payload_root}" -D "names=${payload_names}"
                -D "output=${payload_sums}" -P "${writer}"
        DEPENDS ${payload_files} "${writer}"
        COMMENT "Summing the payload"
        VERBATIM)
    add_custom_target(release_sums ALL DEPENDS "${program_sums}" "${payload_sums}")
    add_dependencies(release_sums payload_files)
endfunction()
