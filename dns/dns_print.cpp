/*
 * Writes a parsed DNS response as text: the four section counts, then header notes only for an
 * unusual reply, then one line per record. Each section pairs its records with a table of the
 * types it describes, so the same record type can read differently, or not at all, depending on
 * the section it sits in. Names and record text pass through put_text, so no raw control byte
 * reaches the output.
 */
#include "dns/dns_print.h"

#include <iterator>
#include <span>

namespace {

// Every byte outside printable ASCII is written as a backslash and three decimal digits, so a byte
// 10 appears as "\010"; the text must end in a NUL.
void put_text(const char* text, std::FILE* out) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x20 || *p > 0x7E)
            std::fprintf(out, "\\%03u", *p);
        else
            std::fputc(*p, out);
    }
}

// What a record line adds after its name, for one record type of one section.
struct type_line {
    uint16_t type;
    const char* words; // followed by the record's text
};

constexpr type_line kAnswerTypes[] = {{DNS_TYPE_A, " has IPv4 address: "},
                                      {DNS_TYPE_CNAME, " has alias name: "},
                                      {DNS_TYPE_PTR, " domain name pointer: "}};
constexpr type_line kAuthorityTypes[] = {{DNS_TYPE_NS, " has authoritative nameserver: "}};
constexpr type_line kAdditionalTypes[] = {{DNS_TYPE_A, " has IPv4 address: "}};

struct section_lines {
    const char* heading; // " Answer: %d,"-style prefix of each line
    const dns_rr* records;
    int count;
    std::span<const type_line> types;
};

// Names of the response codes of RFC 1035; others are shown by number alone.
constexpr const char* kResponseCodes[] = {"no error",     "format error",    "server failure",
                                          "no such name", "not implemented", "refused"};

// What the header says beyond the counts, one line each, only when it is not the usual.
void write_header_notes(const dns_response& r, std::FILE* out) {
    if (const int rcode = r.flags & DNS_RCODE_MASK; rcode != 0) {
        std::fprintf(out, " Response code: %d", rcode);
        // kResponseCodes has six names, so codes 0 to 5 get one and a code such as 9 prints as "
        // Response code: 9." alone.
        if (rcode < int(std::size(kResponseCodes)))
            std::fprintf(out, " (%s)", kResponseCodes[rcode]);
        std::fputs(".\n", out);
    }
    if (r.flags & DNS_FLAG_TC)
        std::fputs(" The reply is truncated (TC=1): the server left records out.\n", out);
    if (r.questions == 0)
        std::fputs(" The reply holds no question: it does not show which question it answers.\n",
                   out);
}

void write_section(const section_lines& s, std::FILE* out) {
    // Bounded by DNS_MAX_RECORDS as well as the count, so an inflated count never reads past the
    // record array.
    for (int i = 0; i < s.count && i < DNS_MAX_RECORDS; ++i) {
        const dns_rr& rr = s.records[i];
        std::fprintf(out, " %s: %d, Name: ", s.heading, i + 1);
        put_text(rr.name, out);
        // A type missing from the section's table adds nothing, so such a record's line holds only
        // its name; an A record among the authorities shows no address.
        for (const type_line& t : s.types) {
            if (t.type != rr.type) continue;
            std::fputs(t.words, out);
            put_text(rr.text, out);
        }
        std::fputc('\n', out);
    }
}

} // namespace

void dns_write_response(const dns_response* r, std::FILE* out) {
    std::fputs("The response contains:\n", out);
    std::fprintf(out, " %d Questions.\n", r->questions);
    std::fprintf(out, " %d Answers.\n", r->answer_count);
    std::fprintf(out, " %d Authoritative Servers.\n", r->authority_count);
    std::fprintf(out, " %d Additional records.\n", r->additional_count);
    write_header_notes(*r, out);
    const section_lines sections[] = {
        {"Answer", r->answers, r->answer_count, kAnswerTypes},
        {"Authorities", r->authorities, r->authority_count, kAuthorityTypes},
        {"Additional", r->additionals, r->additional_count, kAdditionalTypes},
    };
    for (const section_lines& s : sections)
        write_section(s, out);
}

// The same output as dns_write_response, sent to standard output.
void dns_print_response(const dns_response* response) {
    dns_write_response(response, stdout);
}
