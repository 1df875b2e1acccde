#pragma once

namespace qm::shell {

// The page origin's local-storage database in the store folder: the web view names it after the
// origin's scheme, host and port (0 where the origin has none).
inline constexpr const char* page_store_database = "quillmarquee_localhost_0.localstorage";
// The local-storage key under which the page keeps its whole state record.
inline constexpr const char* page_record_key = "prompter-state";

} // namespace qm::shell
