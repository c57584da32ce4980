# Writes the SHA-256 sums of some files in the format of sha256sum ("<hex>  <name>", a line
# each), so that `sha256sum -c <list>`, run in <folder>, checks them.
#   cmake -D folder=<folder> -D names=<name>|<name>|... -D output=<list> -P write_sha256_list.cmake
# The names are relative to <folder> and are written as given.
string(REPLACE "|" ";" names "${names}")
set(text "")
foreach(name IN LISTS names)
    file(SHA256 "${folder}/${name}" sum)
    string(APPEND text "${sum}  ${name}\n")
endforeach()
file(WRITE "${output}.part" "${text}")
file(RENAME "${output}.part" "${output}")
