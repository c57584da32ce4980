#!/usr/bin/env bash
# Runs CI as on a fresh machine: a minimal Debian root made with debootstrap, the current commit
# cloned into it with ../shared beside it, and `bash .ci/run` run there as root with CI=true, no
# display and no standard input. Prints the result and the time taken.
#
#   sudo bash scripts/fresh-root.sh bookworm|trixie
#
# For developers, not part of CI: it downloads a whole toolchain. Needs root and debootstrap
# (installed when missing). The minimal root is cached as a tarball between runs
# (NELVAR_ROOT_CACHE, default /var/cache/nelvar-fresh-root); the root itself is made anew from
# it for every run under NELVAR_FRESH_ROOT_DIR (default /var/tmp/nelvar-fresh-root) and removed
# afterwards unless NELVAR_KEEP_ROOT=1. Only committed work is tested.
set -euo pipefail
suite="${1:-}"
case "$suite" in
  bookworm|trixie) ;;
  *) echo "usage: $0 bookworm|trixie" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "$0 must run as root (debootstrap, chroot, mounts)" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
shared="$(cd "$root/../shared" 2>/dev/null && pwd)" ||
  { echo "no shared folder beside the project ($root/../shared)" >&2; exit 2; }
cache="${NELVAR_ROOT_CACHE:-/var/cache/nelvar-fresh-root}"
tarball="$cache/$suite-minbase.tar"
base="${NELVAR_FRESH_ROOT_DIR:-/var/tmp/nelvar-fresh-root}"
chroot_dir="$base/$suite"
commit="$(git -C "$root" rev-parse HEAD)"
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  echo "note: uncommitted changes are not tested; testing commit $commit" >&2

started=$SECONDS
log() { echo "[fresh-root $suite, $((SECONDS - started)) s] $*" >&2; }

# Ends every process whose root is the chroot, then takes the mounts down, innermost first.
cleanup() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$chroot_dir" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  sleep 0.5
  local mount
  for mount in $(awk -v d="$chroot_dir" 'index($2, d "/") == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$mount" 2>/dev/null || true
  done
  if [ "${NELVAR_KEEP_ROOT:-0}" != 1 ] && ! grep -q " $chroot_dir/" /proc/mounts; then
    rm -rf "$chroot_dir"
  fi
}

# --- The minimal root, from the cache or made once --------------------------------------------
if [ ! -s "$tarball" ]; then
  command -v debootstrap >/dev/null || {
    log "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null ||
      { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null; }
  }
  mkdir -p "$cache"
  making="$cache/$suite-making"
  rm -rf "$making"
  log "debootstrap --variant=minbase $suite (once; cached as $tarball)"
  debootstrap --variant=minbase "$suite" "$making" >"$cache/$suite-debootstrap.log" 2>&1 ||
    { tail -20 "$cache/$suite-debootstrap.log" >&2; exit 1; }
  tar -C "$making" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$making"
fi

# --- A new root with the project and shared/ ---------------------------------------------------
if grep -q " $chroot_dir/" /proc/mounts; then
  echo "$chroot_dir is still in use (mounts); end the run that uses it first" >&2
  exit 1
fi
rm -rf "$chroot_dir"
mkdir -p "$chroot_dir"
trap cleanup EXIT
tar -C "$chroot_dir" -xf "$tarball"
cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$chroot_dir/work"
git clone -q --no-local "$root" "$chroot_dir/work/main"
git -C "$chroot_dir/work/main" checkout -q --detach "$commit"
cp -a "$shared" "$chroot_dir/work/shared"
chmod -R a-w "$chroot_dir/work/shared"   # CI's copy of shared/ has no write bits

mount -t proc proc "$chroot_dir/proc"
mount --rbind /dev "$chroot_dir/dev"
mount --make-rslave "$chroot_dir/dev"

# --- CI, exactly as it runs: root, CI=true, no display, no standard input ----------------------
log "bash .ci/run on commit ${commit:0:12}"
ci_log="$base/$suite-ci.log"
status=0
ci_started=$SECONDS
chroot "$chroot_dir" /usr/bin/env -i CI=true HOME=/root LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /work/main && bash .ci/run' </dev/null >"$ci_log" 2>&1 || status=$?
tail -40 "$ci_log"
ci_time=$((SECONDS - ci_started))
total=$((SECONDS - started))
if [ "$status" = 0 ]; then
  echo "fresh-root $suite: .ci/run passed in $ci_time s ($total s in all; commit ${commit:0:12}; log $ci_log)"
else
  echo "fresh-root $suite: .ci/run FAILED with exit code $status after $ci_time s ($total s in all; commit ${commit:0:12}; log $ci_log)"
fi
exit "$status"
