/*
 * Random configurations as tarnconfig sentences, one seed one configuration:
 * Ethernet shaping, ports with every settable attribute, streams with their
 * settings, queues and drop profiles, protocol groups, VLANs with their
 * flags and every membership kind, classify profiles with lines and
 * bindings, user static and local entries and mirrors. The sentences are
 * meant to be valid, but a few are refused (a second untagged membership, a
 * binding to a port that is no member): what was accepted is what counts.
 */
#pragma once

#include <string>
#include <vector>

namespace tarn::test {

using Sentence = std::vector<std::string>;

std::vector<Sentence> random_configuration(unsigned seed);

}  // namespace tarn::test
