#include "app/commands/bridge_text.hpp"

#include <nlohmann/json.hpp>

namespace qm::app {

std::string bridge_file_text(std::string_view action, std::string_view payload) {
    // The object's members are kept in key order, which is the order the file has always had.
    const nlohmann::json record = {{"action", action}, {"payload", payload}};
    // Both texts come from a parsed page message and so are valid UTF-8; should a stray byte ever
    // arrive, it is written as U+FFFD instead of failing the command.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qm::app
