# The last look: the database's invariants hold and the NP holds what the
# database says it does.
step "consistency check" tarncheck
