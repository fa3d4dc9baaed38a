# The bridge database, created and cleared once at boot.
step "bridge database" tarninit

# The saved configuration, replayed through the configuration command: the
# files of examples/boot in the order of their names.
replay "$src"/examples/boot/*.tarn

# What the bridge now holds.
show "database contents" tarndbdump
show "NP state" npsim state
show "port link table" linktabshow
show "registrations" vigilshow
