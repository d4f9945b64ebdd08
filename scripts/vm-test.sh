#!/usr/bin/env bash
# The program against the kernel's own serial drivers: Debian's kernel boots once under
# QEMU (software emulation, no KVM needed) with a busybox initramfs holding the built
# brioprog-cli and brioprog-sim and the checks of tests/vm/guest-init.sh. The module sits on
# the host side of QEMU's FTDI (usb-serial, driver ftdi_sio) and 16550 (isa-serial, driver
# 8250) as brioprog-sim on their sockets, and inside the guest on a USB gadget's ttyGS0 for
# cdc-acm. Each check prints as a test; the last line counts them as ctest does.
#
#   scripts/vm-test.sh [BUILD_DIR]     (default: build; needs brioprog-cli and brioprog-sim)
#
# Installs what it needs when run as root; otherwise names the missing packages and skips.
# The kernel package is downloaded once into $BRIO_VM_CACHE (default /var/cache/brioprog-vm
# for root, else ~/.cache/brioprog-vm), outside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
say() { echo "vm-test: $*"; }

packages=(qemu-system-x86 busybox-static kmod cpio xz-utils binutils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    say "SKIPPED: the virtual-machine test needs ${missing[*]}. Run as root:"
    say "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    exit 0
  fi
  say "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for program in "$build/src/app/brioprog-cli" "$build/sim/brioprog-sim" "$build/tests/vm/vm-count-writes" "$build/tests/vm/vm-port-numbers"; do
  [ -x "$program" ] || { say "FAILED: $program is not built"; exit 1; }
done

# ---- The kernel: vmlinux (the uncompressed image boots in a third of the time under
# emulation) and the modules the checks load, with the order modprobe would load them in.
if [ "$(id -u)" -eq 0 ]; then cache=${BRIO_VM_CACHE:-/var/cache/brioprog-vm}
else cache=${BRIO_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brioprog-vm}; fi
mkdir -p "$cache"
# g_serial asks for its function (usb_f_acm) by request_module, which the guest cannot do.
declare -A wanted=([ftdi]="xhci-pci ftdi_sio" [acm]="dummy_hcd usb_f_acm g_serial cdc-acm")
want=$(for set in $(printf '%s\n' "${!wanted[@]}" | sort); do echo "$set: ${wanted[$set]}"; done)
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}' || true)
if [ -z "$package" ] || [ ! -f "$cache/$package/vmlinux" ]; then
  # Offline, or apt knows no kernel: any kernel fetched before will do.
  cached=$(ls -d "$cache"/linux-image-*/vmlinux 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$cached" ] && { [ -z "$package" ] || ! apt-cache show "$package" >/dev/null 2>&1; }; then
    package=$(basename "$(dirname "$cached")")
  fi
fi
kernel=$cache/$package
if [ -z "$package" ]; then
  say "FAILED: apt knows no linux-image-amd64 and no kernel is cached in $cache"; exit 1
fi
if [ ! -f "$kernel/vmlinux" ] || [ "$(cat "$kernel/modules/wanted" 2>/dev/null)" != "$want" ]; then
  say "fetching $package into $cache"
  unpack=$(mktemp -d "$cache/unpack.XXXXXX")
  trap 'rm -rf "$unpack"' EXIT
  (cd "$unpack" && apt-get download -q "$package" >/dev/null 2>&1) ||
    { say "FAILED: apt-get download $package"; exit 1; }
  dpkg-deb -x "$unpack"/*.deb "$unpack/root"
  version=${package#linux-image-}
  depmod -b "$unpack/root" "$version"
  mkdir -p "$unpack/kernel/modules"
  for set in "${!wanted[@]}"; do
    for module in ${wanted[$set]}; do
      modprobe -d "$unpack/root" -S "$version" --show-depends "$module" | awk '$1 == "insmod" {print $2}'
    done | awk '!seen[$0]++' | while read -r path; do
      cp "$path" "$unpack/kernel/modules/"
      basename "$path"
    done >"$unpack/kernel/modules/$set.list"
  done
  echo "$want" >"$unpack/kernel/modules/wanted"
  # The compressed image is a boot stub with the kernel as an xz stream inside.
  image=$(ls "$unpack"/root/boot/vmlinuz-*)
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$image" | head -n 1 | cut -d: -f1 || true)
  { tail -c +$((offset + 1)) "$image" | xz -dc 2>/dev/null || true; } >"$unpack/kernel/vmlinux"
  [ "$(head -c 4 "$unpack/kernel/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] ||
    { say "FAILED: no vmlinux in $image"; exit 1; }
  rm -rf "$kernel"
  mv "$unpack/kernel" "$kernel"
  rm -rf "$unpack"
  trap - EXIT
fi

work=$(mktemp -d /tmp/brioprog-vm.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${BRIO_VM_KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# ---- The sounds, and what the program reads back after writing them to the module on a
# pseudo-terminal: the drivers must give the same.
# wav FILE BYTES SEED: 8-bit mono noise at 16 kHz, the same every run.
wav() {
  local n=$2
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  { printf 'RIFF'; le32 $((36 + n)); printf 'WAVEfmt '; le32 16; printf '\x01\x00\x01\x00'
    le32 16000; le32 16000; printf '\x01\x00\x08\x00data'; le32 "$n"
    LC_ALL=C awk -v n="$n" -v seed="$3" 'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", 1 + int(rand() * 255) }'
  } >"$1"
}
root=$work/root
mkdir -p "$root"/{bin,data/ref,modules,etc,proc,sys,dev,tmp}
# Together nearly all of the module's 64 KiB.
wav "$root/data/a1.wav" 26000 1
wav "$root/data/b1.wav" 22000 2
cli=$build/src/app/brioprog-cli
sim=$build/sim/brioprog-sim
count=$build/tests/vm/vm-count-writes
"$sim" --memory 65536 --folder "$work/run" --name ref --quiet >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/run/ref" ] && break; sleep 0.1; done
timeout 60 "$cli" write --port "$work/run/ref" --a1 "$root/data/a1.wav" --b1 "$root/data/b1.wav" \
  >/dev/null 2>"$work/ref.err" &&
  timeout 60 "$cli" read --port "$work/run/ref" --out "$root/data/ref" >/dev/null 2>>"$work/ref.err" &&
  timeout 60 "$count" "$cli" write --port "$work/run/ref" --a1 "$root/data/a1.wav" \
    >/dev/null 2>"$work/count.err" ||
  { say "FAILED: the reference write and read on a pseudo-terminal:"; cat "$work"/ref.err "$work"/count.err; exit 1; }
sed -n 's/^vm-count-writes: //p' "$work/count.err" >"$root/data/pty-writes"
kill "${pids[-1]}"

# ---- The initramfs: busybox, the two programs (stripped) with their libraries, the modules.
cp /bin/busybox "$root/bin/busybox"
for program in "$cli" "$sim" "$count" "$build/tests/vm/vm-port-numbers"; do
  strip -o "$root/bin/$(basename "$program")" "$program"
  ldd "$program" | awk '/=> \// {print $3} /^\t\/lib/ {print $1}'
done | sort -u | while read -r lib; do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
cp "$kernel"/modules/*.ko "$kernel"/modules/*.list "$root/modules/"
install -m 755 tests/vm/guest-init.sh "$root/init"
install -m 755 tests/vm/mdev-byid.sh "$root/bin/mdev-byid"
printf '%s\n' 'ttyUSB[0-9]* 0:0 660 */bin/mdev-byid' 'ttyACM[0-9]* 0:0 660 */bin/mdev-byid' >"$root/etc/mdev.conf"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd"

# ---- The machine. Its console is QEMU's stdout (a FIFO read below); the monitor takes
# device_del/device_add on a pipe. The FTDI has a serial number of its own, as a real one has in
# its EEPROM (QEMU's default names the USB port, which a replug may change). The module's sockets must have their far side connected
# before the guest starts (QEMU waits for it: wait=on), or no ttyUSB0 appears.
mkfifo "$work/console" "$work/mon.in" "$work/mon.out"
exec 3<>"$work/console"
limit=${BRIO_VM_TIMEOUT:-150}
# Software emulation by default: the checks' time limits are set for it, and it runs on
# machines whose /dev/kvm is missing or does not work (nested).
accel=${BRIO_VM_ACCEL:-tcg}
timeout -k 5 "$limit" qemu-system-x86_64 -accel "$accel" -nodefaults -no-reboot -display none \
  -m 512 -smp 1 -kernel "$kernel/vmlinux" -initrd "$work/initrd" \
  -append "console=ttyS0 loglevel=1 panic=-1 mitigations=off" \
  -serial stdio \
  -chardev socket,id=ftdi,path="$work/ftdi.sock",server=on,wait=on \
  -chardev socket,id=uart,path="$work/uart.sock",server=on,wait=on \
  -chardev pipe,id=mon,path="$work/mon" -mon chardev=mon,mode=readline \
  -device qemu-xhci,id=xhci -device usb-serial,chardev=ftdi,id=ftdi0,bus=xhci.0,serial=BRIOVM01 \
  -device isa-serial,chardev=uart,index=1 \
  </dev/null >"$work/console" 2>"$work/qemu.err" &
qemu=$!
pids+=("$qemu")
cat "$work/mon.out" >"$work/monitor.log" &
pids+=($!)
# The module on each socket, paced at the line rate, once QEMU listens there.
for line in ftdi uart; do
  for _ in $(seq 100); do [ -S "$work/$line.sock" ] && break; kill -0 "$qemu" 2>/dev/null || break; sleep 0.05; done
  "$sim" --device "$work/$line.sock" --memory 65536 --paced >"$work/sim-$line.log" 2>&1 &
  pids+=($!)
done

# QEMU lets go of the pulled device's chardev a moment after device_del: until then
# device_add refuses it ("is in use"), and is asked again.
plug() {
  local refused
  for _ in $(seq 40); do
    refused=$(grep -ac 'in use' "$work/monitor.log" || true)
    echo "device_add usb-serial,chardev=ftdi,id=ftdi0,bus=xhci.0,serial=BRIOVM01" >"$work/mon.in"
    sleep 0.25
    [ "$(grep -ac 'in use' "$work/monitor.log" || true)" = "$refused" ] && return
  done
  say "QEMU did not take the FTDI back"
}
declare -A result=()
plan=()
finished=0
started=$SECONDS
. tests/vm/console-lines.sh
while :; do
  if ! console_line 3; then
    kill -0 "$qemu" 2>/dev/null && continue
    break
  fi
  text=${line%$'\r'}
  echo "$((SECONDS - started)) $text" >>"$work/console.log"
  case $text in
    "@@plan "*) read -r -a plan <<<"${text#@@plan }" ;;
    "@@vm unplug") echo "device_del ftdi0" >"$work/mon.in" ;;
    "@@vm plug") plug ;;
    "@@check "*)
      read -r name verdict why <<<"${text#@@check }"
      result[$name]=$verdict
      if [ "$verdict" = ok ]; then say "$name ... Passed"; else say "$name ... Failed: $why"; fi ;;
    "@@done") finished=1 ;;
  esac
done
wait "$qemu" || true
seconds=$((SECONDS - started))

failed=0
total=0
declare -A counted=()
for name in "${plan[@]}" "${!result[@]}"; do
  [ -n "${counted[$name]:-}" ] && continue
  counted[$name]=1
  total=$((total + 1))
  case ${result[$name]:-} in
    ok) ;;
    "") say "$name ... Failed: never reported"; failed=$((failed + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
if [ "$finished" != 1 ] || [ "$total" = 0 ]; then
  say "the machine did not finish its checks (${seconds} s; limit $limit s). Its console:"
  tail -n 30 "$work/console.log" 2>/dev/null || true
  tail -n 5 "$work/qemu.err" 2>/dev/null || true
  failed=$((failed + 1)); total=$((total + 1))
fi
if [ "$failed" -gt 0 ]; then
  say "the module's side on the host:"; tail -n 5 "$work"/sim-*.log 2>/dev/null || true
fi
say "virtual machine: ${seconds} s"
echo "$(((total - failed) * 100 / total))% tests passed, $failed tests failed out of $total"
[ "$failed" = 0 ]
