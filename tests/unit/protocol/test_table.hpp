/*
 * Builds an asset table in memory from a list of files, for tests that need entries no generated
 * table holds. Each file's bytes are Brotli-compressed unless the file is marked to be stored as
 * is. A perfect hash over the paths then decides the slot order of the entries. The table keeps
 * the hash's seed and displacements alongside the entries, and table() hands all three to an
 * asset_table whose other two parts are left empty.
 */
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/protocol/asset_table.hpp"
#include "shell/protocol/perfect_hash.hpp"

namespace qm::test {

// A table built while the test runs, for what no generated table can hold: entries whose stored
// bytes are not a Brotli stream, or a page without its markup.
class test_table {
public:
    struct file {
        std::string path;
        std::string bytes;
        bool stored_as_is = false; // store `bytes` uncompressed, as a corrupt entry
    };

    // Paths and stored bytes are kept in input order first, so the hash's slot list can index into
    // both.
    test_table(std::initializer_list<file> files) {
        m_paths.reserve(files.size());
        m_stored.reserve(files.size());
        for (const file& f : files) {
            m_paths.push_back(f.path);
            // An entry marked as is keeps its raw bytes, so reading it must fail to decompress.
            m_stored.push_back(f.stored_as_is ? std::vector<unsigned char>(f.bytes.begin(), f.bytes.end())
                                              : compress(f.bytes));
        }
        const std::vector<std::string_view> keys(m_paths.begin(), m_paths.end());
        // An empty layout is reported as repeated paths.
        auto layout = protocol::perfect_hash::build(keys);
        if (!layout) throw std::invalid_argument("test table paths must be distinct");
        m_seed = layout->seed;
        m_displacements = std::move(layout->displacements);
        // slots holds, for each slot in order, the index of the file placed there; with slots {2,
        // 0, 1}, the third file becomes the first entry.
        for (const std::size_t i : layout->slots) m_entries.push_back({m_paths[i], m_stored[i]});
    }
    test_table(const test_table&) = delete;
    test_table& operator=(const test_table&) = delete;

    [[nodiscard]] protocol::asset_table table() const { return {{m_seed, m_displacements, m_entries}, {}, {}}; }

    // size starts as the encoder's worst-case bound, the encoder writes the real length back into
    // it, and out is shrunk to that length; quality 5, default window, generic mode.
    static std::vector<unsigned char> compress(std::string_view bytes) {
        std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
        std::vector<unsigned char> out(size);
        if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                   reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()))
            throw std::runtime_error("Brotli compression failed");
        out.resize(size);
        return out;
    }

private:
    std::vector<std::string> m_paths;
    std::vector<std::vector<unsigned char>> m_stored;
    std::vector<protocol::asset_entry> m_entries;
    std::vector<protocol::perfect_hash::displacement> m_displacements;
    std::uint64_t m_seed = 0;
};

} // namespace qm::test
