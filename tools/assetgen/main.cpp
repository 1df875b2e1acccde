// Compiles a built page into a C++ source: every file Brotli-compressed into a perfect-hash table.
// Usage: qm_assetgen <page-folder> <out.cpp> [<qualified function name>]
#include <iostream>
#include <string_view>

#include "assetgen.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: qm_assetgen <page-folder> <out.cpp> [<function>]\n";
        return 2;
    }
    const std::string_view function = argc == 4 ? argv[3] : "qm::generated::page_asset_table";

    auto files = qm::assetgen::read_page(argv[1]);
    if (!files) {
        std::cerr << "qm_assetgen: " << files.error_message() << "\n";
        return 1;
    }
    auto source = qm::assetgen::table_source(std::move(*files), function);
    if (!source) {
        std::cerr << "qm_assetgen: " << source.error_message() << "\n";
        return 1;
    }
    auto written = qm::assetgen::write_if_changed(argv[2], *source);
    if (!written) {
        std::cerr << "qm_assetgen: " << written.error_message() << "\n";
        return 1;
    }
    return 0;
}
