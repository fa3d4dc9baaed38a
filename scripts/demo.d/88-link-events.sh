# A link of an Ethernet port goes down and comes back up. No link manager
# posts it yet, so the events go to the event daemon through libeventpost,
# as the link manager will post them.
step "link of Ethernet port 2 goes down" evpost ethernet 2 6
step "link of Ethernet port 2 comes back up" evpost ethernet 2 5
# A logger event, which the logger handler hands to the card-slot program.
step "a card-slot logger event" evpost logger 1 1
