# Outside daemons the system talks to.
# The event daemon loads the event handlers where the build has them.
handlers=()
[ -f "$bin/../lib/libevhandlers.so" ] &&
    handlers=(-l "$bin/../lib/libevhandlers.so" -t 1 -o /var/log/eventpostd/handlers.trace)
start_daemon "event daemon" eventpostd /var/run/eventpostd.pid "${handlers[@]}"
