/*
 * Tests how a response's type is chosen. content_type_for_extension looks up the text after the
 * last dot of the whole path in a case-sensitive table and falls back to text/html.
 * sniff_content_type recognises leading byte signatures and a few markup, XML and script openings,
 * and gives nothing otherwise. content_type takes the sniffed type when there is one and the
 * extension's type when there is not. A path ending in .svg is never sniffed.
 */
#include "shell/protocol/content_type.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "printable.hpp"

namespace {

using namespace std::string_literals;
using qm::protocol::content_type;
using qm::protocol::content_type_for_extension;
using qm::protocol::sniff_content_type;

// One request path and the type its extension must give; PrintTo shows only the path, through
// printable, in test output.
struct extension_case {
    const char* path;
    const char* type;
};

void PrintTo(const extension_case& c, std::ostream* os) {
    *os << qm::test::printable(c.path);
}

class extension_table : public testing::TestWithParam<extension_case> {};

TEST_P(extension_table, gives_the_type) {
    // The table alone first; the next check runs the same path through content_type with text that
    // sniffs as nothing.
    EXPECT_EQ(content_type_for_extension(GetParam().path), GetParam().type) << GetParam().path;
    // Content that sniffs as nothing leaves the decision to the extension.
    EXPECT_EQ(content_type("plain words", GetParam().path), GetParam().type) << GetParam().path;
}

// The last dot is searched across the whole path: for v1.2/readme the text after it is 2/readme,
// which the table does not know, so the answer is text/html; for a.tar.json it is json.
INSTANTIATE_TEST_SUITE_P(
    cases, extension_table,
    testing::Values(extension_case{"a.css", "text/css"}, extension_case{"a.less", "text/css"},
                    extension_case{"a.sass", "text/css"}, extension_case{"a.styl", "text/css"},
                    extension_case{"a.csv", "text/csv"}, extension_case{"a.html", "text/html"},
                    extension_case{"a.ico", "image/vnd.microsoft.icon"}, extension_case{"a.js", "text/javascript"},
                    extension_case{"a.mjs", "text/javascript"}, extension_case{"a.json", "application/json"},
                    extension_case{"a.jsonld", "application/ld+json"}, extension_case{"a.mp4", "video/mp4"},
                    extension_case{"a.bin", "application/octet-stream"}, extension_case{"a.rtf", "application/rtf"},
                    extension_case{"a.svg", "image/svg+xml"}, extension_case{"a.txt", "text/plain"},
                    // Anything else, or no ".", is HTML.
                    extension_case{"a.png", "text/html"}, extension_case{"a.wasm", "text/html"},
                    extension_case{"index", "text/html"}, extension_case{"", "text/html"},
                    extension_case{"a.", "text/html"},
                    // The text after the last "." of the whole path, even across a "/".
                    extension_case{"assets/index-RbUMMuHF.css", "text/css"},
                    extension_case{"a.tar.json", "application/json"}, extension_case{"v1.2/readme", "text/html"},
                    // Extensions match case-sensitively, as the table lists them.
                    extension_case{"A.CSS", "text/html"}, extension_case{"a.Js", "text/html"}));

// Held as std::string so that embedded NUL and high bytes survive.
struct sniff_case {
    std::string bytes;
    const char* type; // null when nothing is recognised
};

void PrintTo(const sniff_case& c, std::ostream* os) {
    *os << qm::test::printable(c.bytes, 24);
}

class sniffing : public testing::TestWithParam<sniff_case> {};

TEST_P(sniffing, recognises_signatures) {
    // A case with a null type requires the optional to stay empty.
    const auto sniffed = sniff_content_type(GetParam().bytes);
    if (GetParam().type) {
        ASSERT_TRUE(sniffed.has_value()) << GetParam().bytes;
        EXPECT_EQ(*sniffed, GetParam().type) << GetParam().bytes;
    } else {
        // value_or prints what was sniffed when a type comes back that should not.
        EXPECT_FALSE(sniffed.has_value()) << GetParam().bytes << " sniffed as " << sniffed.value_or("");
    }
}

// Each case pairs a signature or markup opening with its type. HTML is recognised after leading
// whitespace and in any letter case. The tar signature sits 257 bytes in, so sniffing looks past
// the start of the data. Literals carry the s suffix so NUL bytes are kept. Some are split after a
// hex escape because \x would otherwise swallow a following hex digit such as f or 7.
INSTANTIATE_TEST_SUITE_P(
    known, sniffing,
    testing::Values(sniff_case{"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
                    sniff_case{"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"}, sniff_case{"GIF89a\x01\0"s, "image/gif"},
                    sniff_case{"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
                    sniff_case{"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
                    sniff_case{"\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
                    sniff_case{"\0\0\0\x20"
                               "ftypisom\0\0\2\0"s,
                               "video/mp4"},
                    sniff_case{"\0\0\0\x1C"
                               "ftypavif\0\0\0\0"s,
                               "image/avif"},
                    sniff_case{"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04\x42\xF3\x81\x08"
                               "\x42\x82\x84webm"s,
                               "video/webm"},
                    sniff_case{"\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, "video/x-matroska"},
                    sniff_case{"RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"}, sniff_case{"ID3\x04\0\0"s, "audio/mpeg"},
                    sniff_case{"OggS\0\2"s, "audio/ogg"}, sniff_case{"%PDF-1.7\n"s, "application/pdf"},
                    sniff_case{"PK\x03\x04\x14\0"s, "application/zip"},
                    sniff_case{"\x1F\x8B\x08\0\0\0\0\0"s, "application/gzip"},
                    sniff_case{"BZh91AY&SY"s, "application/x-bzip2"},
                    sniff_case{"\xFD"
                               "7zXZ\0\0"s,
                               "application/x-xz"},
                    sniff_case{"7z\xBC\xAF\x27\x1C\0\4"s, "application/x-7z-compressed"},
                    sniff_case{std::string(257, '\0') + "ustar\0"
                                                        "00"s,
                               "application/x-tar"},
                    sniff_case{"\0asm\1\0\0\0"s, "application/wasm"}, sniff_case{"wOF2\0\1\0\0"s, "font/woff2"},
                    sniff_case{"<!doctype html><html>", "text/html"}, sniff_case{"<!DOCTYPE HTML>", "text/html"},
                    sniff_case{"\n\t  <html lang=\"zh\">", "text/html"}, sniff_case{"<HeAd>", "text/html"},
                    sniff_case{"<script type=module>", "text/html"}, sniff_case{"<p>text", "text/html"},
                    sniff_case{"<!-- comment -->", "text/html"}, sniff_case{"<?xml version=\"1.0\"?><a/>", "text/xml"},
                    sniff_case{"#!/bin/sh\necho hi\n", "text/x-shellscript"}));

// What the page's own scripts and style sheets look like must never sniff as anything, nor
// should text that merely starts like a tag or a signature.
INSTANTIATE_TEST_SUITE_P(
    not_recognised, sniffing,
    testing::Values(sniff_case{"import{i as n}from\"./index-DDKR8dL4.js\";", nullptr},
                    sniff_case{"(function(){\"use strict\";})();", nullptr},
                    sniff_case{"const e=document.getElementById(\"x\");", nullptr},
                    sniff_case{"export default 1;", nullptr}, sniff_case{":root{--a:1}body{margin:0}", nullptr},
                    sniff_case{"@charset \"UTF-8\";*{box-sizing:border-box}", nullptr},
                    sniff_case{"html,body{margin:0}", nullptr}, sniff_case{"", nullptr},
                    sniff_case{"plain words", nullptr}, sniff_case{"{\"json\":true}", nullptr},
                    // A tag name must end with a space or ">".
                    sniff_case{"<htmlx>", nullptr}, sniff_case{"<a", nullptr}, sniff_case{"<br/>", nullptr},
                    sniff_case{"<bx>", nullptr}, sniff_case{"<p-1>", nullptr}, sniff_case{"x<html>", nullptr},
                    // Short text that starts with a signature's letters but lacks the rest of it.
                    sniff_case{"BMW cars\nand more text", nullptr}, sniff_case{"BZh is a prefix", nullptr},
                    sniff_case{"RIFFRAFF and more", nullptr}, sniff_case{"#", nullptr},
                    sniff_case{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr}));

// Script and style text sniffs as nothing, so each file's extension decides its type.
TEST(content_type, page_files_have_their_types) {
    EXPECT_EQ(content_type("<!doctype html>\n<html lang=\"zh-CN\">", "index.html"), "text/html");
    EXPECT_EQ(content_type("import{i as n}from\"./index-DDKR8dL4.js\";", "assets/index-RMtjDaoV.js"),
              "text/javascript");
    EXPECT_EQ(content_type("(()=>{})();", "assets/index-DDKR8dL4.js"), "text/javascript");
    EXPECT_EQ(content_type(":root{--a:1}", "assets/index-RbUMMuHF.css"), "text/css");
}

TEST(content_type, sniffed_type_wins_over_the_extension) {
    // Markup under a .js name comes back typed text/html, so a missing script's fallback is typed
    // by what it holds.
    EXPECT_EQ(content_type("<!doctype html>", "assets/missing.js"), "text/html");
    EXPECT_EQ(content_type("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "logo.txt"), "image/png");
}

// The .svg extension wins even over bytes that would sniff as XML or HTML; under .xml the same XML
// sniffs as text/xml.
TEST(content_type, svg_request_is_never_sniffed) {
    EXPECT_EQ(content_type("<?xml version=\"1.0\"?><svg/>", "icon.svg"), "image/svg+xml");
    EXPECT_EQ(content_type("<html>", "icon.svg"), "image/svg+xml");
    EXPECT_EQ(content_type("<?xml version=\"1.0\"?><svg/>", "icon.xml"), "text/xml");
}

} // namespace
