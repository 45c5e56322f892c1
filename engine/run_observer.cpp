/*
 * Fans every client and responder event out to a list of observers: each event method calls the
 * same member on every listed observer in the order they were added, and wants_end reports whether
 * any of them asks to stop. Null pointers are dropped when the list is built, so the event methods
 * never check for them.
 */
#include "engine/run_observer.h"

// Goes through add so that null entries are dropped the same way as later additions.
rebound_observers::rebound_observers(std::initializer_list<rebound_observer*> list) {
    for (rebound_observer* o : list)
        add(o);
}

void rebound_observers::add(rebound_observer* o) {
    // Duplicates are kept, so an observer added twice gets every event twice.
    if (o) list_.push_back(o);
}

namespace {

// Hands one event to every observer in turn, in the order they were added.
template <class Observer, class... Params, class... Args>
void fan_out(const std::vector<Observer*>& list, void (Observer::*event)(Params...),
             const Args&... args) {
    // Observer and Params come from the member pointer, Args from the call, so a value such as an
    // int is converted at the call.
    for (Observer* o : list)
        (o->*event)(args...);
}

} // namespace

void rebound_observers::run_started(const rebound_run_start& e) {
    fan_out(list_, &rebound_observer::run_started, e);
}
void rebound_observers::probe_sent(const rebound_probe_sent& e) {
    fan_out(list_, &rebound_observer::probe_sent, e);
}
void rebound_observers::wait_ended(const rebound_wait_ended& e) {
    fan_out(list_, &rebound_observer::wait_ended, e);
}
void rebound_observers::echo_received(const rebound_echo& e) {
    fan_out(list_, &rebound_observer::echo_received, e);
}
void rebound_observers::receive_failed(const rebound_receive_failed& e) {
    fan_out(list_, &rebound_observer::receive_failed, e);
}
void rebound_observers::foreign_received(const rebound_foreign& e) {
    fan_out(list_, &rebound_observer::foreign_received, e);
}
void rebound_observers::iteration_done(int32_t done, int32_t total) {
    fan_out(list_, &rebound_observer::iteration_done, done, total);
}
void rebound_observers::run_ended(const rebound_run_end& e) {
    fan_out(list_, &rebound_observer::run_ended, e);
}
bool rebound_observers::wants_end() const {
    // Stops at the first observer that asks, so later ones are not asked; an empty list gives
    // false.
    for (const rebound_observer* o : list_)
        if (o->wants_end()) return true;
    return false;
}

// There is no add here, so the list is fixed once built.
responder_observers::responder_observers(std::initializer_list<responder_observer*> list) {
    for (responder_observer* o : list)
        if (o) list_.push_back(o);
}

void responder_observers::started(const responder_start& e) {
    fan_out(list_, &responder_observer::started, e);
}
// Receive loops call this from their own threads; list_ is only read, but each observer gets
// concurrent calls.
void responder_observers::datagram_received(const responder_datagram& e) {
    fan_out(list_, &responder_observer::datagram_received, e);
}
void responder_observers::echo_sent(const responder_echo_sent& e) {
    fan_out(list_, &responder_observer::echo_sent, e);
}
void responder_observers::datagram_refused(const responder_refused& e) {
    fan_out(list_, &responder_observer::datagram_refused, e);
}
void responder_observers::datagram_rate_limited(const responder_rate_limited& e) {
    fan_out(list_, &responder_observer::datagram_rate_limited, e);
}
void responder_observers::kernel_dropped(const responder_kernel_dropped& e) {
    fan_out(list_, &responder_observer::kernel_dropped, e);
}
void responder_observers::batch_done(int loop) {
    fan_out(list_, &responder_observer::batch_done, loop);
}
