#pragma once

#include "base/xml.h"
#include "data/eeprom_attributes.h"

namespace eeprom {

// The text and word fields of the configuration elements. The compilers read
// each such attribute through these tables, so that the room of a text and
// the words of a field are written down once, and a reader of the tables (the
// tests) finds every field there.

// A text field and the bytes its record keeps for it: a longer text is
// refused whole, never cut.
struct Ttext_field {
    const char* element;
    const char* attribute;
    unsigned room;
};

// A word field and the words it takes (compared without regard to ASCII case).
struct Tword_field {
    const char* element;
    const char* attribute;
    const Tword_value* words;
    unsigned count;
};

const Ttext_field* text_fields(unsigned* count);
const Tword_field* word_fields(unsigned* count);

// The text of a field of the table: null when missing, refused (null) when it
// has more bytes than its room.
const char* attribute_text_field(Txml_element element, const char* name);
// The value of the word of a field of the table; fallback when the attribute
// is missing, and (refused, naming the words) when it holds none of them.
int attribute_word_field(Txml_element element, const char* name, int fallback);
// The word field of an element, or null.
const Tword_field* find_word_field(const char* element, const char* name);

}  // namespace eeprom
