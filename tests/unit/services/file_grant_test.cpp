/*
 * Tests file_grant together with read_granted_file once for each opener. The parameterised fixture
 * writes a picked file, another file and a subfolder in a fresh temporary folder before each test.
 * read_through decodes the base64 answer, so checks compare plain text or the exact error text.
 * The tests cover a grant with nothing picked, paths that reach the picked file or somewhere else,
 * files replaced after the pick, open failures with their OS error text, files that are not
 * regular, the size cap, and a byte-exact round trip.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "service_fixtures.hpp"
#include "shell/services/file_grant.hpp"
#include "shell/services/fs_read.hpp"
#include "support/base64.hpp"

namespace qm::services {

// Names the way of opening in test names and messages.
void PrintTo(file_grant::opener how, std::ostream* out) {
    *out << (how == file_grant::opener::no_symlinks ? "no_symlinks" : "nofollow");
}

namespace {

namespace fs = std::filesystem;
using testing::temp_folder;
using testing::write_bytes;

// The file's text as the page would get it, or the error text.
struct read_outcome {
    bool ok;
    std::string text;
};

// An answer has three outcomes: the read's error message, a marker if the answer is not base64, or
// the decoded bytes as a string.
read_outcome read_through(const file_grant& grant, const std::string& path) {
    auto encoded = read_granted_file(grant, path);
    if (!encoded) return {false, encoded.error_message()};
    auto bytes = base64_decode(*encoded);
    if (!bytes) return {false, "<answer is not base64>"};
    return {true, std::string(bytes->begin(), bytes->end())};
}

std::string forbidden(const std::string& path) {
    return "forbidden path: " + path;
}

// Both ways of opening a granted file must refuse the same paths: the kernel's no-symlink open,
// and the open that follows no link in the last component and checks identity for the rest.
class file_grant_test : public ::testing::TestWithParam<file_grant::opener> {
protected:
    void SetUp() override {
        write_bytes(picked, "picked text");
        write_bytes(other, "other text");
        fs::create_directory(folder / "sub");
    }

    void pick() { grant.add(picked); }

    temp_folder folder;
    fs::path picked = folder / "picked.txt";
    fs::path other = folder / "other.txt";
    file_grant grant{GetParam()};
};

// The name generator prints each opener through PrintTo, so instances are suffixed no_symlinks or
// nofollow.
INSTANTIATE_TEST_SUITE_P(openers, file_grant_test,
                         ::testing::Values(file_grant::opener::no_symlinks, file_grant::opener::nofollow),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_P(file_grant_test, fresh_grant_forbids_every_path) {
    // An empty string, a relative name and the folder itself are refused the same way as unrelated
    // files.
    for (const std::string& path : {picked.string(), other.string(), std::string("/etc/passwd"), std::string(),
                                    std::string("picked.txt"), folder.path().string()}) {
        const read_outcome read = read_through(grant, path);
        EXPECT_FALSE(read.ok) << path;
        EXPECT_EQ(read.text, forbidden(path));
    }
}

TEST_P(file_grant_test, picked_file_reads_unchanged) {
    pick();
    const read_outcome read = read_through(grant, picked.string());
    ASSERT_TRUE(read.ok) << read.text;
    EXPECT_EQ(read.text, "picked text");
}

// A symlink to the file, a .. step, a folder link back up and a . step all resolve to the picked
// file.
TEST_P(file_grant_test, paths_that_land_on_the_picked_file_read_it) {
    fs::create_symlink(picked, folder / "link-to-picked");
    fs::create_directory_symlink(folder.path(), folder / "sub" / "up");
    pick();
    for (const fs::path& path : {folder / "link-to-picked", folder / "sub" / ".." / "picked.txt",
                                 folder / "sub" / "up" / "picked.txt", folder / "." / "picked.txt"}) {
        const read_outcome read = read_through(grant, path.string());
        EXPECT_TRUE(read.ok) << path << ": " << read.text;
        EXPECT_EQ(read.text, "picked text") << path;
    }
}

TEST_P(file_grant_test, paths_that_land_elsewhere_are_forbidden) {
    fs::create_symlink(other, folder / "link-to-other");
    fs::create_hard_link(picked, folder / "hard-link");
    pick();
    // A NUL cut short at the C-string boundary would name the picked file, so the path must be
    // refused in full.
    const std::string with_nul = picked.string() + std::string(1, '\0') + "x";
    // The hard link reaches the same inode under another name and is still refused, so a grant is
    // not matched by inode alone; picked.txt/.. treats a file as a folder.
    for (const std::string& path :
         {other.string(), (folder / "link-to-other").string(), (folder / "sub" / ".." / "other.txt").string(),
          (folder / "picked.txt" / "..").string(), folder.path().string(), (folder / "hard-link").string(),
          (folder / "missing.txt").string(), with_nul}) {
        const read_outcome read = read_through(grant, path);
        EXPECT_FALSE(read.ok) << path;
        EXPECT_EQ(read.text, forbidden(path));
    }
}

TEST_P(file_grant_test, a_file_swapped_in_after_the_pick_is_forbidden) {
    struct swap {
        const char* name;
        void (*apply)(const fs::path& picked, const fs::path& other);
    };
    const swap swaps[] = {
        {"symlink to another file",
         [](const fs::path& p, const fs::path& o) {
             fs::remove(p);
             fs::create_symlink(o, p);
         }},
        {"another regular file renamed over it",
         [](const fs::path& p, const fs::path&) {
             write_bytes(p.string() + ".new", "impostor");
             fs::rename(p.string() + ".new", p);
         }},
        {"its folder replaced by a link to a folder with a file of that name",
         [](const fs::path& p, const fs::path&) {
             const fs::path parent = p.parent_path();
             const fs::path elsewhere = parent.string() + "-elsewhere";
             fs::create_directory(elsewhere);
             write_bytes(elsewhere / p.filename(), "impostor");
             fs::rename(parent, parent.string() + "-moved");
             fs::create_directory_symlink(elsewhere, parent);
         }},
    };
    // Each swap works in its own fresh folder and grant, so no swap sees another's leftovers; the
    // swap is applied after add.
    for (const swap& change : swaps) {
        temp_folder base;
        const fs::path inner = base / "inner";
        fs::create_directory(inner);
        const fs::path chosen = inner / "picked.txt";
        write_bytes(chosen, "picked text");
        write_bytes(base / "secret.txt", "secret");
        file_grant fresh{GetParam()};
        fresh.add(chosen);
        change.apply(chosen, base / "secret.txt");

        const read_outcome read = read_through(fresh, chosen.string());
        EXPECT_FALSE(read.ok) << change.name;
        EXPECT_EQ(read.text, forbidden(chosen.string())) << change.name;
    }
}

TEST_P(file_grant_test, removed_pick_reports_the_open_failure) {
    pick();
    fs::remove(picked);
    // The message carries the OS error text and errno, here ENOENT, which is 2.
    EXPECT_EQ(read_through(grant, picked.string()).text, "failed to open file at path: " + picked.string() +
                                                             " with error: No such file or directory (os error 2)");
}

TEST_P(file_grant_test, unreadable_pick_reports_the_open_failure) {
    // The superuser bypasses permission bits, so the open would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    pick();
    fs::permissions(picked, fs::perms::none);
    EXPECT_EQ(read_through(grant, picked.string()).text,
              "failed to open file at path: " + picked.string() + " with error: Permission denied (os error 13)");
}

TEST_P(file_grant_test, picked_files_that_are_not_regular_are_refused_without_opening) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = folder / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy leaves the last byte of the zero-initialised address untouched, so the path stays
    // terminated.
    socket_path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct special {
        fs::path path;
        std::string text;
    };
    const std::string not_regular = " with error: not a regular file";
    const special specials[] = {
        {fifo, "failed to open file at path: " + fifo.string() + not_regular},
        {socket_path, "failed to open file at path: " + socket_path.string() + not_regular},
        {"/dev/null", "failed to open file at path: /dev/null" + not_regular},
        {folder / "sub", "failed to read file as text at path: " + (folder / "sub").string() +
                             " with error: Is a directory (os error 21)"},
    };
    for (const special& file : specials) {
        grant.add(file.path);
        // A FIFO without a writer would block an ordinary open for good; this returns at once.
        EXPECT_EQ(read_through(grant, file.path.string()).text, file.text);
    }
    ::close(listener);
}

TEST_P(file_grant_test, size_cap_admits_64_mib_and_refuses_more) {
    struct sized {
        std::uintmax_t bytes;
        bool readable;
    };
    // Sparse files made with resize_file reach the sizes without writing data; the cases are
    // exactly the cap, one byte over, and 65 MiB.
    for (const sized file :
         {sized{max_read_bytes, true}, sized{max_read_bytes + 1, false}, sized{65u * 1024u * 1024u, false}}) {
        const fs::path sparse = folder / ("sparse-" + std::to_string(file.bytes));
        write_bytes(sparse, "");
        fs::resize_file(sparse, file.bytes);
        grant.add(sparse);
        auto encoded = read_granted_file(grant, sparse.string());
        if (file.readable) {
            ASSERT_TRUE(encoded) << encoded.error_message();
            // Base64 length is ceil(n/3)*4: for 67108864 bytes, (67108864+2)/3 = 22369622, times 4
            // gives 89478488.
            EXPECT_EQ(encoded->size(), (file.bytes + 2) / 3 * 4);
        } else {
            ASSERT_FALSE(encoded);
            EXPECT_EQ(encoded.error_message(), "failed to read file as text at path: " + sparse.string() +
                                                   " with error: file is larger than 64 MiB");
        }
        fs::remove(sparse);
    }
}

TEST_P(file_grant_test, bytes_come_back_unchanged) {
    std::string every_byte;
    for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);
    for (const std::string& content :
         {std::string(), std::string("\xEF\xBB\xBFhi\r\n"), std::string("\xFF\xFE\x80"), every_byte}) {
        write_bytes(picked, content);
        pick();
        const read_outcome read = read_through(grant, picked.string());
        ASSERT_TRUE(read.ok) << read.text;
        EXPECT_EQ(read.text, content);
    }
}

} // namespace
} // namespace qm::services
