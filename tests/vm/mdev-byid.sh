#!/bin/sh
# mdev's helper in the virtual machine: the /dev/serial/by-id link of a USB serial tty, named
# as udev's rules name it (usb-<maker>_<product>_<serial>-if<interface>[-port<n>]), made on
# "add" and removed on "remove". $MDEV is the tty's name.
dir=/dev/serial/by-id
if [ "$ACTION" = remove ]; then
    for link in "$dir"/*; do
        [ -L "$link" ] && [ "$(readlink "$link")" = "../../$MDEV" ] && rm -f "$link"
    done
    exit 0
fi
port=$(readlink -f "/sys/class/tty/$MDEV/device")
[ -n "$port" ] || exit 0
# ttyUSB hangs below a port device below the interface; ttyACM on the interface itself.
interface=$port
[ -e "$interface/bInterfaceNumber" ] || interface=${port%/*}
usb=${interface%/*}
[ -e "$usb/idVendor" ] || exit 0
id="usb-$(cat "$usb/manufacturer")_$(cat "$usb/product")_$(cat "$usb/serial" 2>/dev/null)"
id="$id-if$(cat "$interface/bInterfaceNumber")"
[ -e "$port/port_number" ] && id="$id-port$(cat "$port/port_number")"
id=$(echo "$id" | tr ' ' '_')
mkdir -p "$dir"
ln -sfn "../../$MDEV" "$dir/$id"
