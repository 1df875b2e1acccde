#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/handles.hpp"

namespace qm::gtk {
namespace {

// Asks GTK's own matcher, as the file chooser does, whether a file of this name is listed.
bool lists(GtkFileFilter* filter, const std::string& name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name.c_str();
    return gtk_file_filter_filter(filter, &info) != FALSE;
}

struct listing_case {
    std::vector<std::string> extensions;
    std::vector<std::string> listed;
    std::vector<std::string> hidden;
};

TEST(file_filter, lists_the_extensions_in_any_case_and_nothing_else) {
    const listing_case cases[] = {
        {{"txt", "md"},
         {"speech.txt", "SPEECH.TXT", "Notes.MD", "notes.Md", "讲稿.TxT", "archive.tar.TXT", "v1.2.md"},
         {"speech.txt.bak", "speech.TXTX", "speechtxt", "notes.markdown", "README", "speech.tx", "speech.mdx"}},
        // An extension with pattern characters lists only files with exactly that extension.
        {{"*", "[ab]", "x\\y", "a?", "文本"},
         {"f.*", "f.[AB]", "f.[ab]", "f.X\\y", "f.A?", "f.文本"},
         {"f.txt", "f.a", "f.b", "f.xy", "f.x/y", "f.ab", "f.文", "f.x"}},
    };
    for (const auto& c : cases) {
        gobject_ptr<GtkFileFilter> filter = adopt(make_file_filter({"文本文件", c.extensions}));
        EXPECT_STREQ(gtk_file_filter_get_name(filter.get()), "文本文件");
        for (const auto& name : c.listed) EXPECT_TRUE(lists(filter.get(), name)) << name;
        for (const auto& name : c.hidden) EXPECT_FALSE(lists(filter.get(), name)) << name;
    }
}

} // namespace
} // namespace qm::gtk
