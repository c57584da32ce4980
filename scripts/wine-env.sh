# Sourced by the run, test and benchmark scripts: one Wine prefix, one X display and one
# persistent wineserver for the whole run.
#
#   NELVAR_BUILD_DIR   build folder (default: build/ in the source tree)
#   WINEPREFIX         Wine prefix (default: <build>/wine-prefix)
#   NELVAR_HEADLESS=1  use a virtual display even when DISPLAY is set

NELVAR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NELVAR_BUILD_DIR="${NELVAR_BUILD_DIR:-$NELVAR_ROOT/build}"
export WINEPREFIX="${WINEPREFIX:-$NELVAR_BUILD_DIR/wine-prefix}"
# Wine links the prefix's desktop and documents folders to the home folder: a scratch home keeps
# the shortcuts and files of test installations out of the user's own.
export HOME="$NELVAR_BUILD_DIR/wine-home"
mkdir -p "$HOME"
export WINEDEBUG="${WINEDEBUG:--all}"
# The 64-bit loader runs 64-bit programs itself and hands 32-bit ones to the 32-bit loader;
# Debian's "wine" script would always start the 32-bit loader first.
if [ -x /usr/lib/wine/wine64 ]; then
  NELVAR_WINE=/usr/lib/wine/wine64
  export WINELOADER=/usr/lib/wine/wine64
else
  NELVAR_WINE=wine
fi
# No desktop menu entries, no Mono or Gecko download prompts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="

# The Windows path of a Linux path (Wine's drive Z: is the Linux root).
nelvar_windows_path() {
  local path; path="$(realpath -m "$1")"
  printf 'Z:%s' "${path//\//\\}"
}

# Builds a minimal 32-bit Linux program that exits with code 0, for asking whether this
# kernel runs 32-bit code at all.
nelvar_i386_probe() {
  local probe="$1"
  python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0x31, 0xdb, 0xb8, 0x01, 0x00, 0x00, 0x00, 0xcd, 0x80])  # exit(0)
base, ehsize, phsize = 0x08048000, 52, 32
entry = base + ehsize + phsize
header = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 3, 1, entry, ehsize, 0, 0, ehsize, phsize, 1, 0, 0, 0)
size = ehsize + phsize + len(code)
program = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
open(sys.argv[1], "wb").write(header + program + code)
PY
  chmod +x "$probe"
}

# 32-bit Windows programs need 32-bit Linux processes. Where the kernel cannot run them (no
# IA-32 emulation), they run under qemu-i386 through binfmt_misc; that works but is slow.
nelvar_enable_i386() {
  local binfmt=/proc/sys/fs/binfmt_misc
  # An emulator registered earlier would also run the probe below: look for it first.
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  if [ -e "$binfmt/qemu-i386" ] && grep -qx enabled "$binfmt/qemu-i386"; then
    NELVAR_I386=emulated; return 0
  fi
  local probe; probe="$(mktemp)"
  nelvar_i386_probe "$probe"
  if "$probe" 2>/dev/null; then
    rm -f "$probe"; NELVAR_I386=native; return 0
  fi
  rm -f "$probe"
  if [ -e "$binfmt/qemu-i386" ]; then
    echo 1 > "$binfmt/qemu-i386"
  else
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > "$binfmt/register"
  fi
  NELVAR_I386=emulated
  echo "This kernel does not run 32-bit code; 32-bit programs run under qemu-i386." >&2
}
# qemu-i386 reserves the whole 4 GiB guest space by default, and Wine's reservation of the
# upper half then costs about a minute of CPU at every process start. A guest space that ends
# just above 2 GiB (the limit of a program that is not large-address aware) leaves room for
# Wine's shared pages at 0x7ffe0000 and starts a process in a few seconds.
export QEMU_RESERVED_VA="${QEMU_RESERVED_VA:-0x81000000}"

# A virtual X display unless there is a real one.
nelvar_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ "${NELVAR_HEADLESS:-0}" != 1 ]; then return 0; fi
  # Xvfb takes the first display number that it can hold whole (lock file and every socket,
  # the abstract one included, which a server in another root shares with this one) and says
  # which: a number chosen here could be taken by another test run before this server holds it,
  # and the tests would then drive the other run's display.
  local number_file; number_file="$(mktemp)"
  # It ends with the shell that started it, even when that shell is killed (a test's time-out):
  # the Wine programs on it then end too, as they lose their display. (setpriv: util-linux.)
  local with_parent=()
  if command -v setpriv >/dev/null; then with_parent=(setpriv --pdeathsig KILL); fi
  "${with_parent[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  NELVAR_XVFB_PID=$!
  local i number=""
  for i in $(seq 100); do
    number="$(head -n 1 "$number_file")"
    if [[ "$number" =~ ^[0-9]+$ ]] && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
      rm -f "$number_file"
      export DISPLAY=":$number"
      return 0
    fi
    kill -0 "$NELVAR_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  echo "Xvfb did not start (display number: ${number:-none})" >&2
  return 1
}

# Creates the prefix once: Windows 10, Wine's own window frames (there is no window manager
# on the virtual display), Marlett for their caption buttons, and one Chinese font standing in
# for the fonts the windows name.
#
# Debian's Wine 8 looks for its own fonts (marlett.ttf, tahoma.ttf, ...) in
# "\??\Z:\usr\share\wine\../fonts", a path it cannot open, so it loads none of them; the caption
# buttons are then drawn with another font and read "0 1 r", Marlett's codes for minimize,
# maximize and close. The prefix gets its own copy of marlett.ttf in C:\windows\Fonts, where
# Wine does look.
#
# WenQuanYi Micro Hei stands in for the Chinese fonts, the dialog font and Arial (which GDI takes
# for a font without a name; a Chinese system would otherwise take whatever Chinese font comes
# first): it is drawn antialiased at every size, and small texts (buttons, the language list)
# keep all their strokes. WenQuanYi Zen Hei, used before, asks in its gasp table for
# black-and-white drawing from 9 to 16 pixels, where strokes drop out ("简体中文" read "简体□文",
# "打开程序" read "打丨 程序").
nelvar_wine_fonts=/usr/share/wine/fonts
nelvar_chinese_font="WenQuanYi Micro Hei"

nelvar_prepare_prefix() {
  if nelvar_prefix_ready; then return 0; fi
  # The build's own prefix from an older version of this script is made again.
  if [ "$WINEPREFIX" = "$NELVAR_BUILD_DIR/wine-prefix" ] && [ -f "$WINEPREFIX/system.reg" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  mkdir -p "$WINEPREFIX"
  echo "Creating the Wine prefix $WINEPREFIX ..." >&2
  "$NELVAR_WINE" wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  if [ ! -f "$nelvar_wine_fonts/marlett.ttf" ]; then
    echo "Wine's marlett.ttf is not in $nelvar_wine_fonts (Debian package fonts-wine)" >&2
    return 1
  fi
  cp "$nelvar_wine_fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
  local reg="$WINEPREFIX/nelvar-settings.reg"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win10"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="Y"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    local font
    for font in SimSun NSimSun "Microsoft YaHei" SimHei Tahoma "MS Shell Dlg" Arial \
                "宋体" "黑体" "隶书" "华文隶书" "华文新魏" "微软雅黑"; do
      printf '"%s"="%s"\r\n' "$font" "$nelvar_chinese_font"
    done
    printf '\r\n'
    # No debugger: a program that crashes ends with its exception code instead of waiting for
    # Wine's automatic debugger (winedbg --auto), which would hold it until the test's time-out.
    # With an empty debugger command (a missing one means winedbg) and "Auto" set, Wine starts
    # nothing and the crash ends the process at once; 32-bit programs read the key's 32-bit view.
    local view
    for view in "" "Wow6432Node\\"; do
      printf '[HKEY_LOCAL_MACHINE\\Software\\%sMicrosoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n' "$view"
      printf '"Auto"="1"\r\n"Debugger"=""\r\n\r\n'
    done
  } | iconv -f UTF-8 -t UTF-16LE > "$reg.body"
  { printf '\xff\xfe'; cat "$reg.body"; } > "$reg"
  rm -f "$reg.body"
  "$NELVAR_WINE" regedit /S "$reg" >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/$nelvar_prefix_ready_marker"
}

# Whether $WINEPREFIX is prepared as nelvar_prepare_prefix prepares it (the marker's number goes
# up whenever the preparation changes).
nelvar_prefix_ready_marker=.nelvar-ready-4
nelvar_prefix_ready() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/$nelvar_prefix_ready_marker" ]
}

# Starts the prefix's wineserver and Wine's services. The server stays for the given number of
# seconds after its last program (without one: until it is ended); what the services write goes
# to the given file (without one: nowhere).
nelvar_start_wineserver() {
  local persistence="${1-}" log="${2:-/dev/null}"
  # A wineserver already running for this prefix serves as well (-p then fails).
  wineserver "-p$persistence" 2>/dev/null || true
  # Wine's services start with the first program and live as long as the wineserver. Started
  # here, with their output going to the log, they do not hold a test's output open (ctest would
  # wait for it to close until the test's time-out). The first program puts the desktop folder
  # back in the profile, where a test that was stopped half-way may have left it elsewhere.
  "$NELVAR_WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Desktop /t REG_EXPAND_SZ /d '%USERPROFILE%\Desktop' /f >>"$log" 2>&1 </dev/null || true
}

# The files of a prepared prefix that nothing writes: the system's program images, tables and
# fonts under C:\windows. Wine maps them; only a prefix update (wineboot) would write them, in
# place, and a copy never updates (see nelvar_copy_prefix). The registry, the .ini files, the
# users' folders and everything else are written in place, and only ever copied.
nelvar_prefix_images='.*\.(acm|ax|com|cpl|dll|drv|ds|exe|icm|mod|msstyles|nls|ocx|sys|tlb|ttf|vxd)'

# Copies the prepared prefix $WINEPREFIX to a new prefix whose user folders (desktop, documents,
# ...) lead to a home folder of its own instead of the run's. The system's images are shared with
# the prepared prefix, which costs nothing (the prefix takes 1.3 GB, nearly all of it images):
# their blocks where the file system can share them (a reflink: Btrfs, XFS), elsewhere the files
# themselves (hard links). The copy never runs a prefix update, which would write them in place.
#
#   nelvar_copy_prefix <new prefix> <its home folder>
nelvar_copy_prefix() {
  local template="$WINEPREFIX" copy="$1" home="$2"
  rm -rf "$copy" "$home"
  mkdir -p "$copy" "$home" || return 1
  local share=-l
  if cp --reflink=always "$template/system.reg" "$copy/.reflink" 2>/dev/null; then share=--reflink=always; fi
  rm -f "$copy/.reflink"
  # Temporary files are left out (the tests that share the prepared prefix make and remove theirs
  # while it is copied), and so is an installation made there (run.sh and the gallery install in
  # the prepared prefix): C:\Program Files\nelvar, its journal and whatever a run left beside them.
  # What is left out is pruned, not only left unprinted: find must not go into a temporary folder
  # whose contents another test removes meanwhile.
  (cd "$template" &&
    find . -mindepth 1 -regextype posix-extended \
      \( -ipath './drive_c/*/temp/*' -o -path './drive_c/Program Files/nelvar*' \) -prune -o \
      ! \( -type f -path './drive_c/windows/*' -iregex "$nelvar_prefix_images" \) -print0 |
      tar --null --no-recursion -T - -cf -) | tar -C "$copy" -xf - || return 1
  (cd "$template" &&
    find ./drive_c/windows -regextype posix-extended -type f -iregex "$nelvar_prefix_images" -print0 |
      xargs -0 -r cp "$share" --parents -t "$copy") || return 1
  echo disable > "$copy/.update-timestamp"
  # Wine made each user folder that a Linux desktop has a link to the run's home folder.
  local link
  while IFS= read -r -d '' link; do
    ln -sfn "$home" "$link" || return 1
  done < <(find "$copy/drive_c/users" -type l -print0)
}

# Ends the prefix's Wine programs and server, and the display that this shell started, and waits
# until they are gone, so that nothing writes to the prefix any more.
nelvar_stop_all() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "${NELVAR_XVFB_PID:-}" ]; then
    kill "$NELVAR_XVFB_PID" 2>/dev/null || true
    wait "$NELVAR_XVFB_PID" 2>/dev/null || true
  fi
}
