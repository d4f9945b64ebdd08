#!/bin/busybox sh
# The checks inside the virtual machine of scripts/vm-test.sh: its /init (busybox sh). The
# program runs here on the kernel's own drivers: ftdi_sio (QEMU's usb-serial, whose far
# side is brioprog-sim on the host), the 8250 UART (ttyS1, also brioprog-sim on the host)
# and cdc-acm (a USB gadget on the dummy controller, brioprog-sim on ttyGS0 in here).
#
# It talks to the host on the console, one line each: "@@check NAME ok" or
# "@@check NAME FAIL why", "@@vm unplug" and "@@vm plug" (the host pulls and plugs the FTDI
# through QEMU's monitor), "@@plan N" first and "@@done" last. Every wait has a limit, and
# every program runs under timeout, so the machine always powers off.

/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp /dev/serial/by-id
mount -t tmpfs tmpfs /tmp
# mdev, listening for the kernel's events, makes the /dev/serial/by-id links udev would
# (the program finds a replugged adapter by them).
mdev -d

CLI=/bin/brioprog-cli
SIM=/bin/brioprog-sim
SET="--a1 /data/a1.wav --b1 /data/b1.wav"
FAILED=0

# Every check this runner reports; the host counts one that never reports as failed.
echo "@@plan ftdi.ports uart.ports ftdi.write-verify ftdi.latency-timer ftdi.read ftdi.unplug \
ftdi.replug ftdi.write-calls ftdi.replug-number uart.write-verify uart.read acm.write-verify acm.read acm.stall"

pass() { echo "@@check $1 ok"; }
fail() {
    echo "@@check $1 FAIL $2"
    FAILED=1
}
# Milliseconds since boot (the kernel counts them in hundredths).
ms() {
    read -r up _ </proc/uptime
    echo $((${up%.*}${up#*.} * 10))
}
# wait_for PATH SECONDS: 0 once PATH exists.
wait_for() {
    i=0
    while [ ! -e "$1" ]; do
        [ $i -ge $(($2 * 20)) ] && return 1
        usleep 50000
        i=$((i + 1))
    done
}
wait_gone() {
    i=0
    while [ -e "$1" ]; do
        [ $i -ge $(($2 * 100)) ] && return 1
        usleep 10000
        i=$((i + 1))
    done
}
load() {
    while read -r module; do
        name=$(echo "${module%.ko}" | tr - _)
        [ -d "/sys/module/$name" ] || insmod "/modules/$module" || echo "insmod $module failed"
    done <"/modules/$1.list"
}
# start NAME COMMAND...: runs COMMAND in the background; its status lands in /tmp/NAME.rc
# and the time it ended in /tmp/NAME.end, its output in /tmp/NAME.out and .err.
start() {
    name=$1
    shift
    rm -f "/tmp/$name.rc" "/tmp/$name.end"
    (
        timeout -s KILL 100 "$@" >"/tmp/$name.out" 2>"/tmp/$name.err"
        echo $? >"/tmp/$name.rc"
        ms >"/tmp/$name.end"
    ) &
}
# finish NAME SECONDS: waits for a started command; 1 when it did not end in time.
finish() {
    i=0
    while [ ! -s "/tmp/$1.end" ]; do
        [ $i -ge $(($2 * 50)) ] && return 1
        usleep 20000
        i=$((i + 1))
    done
}
# The timing checks hold the program to a fixed bound plus a margin for how slow this machine
# is right then: software emulation shares the host, and a host busy with other work slows
# everything in here alike. reference_ms: how long starting a trivial program the way the
# checks start theirs, waiting for its end and stamping it takes now, in ms (the slowest of
# three runs).
reference_ms() {
    worst=0
    for _ in 1 2 3; do
        t0=$(ms)
        start ref true
        finish ref 10 || { echo 10000; return; }
        t=$(($(cat /tmp/ref.end) - t0))
        [ $t -gt $worst ] && worst=$t
    done
    echo $worst
}
# allowed_ms BOUND REFERENCE: the bound plus four times the reference, at most one second
# more: a program that waits out a time-out of seconds still fails.
allowed_ms() {
    extra=$(($2 * 4))
    [ $extra -gt 1000 ] && extra=1000
    echo $(($1 + extra))
}
# The JSON object `ports --json` prints for one device, on one line.
port_entry() {
    tr -d '\n' <"$1" | sed 's/}/}\n/g' | grep "\"path\": \"$2\""
}
# write_read NAME PORT: the set written and verified, then read back as the reference.
write_read() {
    if timeout -s KILL 100 $CLI write --port "$2" $SET --verify >"/tmp/$1-w.out" 2>"/tmp/$1-w.err"; then
        pass "$1.write-verify"
    else
        fail "$1.write-verify" "exit $?: $(tail -n 2 "/tmp/$1-w.err" | tr '\n' ' ')"
    fi
    read_back "$1" "$2"
}
# read_back NAME PORT: everything read back, the files the same as the pseudo-terminal's.
read_back() {
    rm -rf "/tmp/$1-read"
    mkdir "/tmp/$1-read"
    if ! timeout -s KILL 100 $CLI read --port "$2" --out "/tmp/$1-read" >"/tmp/$1-r.out" 2>"/tmp/$1-r.err"; then
        fail "$1.read" "exit $?: $(tail -n 2 "/tmp/$1-r.err" | tr '\n' ' ')"
        return
    fi
    bad=""
    for f in /data/ref/*; do cmp -s "$f" "/tmp/$1-read/${f##*/}" || bad="$bad ${f##*/}"; done
    [ "$(ls "/tmp/$1-read" | wc -l)" = "$(ls /data/ref | wc -l)" ] || bad="$bad (other files)"
    if [ -z "$bad" ]; then pass "$1.read"; else fail "$1.read" "differs:$bad"; fi
}

# ---- ftdi_sio: QEMU's usb-serial on xhci.
load ftdi
wait_for /dev/ttyUSB0 20 || fail ftdi.found "no /dev/ttyUSB0"
wait_for /dev/ttyS1 2
sleep 1 # mdev's links
LATENCY=/sys/class/tty/ttyUSB0/device/latency_timer

timeout -s KILL 30 $CLI ports --json >/tmp/ports.json 2>/tmp/ports.err
usb=$(port_entry /tmp/ports.json /dev/ttyUSB0)
uart=$(port_entry /tmp/ports.json /dev/ttyS1)
byid=$(echo "$usb" | sed -n 's/.*"by_id": "\([^"]*\)".*/\1/p')
case "$usb" in
*'"port": "COM1"'*'"kind": "usb"'*'"usable": true'*'"product": "QEMU USB SERIAL"'*'"vendor_product": "0403:6001"'*'"serial": "BRIOVM01"'*)
    if [ -n "$byid" ] && [ "$(readlink -f "$byid")" = /dev/ttyUSB0 ]; then
        pass ftdi.ports
    else
        fail ftdi.ports "by-id path '$byid' does not lead to /dev/ttyUSB0"
    fi
    ;;
*) fail ftdi.ports "listed as: ${usb:-nothing} $(cat /tmp/ports.err)" ;;
esac
# ttyS0 is the console, ttyS2 has no UART behind it: neither is a port.
case "$uart" in
*'"kind": "other"'*'"usable": true'*)
    if grep -q '"/dev/ttyS[02]"' /tmp/ports.json; then
        fail uart.ports "the console or a UART-less ttyS is listed"
    else
        pass uart.ports
    fi
    ;;
*) fail uart.ports "listed as: ${uart:-nothing}" ;;
esac

# ---- 8250: QEMU's isa-serial as ttyS1, alongside the FTDI's write and read (both modules
# on the host take the bytes at the line rate, so the two mostly wait).
(write_read uart /dev/ttyS1) &
uart=$!

# The latency timer is watched while the write and its verify run.
before=$(cat $LATENCY)
start write $CLI write --port /dev/ttyUSB0 $SET --verify
held=""
while [ ! -s /tmp/write.end ]; do
    held="$held $(cat $LATENCY 2>/dev/null)"
    usleep 100000
done
finish write 100
after=$(cat $LATENCY)
if [ "$(cat /tmp/write.rc)" = 0 ]; then
    pass ftdi.write-verify
else
    fail ftdi.write-verify "exit $(cat /tmp/write.rc): $(tail -n 2 /tmp/write.err | tr '\n' ' ')"
fi
case " $held " in
*" 1 "*)
    if [ "$after" = "$before" ] && [ "$before" != 1 ]; then
        pass ftdi.latency-timer
    else
        fail ftdi.latency-timer "$before before, $after after the program"
    fi
    ;;
*) fail ftdi.latency-timer "never 1 while held:$held" ;;
esac

read_back ftdi /dev/ttyUSB0

wait $uart

# Pulled in the middle of a write: the program ends at once (within 1 s and the machine's
# margin), naming the slot and the bytes.
start unplug $CLI write --port /dev/ttyUSB0 $SET
sleep 2
ref=$(reference_ms)
allowed=$(allowed_ms 1000 "$ref")
echo "unplug: $ref ms to start and stamp a trivial program, $allowed ms allowed"
if [ -s /tmp/unplug.end ]; then
    fail ftdi.unplug "the write ended before the unplug: $(cat /tmp/unplug.err | tr '\n' ' ')"
else
    echo "@@vm unplug"
    if wait_gone /sys/class/tty/ttyUSB0 10; then
        gone=$(ms)
        if finish unplug 10; then
            took=$(($(cat /tmp/unplug.end) - gone))
            echo "unplug: the program ended $took ms after the unplug"
            rc=$(cat /tmp/unplug.rc)
            line=$(grep 'přerušeno! A1, zapsáno [0-9][0-9]* B' /tmp/unplug.err)
            if [ "$rc" = 1 ] && [ $took -le "$allowed" ] && [ -n "$line" ]; then
                pass ftdi.unplug
            else
                fail ftdi.unplug "exit $rc ${took} ms after the unplug (${allowed} ms allowed): $(cat /tmp/unplug.err | tr '\n' ' ')"
            fi
        else
            fail ftdi.unplug "still running 10 s after the unplug"
        fi
    else
        fail ftdi.unplug "the adapter did not go away"
    fi
fi
echo "@@vm plug"
# The next write after the replug, with its write calls counted: one per block and per
# command, as on the pseudo-terminal (the host counted the same write there), not one per
# byte or per packet the adapter takes.
if wait_for /dev/ttyUSB0 20; then
    sleep 1
    timeout -s KILL 100 vm-count-writes $CLI write --port /dev/ttyUSB0 --a1 /data/a1.wav \
        >/tmp/p.out 2>/tmp/p.err
    rc=$?
    if [ $rc = 0 ]; then
        pass ftdi.replug
    else
        fail ftdi.replug "exit $rc: $(tail -n 2 /tmp/p.err | tr '\n' ' ')"
    fi
    writes=$(sed -n 's/^vm-count-writes: //p' /tmp/p.err)
    pty=$(cat /data/pty-writes)
    if [ $rc = 0 ] && [ -n "$writes" ] && [ "$writes" -le $((pty + 16)) ]; then
        pass ftdi.write-calls
    else
        fail ftdi.write-calls "${writes:-no count} write calls, $pty on the pseudo-terminal"
    fi
    echo "write calls for /data/a1.wav: $writes on ftdi_sio, $pty on the pseudo-terminal"
else
    fail ftdi.replug "no /dev/ttyUSB0 after the replug"
fi

# Pulled while held open, back as ttyUSB1: a rescan in the same process gives it its old COM
# number. Last of the FTDI's checks: afterwards the adapter is ttyUSB1.
# Its requests to the host go through tee to the console as they come.
timeout -s KILL 60 vm-port-numbers | tee /tmp/numbers.out
result=$(tail -n 1 /tmp/numbers.out)
case "$result" in
ok*) pass ftdi.replug-number ;;
*) fail ftdi.replug-number "${result:-no answer}" ;;
esac

# ---- cdc-acm: the gadget serial function on the dummy controller, the module on ttyGS0.
load acm
if wait_for /dev/ttyGS0 20 && wait_for /dev/ttyACM0 20; then
    $SIM --device /dev/ttyGS0 --memory 65536 --quiet &
    sim=$!
    usleep 300000
    write_read acm /dev/ttyACM0
    kill $sim
    wait $sim

    # The far side stops reading: once its buffers are full the adapter takes no more, the
    # program's bytes stay queued, it gives up, and its close must not wait for them (the
    # kernel's closing_wait would hold the exit 30 s). The filler's writes block once the
    # buffers are full; it is killed, and a killed close does not wait.
    $SIM --device /dev/ttyGS0 --memory 65536 --quiet --stall-after 1 &
    sim=$!
    usleep 300000
    timeout -s KILL 2 dd if=/dev/zero of=/dev/ttyACM0 bs=4096 count=256 2>/dev/null
    ref=$(reference_ms)
    allowed=$(allowed_ms 1000 "$ref")
    echo "stall: $ref ms to start and stamp a trivial program, $allowed ms allowed"
    # Each line stamped as it comes: the failure's message, then the exit.
    (
        echo "start"
        timeout -s KILL 100 $CLI write --port /dev/ttyACM0 $SET 2>&1 >/dev/null
        echo "exit $?"
    ) | while IFS= read -r l; do echo "$(ms) $l"; done >/tmp/stall.log
    failed=$(grep '^[0-9]* brioprog-cli: ' /tmp/stall.log | tail -n 1 | cut -d' ' -f1)
    ended=$(sed -n 's/^\([0-9]*\) exit 1$/\1/p' /tmp/stall.log)
    [ -n "$failed" ] && [ -n "$ended" ] &&
        echo "stall: the program ended $((ended - failed)) ms after its failure line"
    # Within 1 s and the machine's margin: the program purges for up to 250 ms, and the
    # close that does not wait stays while output is queued.
    if [ -n "$failed" ] && [ -n "$ended" ] && [ $((ended - failed)) -le "$allowed" ]; then
        pass acm.stall
    else
        fail acm.stall "(${allowed} ms allowed) $(tr '\n' ' ' </tmp/stall.log)"
    fi
    kill $sim
    wait $sim
else
    fail acm.found "no /dev/ttyGS0 or /dev/ttyACM0: $(ls /dev/tty[AG]* 2>&1 | tr '\n' ' ')"
    dmesg | tail -n 20
fi

[ $FAILED = 0 ] && echo "all checks passed"
echo "@@done"
poweroff -f
