// The comparison of the database with the side parties the configuration
// command tells: the registry and the link table. Each difference is printed
// as one "<party>: ..." line; with `repair`, each is put right from the
// database as it is found, through the same calls the configuration command
// makes.
#pragma once

// Reads the database's objects; false when the database cannot be read.
bool read_told();

// Each returns the number of differences found, printed unless not `print`.
int check_registry(bool repair, bool print = true);
int check_linktab(bool repair, bool print = true);
