# Sourced first by every script that starts Wine: runs the script again, with the same arguments,
# without address-space randomisation, unless it runs so already. The setting passes to every
# process that the script starts, and to theirs (wineserver's services, the desktop shell, the
# program under test and its tests).
#
# Wine puts Windows' shared user data at the fixed address 0x7ffe0000 as it starts a process, and
# a process whose address is taken ends at once: "wine: failed to map the shared user data:
# c0000018" (STATUS_CONFLICTING_ADDRESSES). Wine's preloader would reserve the address before Linux
# lays out the process; Debian's Wine has none. Linux places the heap of a 64-bit program anywhere
# within 1 GiB above the program's end (of 2,000 starts of Wine's 64-bit loader, which ends at
# 0x7d005000, the heap began from 0x7d00f000 to 0xbcfab000), and Wine's loader grows it by up to
# 256 KiB before it reserves 0x7ffe0000: about one start of a 64-bit Wine process in 3,000 (the
# prefix's services, its desktop shell, reg.exe) fails so, and a test run starts hundreds. Without
# randomisation the heap always begins right after the loader, 48 MiB below that address. Linux
# places a 32-bit program's heap within 32 MiB, which never reaches it either way.
if [ -r /proc/self/personality ]; then
  read -r nelvar_personality < /proc/self/personality
  if (( (0x$nelvar_personality & 0x0040000) == 0 )); then  # ADDR_NO_RANDOMIZE
    exec setarch "$(uname -m)" --addr-no-randomize "$BASH" "$0" "$@"
  fi
  unset nelvar_personality
fi
