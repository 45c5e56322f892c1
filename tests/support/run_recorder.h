// Keeps the events of a client run that tests look at: each probe sent, each echo and each
// datagram that was no echo, in the order the run reported them.
#pragma once

#include "engine/run_observer.h"

#include <vector>

namespace testsupport {

struct RunRecorder final : rebound_observer {
    std::vector<rebound_probe_sent> sent;
    std::vector<rebound_echo> echoes;
    std::vector<rebound_foreign> foreign;
    void probe_sent(const rebound_probe_sent& e) override { sent.push_back(e); }
    void echo_received(const rebound_echo& e) override { echoes.push_back(e); }
    void foreign_received(const rebound_foreign& e) override { foreign.push_back(e); }
};

} // namespace testsupport
