# Sourced by the release tests: a small, sound payload folder.
#   nelvar_make_payload_folder <folder>
# writes the seven files of a payload, each with its own bytes, in the layout a ready-made
# payload folder has: Corvex.exe, Lumbra.dll, Fenwy.dll, Pellot.png, Pellot2.jpg at the top,
# the English and the Simplified Chinese build of nelvar.exe in en/ and zh/.
nelvar_make_payload_folder() {
  local folder="$1" name
  mkdir -p "$folder/en" "$folder/zh"
  for name in Corvex.exe Lumbra.dll Fenwy.dll Pellot.png Pellot2.jpg en/nelvar.exe zh/nelvar.exe; do
    printf 'test payload file %s\n' "$name" > "$folder/$name"
  done
}
