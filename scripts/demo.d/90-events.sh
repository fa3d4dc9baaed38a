# The event daemon records what it is sent; stopping it flushes its queue.
stop_daemon eventpostd /var/run/eventpostd.pid
show_file "events received" /var/log/eventpostd/events.log
