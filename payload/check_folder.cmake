# Checks a ready-made payload folder when the build is configured: a folder that would not give
# a sound program stops the configuration with a message that names every file that is wrong
# and why, before anything is embedded.
#
#   nelvar_check_payload_folder(<folder> <relative names...>)

# The largest payload, all seven files together: 256 MiB. The program maps its payload as part
# of its own image, and a 32-bit program that is not large-address aware maps that image in one
# contiguous piece from its base address (0x00400000) in the 2 GiB below the system's own
# modules; Wine moreover reads such an image wholly into memory when it starts. 256 MiB keeps the
# image in the bottom eighth of that space, far from where Windows and Wine place their DLLs (Wine
# 8 from 0x63000000 up), leaves the rest for the DLLs, heaps, stacks and fonts that the install
# and the desktop shortcut need, and keeps the memory the program takes under Wine below 300 MB
# (284 MB measured), which a machine with 1 GB can give. The README has the measurements.
set(NELVAR_PAYLOAD_LIMIT 268435456)
set(NELVAR_PAYLOAD_LIMIT_REASON
    "the program maps its payload as part of its own 32-bit image, one contiguous piece \
from its base address in the 2 GiB below the system's own modules, and Wine reads such an \
image wholly into memory; a payload within the limit leaves the rest of that space to the \
DLLs, heaps and fonts that the installation needs and keeps the memory the program takes \
within what a machine with 1 GB can give")

# "629145600 bytes (600.0 MiB)"
function(nelvar_describe_size bytes out)
    math(EXPR tenths "(${bytes} * 10 + 524288) / 1048576")
    math(EXPR whole "${tenths} / 10")
    math(EXPR fraction "${tenths} % 10")
    set(${out} "${bytes} bytes (${whole}.${fraction} MiB)" PARENT_SCOPE)
endfunction()

function(nelvar_check_payload_folder folder)
    set(names ${ARGN})
    if(NOT EXISTS "${folder}")
        message(FATAL_ERROR "NELVAR_PAYLOAD_DIR: the folder ${folder} does not exist.")
    endif()
    if(NOT IS_DIRECTORY "${folder}")
        message(FATAL_ERROR "NELVAR_PAYLOAD_DIR: ${folder} is a file, not a folder.")
    endif()

    # Everything in the folder, parents before their contents.
    file(GLOB_RECURSE present FOLLOW_SYMLINKS LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
    list(SORT present)

    set(problems "")
    set(accounted "")       # entries that are an expected file or one of its folders
    foreach(name IN LISTS names)
        get_filename_component(parent "${name}" DIRECTORY)
        if(NOT parent STREQUAL "" AND IS_DIRECTORY "${folder}/${parent}")
            list(APPEND accounted "${parent}")
        endif()
    endforeach()
    set(closed_folders "")  # folders whose contents are not listed again
    set(sizes "")           # "<zero-padded size> <name>" for the files that pass
    set(total 0)
    foreach(name IN LISTS names)
        # The entry of that name; else one whose name differs only by case.
        set(found "")
        string(TOLOWER "${name}" lower_name)
        foreach(entry IN LISTS present)
            string(TOLOWER "${entry}" lower_entry)
            if(entry STREQUAL name)
                set(found "${entry}")
                break()
            elseif(lower_entry STREQUAL lower_name AND found STREQUAL "")
                set(found "${entry}")
            endif()
        endforeach()
        if(found STREQUAL "")
            string(APPEND problems "  ${name} is missing\n")
            continue()
        endif()
        list(APPEND accounted "${found}")
        get_filename_component(parent "${found}" DIRECTORY)
        if(NOT parent STREQUAL "")
            list(APPEND accounted "${parent}")
        endif()
        set(path "${folder}/${found}")
        if(NOT found STREQUAL name)
            string(APPEND problems "  found ${found}; the name must be ${name}\n")
        elseif(IS_DIRECTORY "${path}")
            string(APPEND problems "  ${name} is a folder; it must be a file\n")
            list(APPEND closed_folders "${found}")
        elseif(NOT EXISTS "${path}")
            string(APPEND problems "  ${name} is a link to a file that does not exist\n")
        else()
            file(SIZE "${path}" size)
            if(size EQUAL 0)
                string(APPEND problems "  ${name} is empty\n")
            else()
                math(EXPR total "${total} + ${size}")
                string(LENGTH "${size}" digits)
                math(EXPR padding "20 - ${digits}")
                string(REPEAT "0" ${padding} zeros)
                list(APPEND sizes "${zeros}${size} ${name}")
            endif()
        endif()
    endforeach()

    # Anything else is named; a folder of such things is named once, not file by file.
    foreach(entry IN LISTS present)
        if(entry IN_LIST accounted)
            continue()
        endif()
        set(inside_closed FALSE)
        foreach(closed IN LISTS closed_folders)
            string(FIND "${entry}" "${closed}/" at)
            if(at EQUAL 0)
                set(inside_closed TRUE)
            endif()
        endforeach()
        if(inside_closed)
            continue()
        endif()
        if(IS_DIRECTORY "${folder}/${entry}")
            string(APPEND problems "  unexpected folder ${entry}: the payload folder holds only the seven files\n")
            list(APPEND closed_folders "${entry}")
        else()
            string(APPEND problems "  unexpected file ${entry}: the payload folder holds only the seven files\n")
        endif()
    endforeach()

    if(NOT problems STREQUAL "")
        list(JOIN names ", " expected)
        message(FATAL_ERROR
            "NELVAR_PAYLOAD_DIR: ${folder} is not a payload folder:\n"
            "${problems}"
            "It must hold these seven files and nothing else: ${expected} "
            "(en/ and zh/ hold the English and the Simplified Chinese build of nelvar.exe).")
    endif()

    if(total GREATER NELVAR_PAYLOAD_LIMIT)
        nelvar_describe_size(${total} total_text)
        nelvar_describe_size(${NELVAR_PAYLOAD_LIMIT} limit_text)
        list(SORT sizes ORDER DESCENDING)
        set(listing "")
        foreach(item IN LISTS sizes)
            string(REGEX REPLACE "^0*([0-9]+) (.*)$" "\\1;\\2" item "${item}")
            list(GET item 0 size)
            list(GET item 1 name)
            nelvar_describe_size(${size} size_text)
            string(APPEND listing "  ${name}: ${size_text}\n")
        endforeach()
        message(FATAL_ERROR
            "NELVAR_PAYLOAD_DIR: the payload in ${folder} is too large: its seven files hold "
            "${total_text}, more than the ${limit_text} a payload may hold. Largest first:\n"
            "${listing}"
            "Why the limit: ${NELVAR_PAYLOAD_LIMIT_REASON}.")
    endif()
endfunction()
