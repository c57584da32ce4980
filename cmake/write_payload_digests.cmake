# Writes the SHA-256 digests of a sums list (the format of sha256sum, "<hex>  <name>" a line) as
# assembly for the program's read-only data: the C symbols <prefix>1 .. <prefix>N hold the 32
# bytes of each line's digest, in the list's order.
#   cmake -D sums=<list> -D output=<file.s> -D prefix=<symbol prefix> -D count=<N> -P write_payload_digests.cmake
# The list must hold exactly <count> well-formed lines; anything else stops the build.
file(STRINGS "${sums}" lines)
list(LENGTH lines found)
if(NOT found EQUAL count)
    message(FATAL_ERROR "${sums} holds ${found} sums, not ${count}")
endif()
set(body "    .section .rdata,\"dr\"\n")
set(index 1)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  .")
        message(FATAL_ERROR "${sums}: not a sum line: ${line}")
    endif()
    set(hex "${CMAKE_MATCH_1}")
    string(LENGTH "${hex}" digits)
    if(NOT digits EQUAL 64)
        message(FATAL_ERROR "${sums}: not a SHA-256 digest: ${hex}")
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE ",$" "" bytes "${bytes}")
    string(APPEND body "    .globl ${prefix}${index}\n${prefix}${index}:\n    .byte ${bytes}\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${output}.part" "${body}")
file(RENAME "${output}.part" "${output}")
