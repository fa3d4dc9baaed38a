# Outside daemons the system talks to.
start_daemon "event daemon" eventpostd /var/run/eventpostd.pid
