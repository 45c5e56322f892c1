// rebound_exporter's HTTP side (civetweb): "/metrics", "/" and "/-/healthy" on one address.
// Every resource it uses has a bound: a fixed number of worker threads, a fixed queue of
// accepted connections (beyond it new connections wait in the kernel's listen backlog), a
// fixed request buffer (a longer request line or header is refused without being read on) and
// one time limit on reads and writes. A worker serves one connection at a time from the moment
// it takes it, so the time limit is what keeps idle connections from holding /metrics away:
// a connection that has not brought its whole request within it is closed, and a scraper that
// never reads holds its worker that long, no more. The probing thread never waits for it.
#pragma once

#include "report/fleet_exposition.h"

#include <functional>
#include <string>

struct http_limits {
    // Enough workers that dozens of stray or idle connections (a port scan, half-open health
    // checks) leave one free for the scrape at once; an idle worker holds no figures, one that
    // serves a scrape at most one copy of them.
    int threads = 256;
    int queued_connections = 16;
    // Connections the kernel completes and holds before the server takes them (they hold no
    // descriptor yet): a scraper that connects during a flood waits there for its turn instead
    // of having its connection attempts dropped and retried after ever longer pauses.
    int listen_backlog = 1024;
    int request_bytes = 16 * 1024;
    // The idle timeout (civetweb's request_timeout_ms, counted from the moment a worker takes
    // the connection): a request that has not come whole by then ends the connection, and so
    // does a write the peer does not take within it. A scraper sends its request at once.
    int io_timeout_ms = 3'000;
};

class exporter_http {
  public:
    // Writes the metrics text in the format asked for into the sink.
    using metrics_source = std::function<void(exposition_format, const text_sink&)>;
    using page_source = std::function<std::string()>;

    exporter_http(metrics_source metrics, page_source page)
        : metrics_(std::move(metrics)), page_(std::move(page)) {}
    ~exporter_http();
    exporter_http(const exporter_http&) = delete;
    exporter_http& operator=(const exporter_http&) = delete;

    // Serves on "ADDRESS:PORT" (port 0: any free port); empty when serving, else why not.
    std::string start(const std::string& listen, const http_limits& limits);
    int port() const { return port_; }
    void stop();

    // The handler of every request (civetweb calls it on its worker threads).
    int serve(struct mg_connection* conn);

  private:
    metrics_source metrics_;
    page_source page_;
    struct mg_context* ctx_ = nullptr;
    int port_ = 0;
};

// "ADDRESS:PORT" split (as any HOST:PORT text), the address a dotted quad and the port
// 0..65535 (0: any free port). Returns the empty string, or why the text is refused. IPv6 is
// refused by name: Debian's civetweb is built without it.
std::string split_listen_text(const std::string& text, std::string* address, int* port);
