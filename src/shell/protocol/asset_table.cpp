#include "shell/protocol/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace qm::protocol {
namespace {

using decoder_ptr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Text compresses to about a quarter of its size; starting there usually needs no second buffer.
constexpr std::size_t initial_ratio = 4;
constexpr std::size_t minimum_buffer = 256;

} // namespace

const asset_entry* asset_map::find(std::string_view path) const noexcept {
    if (entries.empty() || displacements.empty()) return nullptr;
    const asset_entry& candidate = entries[perfect_hash::slot_of(path, hash_key, displacements, entries.size())];
    return candidate.path == path ? &candidate : nullptr;
}

std::optional<std::string> asset_table::lookup(std::string_view path) const {
    const asset_entry* entry = assets.find(path);
    if (!entry) return std::nullopt;
    return brotli_decode(entry->compressed);
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed) {
    decoder_ptr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::string out(std::max(compressed.size() * initial_ratio, minimum_buffer), '\0');
    std::size_t produced = 0;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    for (;;) {
        std::size_t available_out = out.size() - produced;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
        const BrotliDecoderResult state =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = out.size() - available_out;
        switch (state) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not what the generator wrote.
            if (available_in != 0) return std::nullopt;
            out.resize(produced);
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); break;
        default:
            // A corrupt stream, or one that ends before its last block (more input is needed).
            return std::nullopt;
        }
    }
}

} // namespace qm::protocol
