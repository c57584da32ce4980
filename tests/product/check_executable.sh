#!/usr/bin/env bash
# Checks the built nelvar-setup.exe with independent tools: its kind, its imports, its
# resources, its sums and the payload it carries. (That another build gives the same bytes is
# checked by tests/release/check_release_builds.sh.)
#   check_executable.sh <nelvar-setup.exe> <source folder> <payload folder>
# The payload folder holds the seven files the program carries.
set -uo pipefail
exe="$1"
source_dir="$2"
payload_dir="$3"
build_dir="$(dirname "$exe")"
source "$source_dir/tests/checks.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The image's own headers, read field by field (no tool's wording).
headers="$(python3 "$source_dir/tests/product/pe_header.py" "$exe")"
header() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$headers"; }
section() { awk -v name="$1" '$1 == "section" && $2 == name { print $3 " " $4 " " $5 }' <<<"$headers"; }
check "machine is i386, 0x014c ($(header machine))" test "$(header machine)" = 0x014c
check "optional header is PE32, 0x010b ($(header magic))" test "$(header magic)" = 0x010b
check "subsystem is the Windows GUI, 2 ($(header subsystem))" test "$(header subsystem)" = 2
check "the PE checksum is the file's ($(header checksum), computed $(header computed_checksum))" \
  test "$(header checksum)" = "$(header computed_checksum)"

# The image's own protections, by the PE format's flag values.
dll_flags=$(( $(header dll_characteristics) ))
has_flag() { test $(( dll_flags & $1 )) = $(( $1 )); }
check "ASLR: DYNAMIC_BASE 0x0040 is set ($(header dll_characteristics))" has_flag 0x0040
check "relocations are kept: RELOCS_STRIPPED 0x0001 is clear ($(header characteristics))" \
  test $(( $(header characteristics) & 0x0001 )) = 0
relocations="$(awk '$1 == "directory" && $2 == 5 { print $4 }' <<<"$headers")"
check "the base relocation directory (5) is not empty (${relocations:-none} bytes)" test "${relocations:-0}" -gt 0
check "DEP: NX_COMPAT 0x0100 is set ($(header dll_characteristics))" has_flag 0x0100
check "TERMINAL_SERVER_AWARE 0x8000 is set ($(header dll_characteristics))" has_flag 0x8000
# An x86 image either has no structured exception handler at all (NO_SEH) or lists the ones it
# has in its load configuration (SafeSEH), so that a handler address forged on the stack is
# refused. NO_SEH holds only if no code of the image registers a handler in the thread's
# exception list, which lies at %fs:0.
se_table="$(header load_config_se_handler_table)"
load_config_size="$(header load_config_size)"
no_seh_or_safe_seh() {
  has_flag 0x0400 || test "${load_config_size:-0}" -ge 72 -a "$(( ${se_table:-0} ))" != 0
}
check "NO_SEH 0x0400 is set or the load configuration has a SafeSEH table ($(header dll_characteristics), SafeSEH table ${se_table:-none})" \
  no_seh_or_safe_seh
if has_flag 0x0400; then
  fs0="$(i686-w64-mingw32-objdump -d "$exe" | grep -E '%fs:(0x0([^0-9a-fx]|$)|\()')"
  check "with NO_SEH, no instruction reads or writes the exception list at %fs:0 ${fs0:+($fs0)}" test -z "$fs0"
fi
# The program's own entry point chooses the stack guard before anything that checks it; the
# loader would call an image's TLS callbacks before the entry point, so the image has no TLS
# directory (mingw-w64's start-up code, which the program does not link, brings one).
tls_directory="$(awk '$1 == "directory" && $2 == 9 { print $3 " " $4 }' <<<"$headers")"
check "no TLS directory (9), whose callbacks would run before the entry point (${tls_directory:-none})" \
  test "${tls_directory:-0x00000000 0}" = "0x00000000 0"
# No section both writable (IMAGE_SCN_MEM_WRITE 0x80000000) and executable (0x20000000); only
# the data that the program changes (.data, .bss) is writable; resources, imports, the start-up
# lists and the TLS template are not.
sections="$(awk '$1 == "section" { print $2, $5 }' <<<"$headers")"
writable_executable="$(while read -r name flags; do
  (( (flags & 0xA0000000) == 0xA0000000 )) && echo -n "$name "; done <<<"$sections")"
check "no section is both writable and executable (${writable_executable:-none})" test -z "$writable_executable"
writable="$(while read -r name flags; do (( flags & 0x80000000 )) && echo -n "$name "; done <<<"$sections")"
check "only .data and .bss are writable (${writable:-none})" test "$writable" = ".data .bss "
# The program's sources, in every folder of src/ however deep, and the object that the build made
# of each (src/main.cpp's is the executable's own, every other one nelvar_core's). The checks of
# objects below read each source's object: a source without one would pass them unread, so it
# fails here.
sources="$(cd "$source_dir" && find src -name '*.cpp' | sort)"
object_of() {
  local target
  for target in nelvar_core nelvar-setup; do
    if [ -f "$build_dir/CMakeFiles/$target.dir/$1.obj" ]; then
      echo "$build_dir/CMakeFiles/$target.dir/$1.obj"
      return 0
    fi
  done
  return 1
}
without_object="$(while read -r file; do object_of "$file" >/dev/null || echo -n "$file "; done <<<"$sources")"
check "every source in src/ has its object in the build ($(grep -c . <<<"$sources") sources${without_object:+; none for: $without_object})" \
  test -n "$sources" -a -z "$without_object"
# Stack protector: every source of the program (src/) is compiled with it (a stripped image
# keeps no trace of the guard's name); stack_guard_tests show its run time at work.
compiles="$(ninja -C "$build_dir" -t commands nelvar-setup.exe 2>/dev/null)"
unprotected="$(while read -r file; do
  grep -F -- " -c $source_dir/$file" <<<"$compiles" | grep -q -- ' -fstack-protector-strong ' || echo -n "$file "
  done <<<"$sources")"
check "every source in src/ is compiled with -fstack-protector-strong ($(grep -c . <<<"$sources") sources${unprotected:+; not: $unprotected})" \
  test -n "$sources" -a -z "$unprotected"
# The stack is not probed (-mno-stack-arg-probe): every source must then be compiled with the limit
# that keeps each function's frame well under the page that Windows' guard page covers.
unlimited="$(while read -r file; do
  command="$(grep -F -- " -c $source_dir/$file" <<<"$compiles")"
  grep -q -- ' -mno-stack-arg-probe ' <<<"$command" && ! grep -qE -- ' -Werror=frame-larger-than=(3[0-9]{3}|[12]?[0-9]{1,3}) ' <<<"$command" &&
    echo -n "$file "
  done <<<"$sources")"
check "every source compiled without stack probes limits its frames to under 4,000 bytes ($(grep -c . <<<"$sources") sources${unlimited:+; not: $unlimited})" \
  test -n "$sources" -a -z "$unlimited"

# Wine maps a section straight from the file only when its file offset is a multiple of the page
# size; otherwise it reads the section into private memory. The payload lies in .rdata, so
# .rdata starts on a page boundary in the file, while the other sections keep the 512-byte file
# alignment that keeps the program small.
rdata_offset="$(section .rdata | cut -d' ' -f1)"
check ".rdata starts on a page boundary in the file (${rdata_offset:-no .rdata})" \
  test -n "$rdata_offset" -a "$(( ${rdata_offset:-1} % 4096 ))" = 0
check "file alignment is 512 bytes ($(header file_alignment))" test "$(header file_alignment)" = 512
carried=$( { cut -c67- "$build_dir/payload.sha256" | sed "s|^|$payload_dir/|" |
            xargs -d '\n' cat; cat "$source_dir"/resources/agreement-{zh,en}.txt; } | wc -c)
stub=$(( $(stat -c %s "$exe") - carried ))
check "the program less what it carries is at most 64 KiB ($stub bytes)" test "$stub" -le 65536

# The import table names only libraries that the system always maps from its own folder, with
# their dependencies; every other library (advapi32, shell32) is bound at run time from the
# system directory, so that the loader never looks for one beside the program.
imports="$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort)"
unexpected="$(grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|ole32.dll|msvcrt.dll' <<<"$imports")"
check "imports only kernel32, user32, gdi32, ole32 and msvcrt ($(echo $imports))" test -z "$unexpected"
check "the C and C++ runtimes are linked in" bash -c "! grep -qiE 'libstdc|libgcc|libwinpthread' <<<'$imports'"
# One thread runs everything. The one other thread the program starts carries the finish
# button's request to the desktop shell, so that a shell that does not answer cannot hold the
# program; no other source of the program may start one (nor bind a function that does: a name
# to be bound at run time is a plain string in the file).
starters="$(for source in $sources; do
    object="$(object_of "$source")" && i686-w64-mingw32-nm -u "$object" | grep -qE 'CreateThread|_beginthread' &&
      echo "$source"
  done | tr '\n' ' ')"
check "only src/install/desktop_shell/desktop_shell_request.cpp starts a thread (${starters:-none})" \
  test "$starters" = "src/install/desktop_shell/desktop_shell_request.cpp "
check "no function that starts a thread is named to be bound at run time" \
  bash -c "! grep -qaE 'CreateRemoteThread|_beginthread' '$exe'"

# No privilege is ever enabled, to reach another account's token or anything else: no object of
# the program's own code (the payload is not one of them) imports or names, to be bound at run
# time, a function that enables or looks up one, nor names a privilege (SE_DEBUG_NAME and the
# like are UTF-16 texts).
privileged="$(for source in $sources; do
    object="$(object_of "$source")" &&
      grep -qaE 'AdjustTokenPrivileges|LookupPrivilegeValue|Se[A-Z][A-Za-z]+Privilege|S.e.[A-Z].([a-z].)+P.r.i.v.i.l.e.g.e' \
        "$object" && echo "$source"
  done | tr '\n' ' ')"
check "no object of src/ enables, looks up or names a privilege (${privileged:-none})" test -z "$privileged"

# Code outside src/shell and src/windows never touches a window handle of the program: it names a
# window or a control by its identifiers, through the window operations. The one window handle
# that other code names is the desktop shell's, which belongs to the shell's process.
outside_windows="$(cd "$source_dir" && find src \( -name '*.cpp' -o -name '*.h' \) ! -path 'src/shell/*' ! -path 'src/windows/*' | sort)"
handles="$(cd "$source_dir" && grep -lw HWND $outside_windows | tr '\n' ' ')"
check "outside src/shell and src/windows no source names a window handle but the desktop shell's ($(grep -c . <<<"$outside_windows") files read; HWND in: ${handles:-none})" \
  test -n "$outside_windows" -a "$handles" = "src/install/screen_user/screen_user.cpp src/install/screen_user/screen_user.h "

# The installation's parts (src/install/<part>/) include each other one way only: the procedure
# (the page's steps, its boxes and waits) uses the transaction, the lock, the desktop shell and
# the payload; the transaction uses neither the procedure nor the desktop shell's requests, nor
# any code of the windows. The arrows are read from the sources' includes.
folder_includes="$(python3 "$source_dir/tests/product/folder_includes.py" "$source_dir")"
install_arrows="$(grep -E '^install/[a-z_]+ -> install/[a-z_]+$' <<<"$folder_includes")"
missing="$(grep -F ' -> missing: ' <<<"$folder_includes" | tr '\n' ' ')"
check "the includes between folders are read ($(grep -cE '^[a-z_/]+ -> ' <<<"$folder_includes") arrows, $(grep -c . <<<"$install_arrows") between the installation's parts${missing:+; to no file: $missing})" \
  test -n "$install_arrows" -a -z "$missing"
transaction_up="$(grep -E '^install/transaction -> (install/procedure|install/desktop_shell|shell|windows|flow)$' <<<"$folder_includes" |
  tr '\n' ' ')"
check "the transaction includes neither the procedure and its boxes, the desktop shell's requests, nor the windows' code (${transaction_up:-none})" \
  test -z "$transaction_up"
circles="$(grep '^circle: ' <<<"$folder_includes" | tr '\n' ' ')"
check "the installation's parts include each other without a circle (${circles:-none})" test -z "$circles"

# The icon group DEFAULT_ICON: one 32 x 32 image at 32 bits per pixel.
wrestool -x -t 14 -n DEFAULT_ICON -o "$work/icon.ico" "$exe" 2>/dev/null
icons="$(icotool -l "$work/icon.ico" 2>/dev/null)"
check "icon group DEFAULT_ICON holds one 32x32 image at 32 bits ($icons)" \
  test "$(grep -c . <<<"$icons")" = 1 -a -n "$(grep -- '--width=32 --height=32 --bit-depth=32' <<<"$icons")"

# The version resource.
versions="$(exiftool -s -s -s -FileVersionNumber -ProductVersionNumber "$exe" | tr '\n' ' ')"
check "file and product versions are 1.0.0.0 ($versions)" test "$versions" = "1.0.0.0 1.0.0.0 "

# The manifest, byte for byte as written, with what it must and must not say.
wrestool -x -t 24 -n 1 -R "$exe" > "$work/manifest" 2>/dev/null
check "manifest is the one in resources/" cmp -s "$work/manifest" "$source_dir/resources/nelvar-setup.manifest"
check "manifest asks for administrator rights" \
  grep -q '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' "$work/manifest"
check "manifest declares assembly version 1.0.0.0" grep -q 'version="1.0.0.0"' "$work/manifest"
check "manifest has no common controls, DPI awareness or supported-OS list" \
  bash -c "! grep -qiE 'Common-Controls|dpiAware|dpiAwareness|supportedOS|compatibility' '$work/manifest'"

# The sums beside the program, in the format of sha256sum: the program, and the seven embedded
# files by their names in the payload folder, in storage order.
check "nelvar-setup.exe.sha256 holds the program's sum" \
  bash -c "cd '$build_dir' && sha256sum --quiet --strict -c nelvar-setup.exe.sha256 && test \"\$(cut -c67- nelvar-setup.exe.sha256)\" = nelvar-setup.exe"
check "payload.sha256 holds the sums of the payload folder's files" \
  bash -c "cd '$payload_dir' && sha256sum --quiet --strict -c '$build_dir/payload.sha256'"
listed="$(cut -c67- "$build_dir/payload.sha256" | tr '\n' ' ')"
check "payload.sha256 names the seven files in storage order ($listed)" \
  test "$listed" = "Corvex.exe en/nelvar.exe Lumbra.dll Fenwy.dll Pellot.png Pellot2.jpg zh/nelvar.exe "
check "the program carries each file that payload.sha256 names, byte for byte" \
  python3 - "$exe" "$payload_dir" "$build_dir/payload.sha256" <<'PY'
import sys
exe, folder, sums = sys.argv[1:]
program = open(exe, "rb").read()
names = [line[66:].rstrip("\n") for line in open(sums)]
absent = [name for name in names if program.find(open(folder + "/" + name, "rb").read()) < 0]
if absent:
    print("  not in the program:", ", ".join(absent))
sys.exit(1 if absent else 0)
PY

checks_done
