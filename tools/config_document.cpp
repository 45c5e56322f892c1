#include "tools/config_document.h"

#include "util/message_text.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

// One row per length of a UTF-8 sequence: what its first byte looks like, and the smallest
// code point it may carry (anything smaller is an overlong form of a shorter sequence).
struct utf8_row {
    unsigned char lead_mask;
    unsigned char lead;
    int length;
    uint32_t smallest;
};
constexpr utf8_row kUtf8Rows[] = {
    {0x80, 0x00, 1, 0x0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;
constexpr int kContinuationBits = 6;

// Where the first byte is that does not start a well-formed UTF-8 sequence, or npos.
size_t first_non_utf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const utf8_row* row = nullptr;
        for (const utf8_row& r : kUtf8Rows)
            if ((lead & r.lead_mask) == r.lead) row = &r;
        if (!row || at + size_t(row->length) > text.size()) return at;
        uint32_t code = lead & static_cast<unsigned char>(~row->lead_mask);
        for (int k = 1; k < row->length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + size_t(k)]);
            if ((next & kContinuationMask) != kContinuation) return at;
            code = (code << kContinuationBits) | (next & ~kContinuationMask);
        }
        if (code < row->smallest || code > kLastCodePoint ||
            (code >= kFirstSurrogate && code <= kLastSurrogate))
            return at;
        at += size_t(row->length);
    }
    return std::string_view::npos;
}

// Follows the events of one document: which collections are open and, for a map, the keys
// it holds so far and whether its next node is a key or a value.
class document_checker final : public YAML::EventHandler {
  public:
    std::optional<document_fault> fault;

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { node(mark, nullptr); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const auto it = anchored_.find(anchor);
        node(mark, it == anchored_.end() ? nullptr : &it->second);
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override {
        if (const size_t bad = first_non_utf8(value); bad != std::string_view::npos) {
            const bool key = !open_.empty() && open_.back().is_map && open_.back().expects_key;
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(value[bad]));
            report(mark, std::string(key ? "a key" : value_name()) +
                             " is not UTF-8 text (the byte " + byte + ")");
        }
        if (anchor != YAML::NullAnchor) anchored_[anchor] = value;
        node(mark, &value);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        node(mark, nullptr);
        open_.emplace_back(false);
    }
    void OnSequenceEnd() override { open_.pop_back(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        node(mark, nullptr);
        open_.emplace_back(true);
    }
    void OnMapEnd() override { open_.pop_back(); }

  private:
    struct collection {
        explicit collection(bool map) : is_map(map) {}
        bool is_map;
        bool expects_key = true;
        std::map<std::string, YAML::Mark> keys; // a map's keys so far
        std::string last_key;                   // the key of the value that comes next
    };

    // Every node of the document, `text` when it is a scalar (or an alias of one).
    void node(const YAML::Mark& mark, const std::string* text) {
        if (open_.empty() || !open_.back().is_map) return;
        collection& map = open_.back();
        if (map.expects_key) {
            map.last_key = text ? *text : "";
            if (text) {
                if (const auto [it, fresh] = map.keys.emplace(*text, mark); !fresh)
                    report(mark, "the key " + quoted_text(*text) +
                                     " is given twice in one map (first at line " +
                                     std::to_string(it->second.line + 1) + ")");
            }
        }
        map.expects_key = !map.expects_key;
    }
    std::string value_name() const {
        if (open_.empty() || !open_.back().is_map || open_.back().last_key.empty() ||
            first_non_utf8(open_.back().last_key) != std::string_view::npos)
            return "a value";
        return "the value of " + quoted_text(open_.back().last_key);
    }
    void report(const YAML::Mark& mark, std::string what) {
        if (!fault) fault = document_fault{mark, std::move(what)};
    }

    std::vector<collection> open_;
    std::map<YAML::anchor_t, std::string> anchored_; // scalars with an anchor, for alias keys
};

// Takes the events of a document nobody looks at.
class ignored_document final : public YAML::EventHandler {
  public:
    std::optional<YAML::Mark> start;
    void OnDocumentStart(const YAML::Mark& mark) override { start = mark; }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
};

} // namespace

std::optional<document_fault> config_document_fault(const std::string& text) {
    std::istringstream in(text);
    YAML::Parser parser(in);
    document_checker first;
    if (!parser.HandleNextDocument(first)) return std::nullopt; // no document: an empty file
    if (first.fault) return first.fault;
    ignored_document second;
    if (parser.HandleNextDocument(second))
        return document_fault{second.start.value_or(YAML::Mark::null_mark()),
                              "a second document: a target file holds one"};
    return std::nullopt;
}
