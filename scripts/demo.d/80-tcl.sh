# The front end's Tcl extensions: tclnetdb loaded into tclsh through its
# package index, and a few look-ups in the machine's network database.
tcl_libdir=$bin/../lib/tcl
tcl_lookups='
puts "package require Netdb: [package require Netdb]"
foreach command {
    {gethostbyname localhost}
    {getprotobyname udp}
    {getprotobynumber 6}
    {getservbyname ssh tcp}
    {getservbyport 80 tcp}
    {getservbyport http tcp}
} {
    puts "% $command\n\"[eval $command]\""
}'
heading "network database in Tcl: tclsh8.6, package require Netdb"
if ! command -v tclsh8.6 >/dev/null; then
    echo "(skipped: tclsh8.6 is not installed)"
elif [ ! -f "$tcl_libdir/tclnetdb/pkgIndex.tcl" ]; then
    echo "(skipped: tclnetdb is not built in this build)"
elif ! TCLLIBPATH=$tcl_libdir tclsh8.6 <<<"$tcl_lookups" 2>&1; then
    echo "(tclsh8.6 failed)"
    failures=$((failures + 1))
fi
