#!/usr/bin/env bash
# Proves the README's set-up on a new machine: makes a minimal Debian 12 system (Essential and
# Priority required packages, apt: what mmdebstrap's minbase variant installs), clones this
# repository into it, and runs the README's two set-up commands there as they are written, in a
# chroot with /proc, /sys and /dev bound. Whatever they need beyond that system,
# scripts/install-deps.sh must install. The host's apt archive cache and ccache store are bound
# into the system, so that a second run downloads and compiles little; both are unbound before the
# system is removed, also when a step fails. Needs root; fails, never skips, when the system cannot
# be made (no mmdebstrap, no network).
# Usage: scripts/fresh-system-test.sh   (MORLAN_DEBIAN_MIRROR: another mirror of Debian's archive)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-system-test.sh: needs root (mmdebstrap, chroot and bind mounts)" >&2
  exit 1
fi
scripts/install-deps.sh --fresh-system
mirror="${MORLAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
archives=/var/cache/apt/archives
store="$(ccache -k cache_dir)"
mkdir -p "$archives/partial" "$store"
system="$(mktemp -d /var/tmp/morlan-fresh-system.XXXXXX)"

mounts_below() { findmnt -rn -o TARGET | awk -v s="$system" 'index($0, s) == 1' | sort -r; }
remove_system() {
  local target
  while read -r target; do umount -l "$target" || true; done < <(mounts_below)
  if [[ -n "$(mounts_below)" ]]; then
    echo "fresh-system-test.sh: $system still has mounts; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$system"
}
trap remove_system EXIT

start=$SECONDS
# The archive cache is bound for the download only, and unbound before mmdebstrap's clean-up.
# dpkg skips its syncs in this system, which lives for one run: it installs hundreds of packages.
mmdebstrap --mode=root --variant=minbase --skip=essential/unlink --skip=cleanup/apt/cache \
  --setup-hook='mkdir -p "$1'"$archives"'"' \
  --setup-hook='mount --bind '"$archives"' "$1'"$archives"'"' \
  --customize-hook='umount "$1'"$archives"'"' \
  --customize-hook='echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/morlan-unsafe-io"' \
  bookworm "$system" "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb ${mirror%/debian}/debian-security bookworm-security main"
echo "== fresh system: $(chroot "$system" dpkg-query -W | wc -l) packages, made in $((SECONDS - start)) s"

mkdir -p "$system/root/.cache/ccache"
mount --bind "$archives" "$system$archives"
mount --bind "$store" "$system/root/.cache/ccache"
mount -t proc proc "$system/proc"
mount --rbind /sys "$system/sys"
mount --rbind /dev "$system/dev"
# What every installed Debian machine has and a bare system lacks: a name server, and localhost
# (the page tests' browser driver is reached through it).
cp /etc/resolv.conf "$system/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$system/etc/hosts"
git clone --quiet "$PWD" "$system/root/morlan"

in_system() {
  chroot "$system" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/morlan && $1"
}
before=$(chroot "$system" dpkg-query -W | wc -l)
start=$SECONDS
in_system scripts/run-example.sh
echo "== fresh system: scripts/run-example.sh passed in $((SECONDS - start)) s;" \
  "$(($(chroot "$system" dpkg-query -W | wc -l) - before)) packages installed"
start=$SECONDS
in_system scripts/test.sh
echo "== fresh system: scripts/test.sh passed in $((SECONDS - start)) s"
in_system scripts/check-deps.py
