#pragma once

#include <span>
#include <string_view>

// The scripts of src/shell/scripts/ and the request filter's rules, compiled in by
// src/embedded/CMakeLists.txt.
namespace qm::embedded {

// The start scripts, injected at document start into the page's main frame in the order given
// here (library qm_embedded_start_scripts).
// The channel core; the builder puts this run's invoke key in place of its placeholder.
extern const std::string_view channel_js;
// The dialog service's script.
extern const std::string_view dialog_js;
extern const std::string_view drag_region_js;
// The global API, injected when the context carries it.
extern const std::string_view global_api_js;
extern const std::string_view global_api_dialog_js;
extern const std::string_view global_api_fs_js;
// Goes with the backend's menu filter; the script says why.
extern const std::string_view context_menu_js;
// Every start script above, in the order the page runs them.
std::span<const std::string_view> start_scripts();

// What the backend runs or applies itself (library qm_embedded_shell_files): the function that
// hit-tests the caption, called in the page; the script editor's undo history, injected in a world
// of its own, and the question asked there before an undo or a redo; the count of input that has
// reached the page, in a world of its own too; and the request filter's rules
// (src/shell/filters/page_origin.json).
extern const std::string_view caption_hit_test_js;
extern const std::string_view editing_history_js;
extern const std::string_view editing_question_js;
extern const std::string_view input_arrival_js;
extern const std::string_view page_origin_rules_json;

} // namespace qm::embedded
