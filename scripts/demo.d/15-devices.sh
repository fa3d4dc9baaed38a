# The NP, PHY and environment devices: the device simulator serves them in
# the sandbox's private /dev, as the drivers do on the appliance.
if have devsimd && have privdev; then
    "${emu[@]}" "$bin/privdev" || failures=$((failures + 1))
    start_daemon "device simulator" devsimd /var/run/devsimd.pid
fi
