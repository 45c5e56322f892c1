// The YAML text of a configuration checked for what yaml-cpp accepts without a word but a
// configuration must not hold:
// - a second document (YAML::Load reads the first and ignores the rest, so half a file would
//   go unread);
// - a key given twice in one map (yaml-cpp keeps both; one `host:` would silently win, two
//   `targets:` lists would both be read);
// - a key or value that is not UTF-8 (names and label values go into every scrape, and a
//   scrape that is not UTF-8 is refused whole by Prometheus).
// The check walks the parser's events, not a tree, so aliases are never expanded: its work
// grows with the text, whatever the anchors.
#pragma once

#include <yaml-cpp/mark.h>

#include <optional>
#include <string>

struct document_fault {
    YAML::Mark mark; // where the fault is
    std::string what;
};

// The first such fault, or none. A text that is not YAML at all throws YAML::Exception, as
// YAML::Load does.
std::optional<document_fault> config_document_fault(const std::string& text);
