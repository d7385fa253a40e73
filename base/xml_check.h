#pragma once

// The one check of well-formedness that every XML text the programs read goes
// through before it is parsed (xml_LoadFile, xml_ParseText and the measurement
// reader's own loader). The parser is lenient where a file could put bytes
// nobody wrote into a value: it keeps unknown entity references as text,
// wraps character references beyond Unicode modulo 2^32, writes surrogates
// as bytes, takes a bare "&" or "<" in an attribute value, skips a DOCTYPE,
// and takes bytes that are no UTF-8 as they are. So the text is refused when
// it holds
//   - a DOCTYPE;
//   - an entity reference other than &lt; &gt; &amp; &quot; &apos;;
//   - a character reference to no XML character (its digits read whole);
//   - a "&" that begins no reference, a "<" in an attribute value;
//   - bytes that are no UTF-8, or a character XML does not allow (control
//     characters but tab, LF and CR; U+FFFE, U+FFFF);
//   - a second root element, or text beside the root element;
//   - an attribute given twice, elements nested deeper than xml_depth_max,
//     an end tag that closes another element, a tag it cannot read;
//   - no element at all.
// Comments, processing instructions and CDATA sections are taken as they
// are (their characters checked). One pass over the bytes; nothing is
// allocated for a sound text but for a tag of many attributes.

#include <cstddef>

#include "base/regular_file.h"

// Deepest nesting of elements a text may have, so that the recursive walks
// over a tree (the log dump, the compilers) stay well within the stack.
constexpr int xml_depth_max = 100;

enum class Txml_check_result {
    sound,
    cut,    // the text ends inside its document; the parser says where
    fault,  // *error says where and why
};

// Checks size bytes of text (a NUL among them is a fault). On a fault, error
// (when given) gets Tfile_fault::no_xml with the place (line, element,
// attribute), the reason (detail) and what was found (subject).
Txml_check_result xml_check_text(const char* text, std::size_t size, Tfile_read_error* error);

// The line (from 1) of byte at of text.
std::size_t xml_line_of(const char* text, std::size_t at);
