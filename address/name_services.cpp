/*
 * Looks up services, protocols and hosts through the platform resolver and returns the results as
 * numbers or as text in the caller's buffers. Every public function first checks the socket
 * startup through started(); a failed startup gives -1, null, an empty string or SOCKERR_STARTUP.
 * A name lookup that finds no entry falls back to reading the text as a number within a range.
 * Text results go through copy_field and copy_name, which refuse a buffer too small for the whole
 * name. Host lookups write IPv4 addresses as dotted text into slots of HOSTADDR_SIZE bytes.
 */
#include "address/name_services.h"

#include "address/address_text.h"
#include "net/socket.h"
#include "platform/resolver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool started() {
    // Only a return of exactly 1 counts as started; any other value fails every caller.
    return sock_startup() == 1;
}

// A number text accepted as a port or protocol number: the whole text, within [1, max].
int number_or_fail(const char* text, long max) {
    if (text == nullptr) return -1;
    char* end = nullptr;
    errno = 0;
    // Base 0 also reads hex and octal: "0x50" gives 80 and "010" gives 8. "80abc" fails because
    // end stops at 'a', and "0" fails because it is below 1.
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > max) return -1;
    return static_cast<int>(v);
}

char* copy_name(const std::string& name, char* buffer, int size) {
    // A name is copied only whole. A 9-byte name needs a size of at least 10; a smaller size gives
    // null and leaves the buffer untouched. Only the name and its terminator are cleared, not the
    // rest of the buffer.
    if (buffer == nullptr || size <= 0 || name.size() + 1 > static_cast<size_t>(size))
        return nullptr;
    std::memset(buffer, 0, name.size() + 1);
    std::memcpy(buffer, name.data(), name.size());
    return buffer;
}

// Which field of a found entry a name function hands back.
enum class entry_field { name, first_alias };

// A missing entry gives null. An entry that is found but has no alias also gives null when the
// alias is asked for.
char* copy_field(bool found, const plat::name_entry& e, entry_field field, char* buffer, int size) {
    if (!found) return nullptr;
    if (field == entry_field::name) return copy_name(e.name, buffer, size);
    return e.has_alias ? copy_name(e.first_alias, buffer, size) : nullptr;
}

char* dotted(uint32_t address, char* slot) {
    // The value is passed as the raw in_addr, so its bytes are read in memory order, and the slot
    // must hold HOSTADDR_SIZE bytes.
    return addr_to_text(AF_INET, &address, slot, HOSTADDR_SIZE);
}

} // namespace

int service_to_port(const char* protocol, const char* service) {
    if (!started() || service == nullptr) return -1;
    plat::name_entry e;
    if (plat::service_by_name(service, protocol, &e)) return e.number;
    // Fallback when no service has this name: "8080" gives 8080, while "0" and "70000" give -1.
    return number_or_fail(service, 65535);
}

int protocol_to_number(const char* protocol) {
    if (!started() || protocol == nullptr) return -1;
    plat::name_entry e;
    if (plat::protocol_by_name(protocol, &e)) return e.number;
    return number_or_fail(protocol, 255);
}

char* port_to_service(const char* protocol, int port, char* buffer, int size) {
    if (!started()) return nullptr;
    plat::name_entry e;
    // An entry whose name does not fit the buffer gives null; the number is used only when no
    // entry is found.
    if (plat::service_by_port(port, protocol, &e)) return copy_name(e.name, buffer, size);
    if (buffer == nullptr || size <= 0) return nullptr;
    // The size is capped at 6, so at most five digits and a terminator are written. 65535 fits
    // exactly.
    std::snprintf(buffer, static_cast<size_t>(size < 6 ? size : 6), "%d", port);
    return buffer;
}

char* service_alias_by_name(const char* protocol, const char* service, char* buffer, int size) {
    if (!started() || service == nullptr) return nullptr;
    plat::name_entry e;
    const bool found = plat::service_by_name(service, protocol, &e);
    return copy_field(found, e, entry_field::first_alias, buffer, size);
}

char* service_alias_by_port(const char* protocol, int port, char* buffer, int size) {
    if (!started()) return nullptr;
    plat::name_entry e;
    return copy_field(plat::service_by_port(port, protocol, &e), e, entry_field::first_alias,
                      buffer, size);
}

char* number_to_protocol(int number, char* buffer, int size) {
    if (!started()) return nullptr;
    plat::name_entry e;
    return copy_field(plat::protocol_by_number(number, &e), e, entry_field::name, buffer, size);
}

char* protocol_alias_by_name(const char* protocol, char* buffer, int size) {
    if (!started() || protocol == nullptr) return nullptr;
    plat::name_entry e;
    return copy_field(plat::protocol_by_name(protocol, &e), e, entry_field::first_alias, buffer,
                      size);
}

char* protocol_alias_by_number(int number, char* buffer, int size) {
    if (!started()) return nullptr;
    plat::name_entry e;
    return copy_field(plat::protocol_by_number(number, &e), e, entry_field::first_alias, buffer,
                      size);
}

char* resolve_host(const char* host, char* buffer) {
    if (!started() || buffer == nullptr) return nullptr;
    // Cleared before the lookup, so every failure leaves empty text. Only the first IPv4 address
    // found is written.
    std::memset(buffer, 0, HOSTADDR_SIZE);
    std::vector<uint32_t> addresses;
    if (host == nullptr || !plat::host_ipv4_addresses(host, &addresses) || addresses.empty())
        return nullptr;
    return dotted(addresses.front(), buffer);
}

std::string resolve_host_family(const char* host, int family) {
    std::vector<std::string> addresses;
    // Any failure gives the empty string; on success the first address text is returned.
    if (!started() || !plat::host_addresses(host, family, &addresses)) return "";
    return addresses.front();
}

char* resolve_addr(const char* address, char* buffer) {
    if (!started() || buffer == nullptr) return nullptr;
    std::memset(buffer, 0, HOSTNAME_SIZE);
    std::string name;
    // The address goes through inet_addr, so only dotted IPv4 text is looked up.
    if (address == nullptr || !plat::host_name_of_ipv4(plat::inet_addr(address), &name))
        return nullptr;
    // The name is kept whole up to the buffer's size, then cut; the terminator always stays.
    std::memcpy(buffer, name.data(), name.size() < HOSTNAME_SIZE ? name.size() : HOSTNAME_SIZE - 1);
    return buffer;
}

int resolve_host_all(const char* host, char (*slots)[HOSTADDR_SIZE], int count) {
    if (!started()) return SOCKERR_STARTUP;
    if (slots == nullptr || count <= 0) return 0;
    // All count slots are cleared first, so slots after the last address read as empty text.
    std::memset(slots, 0, static_cast<size_t>(count) * HOSTADDR_SIZE);
    std::vector<uint32_t> addresses;
    if (host == nullptr || !plat::host_ipv4_addresses(host, &addresses)) return 0;
    int written = 0;
    for (uint32_t a : addresses) {
        if (written == count) break;
        // Addresses beyond count are dropped. With 5 found and a count of 3, the function returns
        // 3.
        dotted(a, slots[written++]);
    }
    return written;
}
