/*
 * Keeps a growable byte string in malloc'd memory and formats text into it with its own printf
 * engine. text stays null until the first growth, and c_str then gives an empty text. len excludes
 * the terminating NUL and cap counts allocated bytes. Every growth goes through grow, which leaves
 * the string as it was when realloc fails or the size would pass 32 bits; appends then drop their
 * bytes. Appends that could read from the string's own buffer copy it first, and formatting is
 * built in a separate string and then appended or swapped in. Besides %s, %c and the numeric
 * conversions, the engine has %a, %m and %r, which escape text with backslashes, as XML
 * references, or as URL percent codes.
 */
#include "base/my_string.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/parse.h"
#include "base/regular_file.h"

const Tmy_string my_string_empty;

namespace {

// What c_str returns while no buffer exists.
const char empty_text[1] = {0};

// Longest conversion directive the engine collects, conversion character included.
constexpr unsigned max_spec = 31;

bool is_spec_char(char c)
{
    // strchr also finds the terminator when asked for '\0', hence the second test.
    return std::strchr("-+ #0123456789.lhLqjzt", c) != nullptr && c != '\0';
}

// Decodes one well-formed UTF-8 sequence of 2 to 4 bytes at p (at most `left`
// bytes); returns its length and the code point, 0 when the bytes are no such
// sequence or name a character XML cannot hold.
unsigned utf8_sequence(const unsigned char* p, unsigned left, unsigned* code_point)
{
    // The lead byte sets the length and its payload bits. 0xC2 as the lowest two-byte lead already
    // rules out overlong two-byte forms; the smallest table below catches the longer ones.
    // Example: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9 = 233, with length 2, while E0 80 80 gives 0,
    // below 0x800, and is refused.
    unsigned need;
    unsigned cp;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        need = 2;
        cp = p[0] & 0x1Fu;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        need = 3;
        cp = p[0] & 0x0Fu;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        need = 4;
        cp = p[0] & 0x07u;
    } else {
        return 0;
    }
    if (left < need)
        return 0;
    for (unsigned i = 1; i < need; ++i) {
        if ((p[i] & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    *code_point = cp;
    return need;
}

// Example: "é" in UTF-8 becomes "&#233;", and so does the lone byte 0xE9 through the Latin-1
// branch. Control bytes other than tab, newline and CR are dropped.
void append_xml_escaped(Tmy_string* s, const unsigned char* p, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '<': s->append("&lt;"); continue;
        case '>': s->append("&gt;"); continue;
        case '&': s->append("&amp;"); continue;
        case '"': s->append("&quot;"); continue;
        case '\'': s->append("&apos;"); continue;
        default: break;
        }
        if (c < 32) {
            // XML has no way to hold the other control characters, not even as references.
            if (c == '\t' || c == '\n' || c == '\r')
                s->appendf("&#%d;", c);
        } else if (c >= 128) {
            unsigned cp = 0;
            const unsigned used = utf8_sequence(p + i, n - i, &cp);
            if (used) {
                s->appendf("&#%d;", static_cast<int>(cp));
                // Skips the continuation bytes; the loop's own ++i skips the last one.
                i += used - 1;
            } else {
                s->appendf("&#%d;", c);  // not UTF-8: taken as Latin-1
            }
        } else {
            s->append(reinterpret_cast<const char*>(p + i), 1);
        }
    }
}

void append_url_encoded(Tmy_string* s, const unsigned char* p, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // Letters, digits and the unreserved marks pass unchanged; any other byte becomes %XX, a
        // blank becoming "%20".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-_.!*'()", c) != nullptr) {
            // A NUL byte matches the strchr test through the terminator and is dropped here, not
            // encoded.
            if (c != 0)
                s->append(reinterpret_cast<const char*>(p + i), 1);
        } else {
            s->appendf("%%%02X", c);
        }
    }
}

void append_backslash_escaped(Tmy_string* s, const char* p, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        if (p[i] == '\'' || p[i] == '"' || p[i] == '\\')
            s->append("\\", 1);
        s->append(p + i, 1);
    }
}

void append_escaped_bytes(Tmy_string* s, const char* text, unsigned n, int kind)
{
    // An unknown kind appends nothing.
    switch (kind) {
    case ESCAPE_BACKSLASH: append_backslash_escaped(s, text, n); break;
    case ESCAPE_XML: append_xml_escaped(s, reinterpret_cast<const unsigned char*>(text), n); break;
    case ESCAPE_URL: append_url_encoded(s, reinterpret_cast<const unsigned char*>(text), n); break;
    default: break;
    }
}

bool is_blank(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The collected directive without its length modifiers, for the runtime's
// formatter: every integer argument is read as 32 bits ("ll" as 64), every
// floating one as a double.
bool runtime_spec(const char* spec, unsigned n, char* out)
{
    unsigned k = 0;
    unsigned ells = 0;
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (spec[i] == 'l')
            ++ells;
        if (!std::strchr("lhLqjzt", spec[i]))
            out[k++] = spec[i];
    }
    const bool wide = ells >= 2 && std::strchr("diuxX", spec[n - 1]);
    if (wide) {
        out[k++] = 'l';
        out[k++] = 'l';
    }
    out[k++] = spec[n - 1];
    out[k] = '\0';
    return wide;
}

}  // namespace

Tmy_string::Tmy_string(const char* initial)
{
    // A null initial leaves the string empty, since append ignores null.
    append(initial);
}

Tmy_string::Tmy_string(const Tmy_string& other)
{
    if (other.len)
        append(other.text, other.len);
}

Tmy_string::Tmy_string(Tmy_string&& other) noexcept
{
    // Takes the other string's buffer by swapping; the other gets this one's freshly built state.
    swap(other);
}

Tmy_string& Tmy_string::operator=(const Tmy_string& other)
{
    if (this != &other) {
        Tmy_string copy(other);
        swap(copy);
    }
    return *this;
}

Tmy_string& Tmy_string::operator=(Tmy_string&& other) noexcept
{
    if (this != &other) {
        // Cleared first, so the moved-from string ends empty instead of holding this one's old
        // buffer.
        clear();
        swap(other);
    }
    return *this;
}

Tmy_string::~Tmy_string()
{
    std::free(text);
}

void Tmy_string::swap(Tmy_string& other) noexcept
{
    std::swap(cap, other.cap);
    std::swap(len, other.len);
    std::swap(text, other.text);
    std::swap(flag, other.flag);
}

void Tmy_string::clear()
{
    std::free(text);
    text = nullptr;
    cap = 0;
    len = 0;
}

bool Tmy_string::grow(unsigned extra)
{
    // Counts the terminating NUL and is computed in 64 bits, so len + extra cannot wrap.
    const unsigned long long need = static_cast<unsigned long long>(len) + extra + 1;
    if (need < cap)
        return true;
    // Steps of 128 bytes for short texts; half the capacity once that is more,
    // so that a text of megabytes built byte by byte (an escaped XML value)
    // is not copied once per 128 bytes.
    const unsigned long long step = cap / 2 > 128 ? cap / 2 : 128;
    const unsigned long long bigger = std::min(static_cast<unsigned long long>(cap) + step, 0xFFFFFFFFull);
    const unsigned long long wanted = need > bigger ? need : bigger;
    if (wanted > 0xFFFFFFFFull)
        return false;
    char* fresh = static_cast<char*>(std::realloc(text, wanted));
    if (!fresh)
        return false;
    // Re-terminates at len, which matters for the first buffer, where realloc of null returned
    // uninitialised bytes.
    fresh[len] = '\0';
    text = fresh;
    cap = static_cast<unsigned>(wanted);
    return true;
}

bool Tmy_string::reserve(unsigned total)
{
    // total includes the NUL. Since total exceeds cap here and cap exceeds len, total - len - 1
    // cannot underflow.
    return total <= cap || grow(total - len - 1);
}

bool Tmy_string::owns(const char* p) const
{
    return text && p >= text && p < text + cap;
}

void Tmy_string::append(const char* data, unsigned n)
{
    if (!data)
        return;
    // A length of 0 means data is NUL-terminated and is measured, so an explicit empty append
    // cannot be expressed.
    if (n == 0)
        n = static_cast<unsigned>(std::strlen(data));
    if (n == 0)
        return;
    if (owns(data)) {
        // Growing would move the bytes being appended: take a copy first.
        Tmy_string copy;
        copy.append(data, n);
        append(copy.text, n);
        return;
    }
    // A failed growth drops the whole append and leaves the string unchanged.
    if (!grow(n))
        return;
    std::memcpy(text + len, data, n);
    len += n;
    text[len] = '\0';
}

void Tmy_string::assign(const char* value)
{
    // A null value keeps the old contents. The new text is built apart, so value may point into
    // this string.
    if (!value)
        return;
    Tmy_string fresh(value);
    swap(fresh);
}

void Tmy_string::assignString(const Tmy_string* other)
{
    if (other == this)
        return;
    clear();
    appendString(other);
}

void Tmy_string::appendString(const Tmy_string* other)
{
    // Measures other with strlen, so it stops at other's first NUL byte, not at its len.
    if (other && other->text)
        append(other->text, static_cast<unsigned>(std::strlen(other->text)));
}

// Returns how many bytes were copied; the stop character itself is neither copied nor counted.
int Tmy_string::appendUntil(const char* source, char stop)
{
    if (!source)
        return 0;
    unsigned n = 0;
    while (source[n] && source[n] != stop)
        ++n;
    if (n)
        append(source, n);
    return static_cast<int>(n);
}

const char* Tmy_string::c_str() const
{
    return text ? text : empty_text;
}

bool Tmy_string::startsWith(const char* prefix) const
{
    return text && text_starts_with_nocase(text, prefix);
}

int Tmy_string::toInt(unsigned position) const
{
    // A position at or past the end gives 0.
    if (position >= len)
        return 0;
    const char* at = text + position;
    // One whole 32-bit number, decimal or with "0x" hex; 0 for anything else.
    if (len >= position + 3 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        unsigned long long value = 0;
        parse_hex_number(at + 2, UINT32_MAX, &value, nullptr);
        // Read as 32 unsigned bits and cast to int, so 0xFFFFFFFF comes back as -1.
        return static_cast<int>(static_cast<unsigned>(value));
    }
    long long value = 0;
    parse_whole_number(at, 0, UINT32_MAX, &value, nullptr);
    return static_cast<int>(static_cast<unsigned>(value));
}

// Returns 0 when read and 1 on failure. The string is emptied first, so a failure leaves it empty.
// When the open fails, filling error is left to open_regular_file.
int Tmy_string::loadFile(const char* path, Tfile_read_error* error)
{
    clear();
    FILE* file = open_regular_file(path, error);
    if (!file)
        return 1;
    errno = 0;  // what follows sets it when it fails
    int result = 1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // The size is found by seeking to the end. A file too big for a 32-bit capacity is
        // refused.
        if (size >= 0 && static_cast<unsigned long long>(size) < 0xFFFFFFFFull && std::fseek(file, 0, SEEK_SET) == 0) {
            char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
            if (buffer) {
                const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file);
                // fread may return fewer bytes than the size; len is what was actually read.
                buffer[got] = '\0';
                text = buffer;
                cap = static_cast<unsigned>(size) + 1;
                len = static_cast<unsigned>(got);
                result = 0;
            }
        }
    }
    const int error_number = errno;
    std::fclose(file);
    if (result != 0 && error) {
        *error = Tfile_read_error();
        error->fault = Tfile_fault::unreadable;
        // EIO stands in when the failing step set no errno.
        error->error_number = error_number ? error_number : EIO;
    }
    return result;
}

void Tmy_string::printf(const char* format, ...)
{
    if (!format)
        return;
    // Formatted apart and swapped in, so an argument may point into this string.
    Tmy_string result;
    va_list args;
    va_start(args, format);
    result.appendFormatted(format, args);
    va_end(args);
    // The string's own flag survives: the swap would otherwise bring in the fresh string's flag.
    result.flag = flag;
    swap(result);
}

void Tmy_string::appendf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vappendf(format, args);
    va_end(args);
}

void Tmy_string::vappendf(const char* format, va_list args)
{
    if (!format)
        return;
    // Formatted apart: an argument may point into this string, whose buffer moves
    // when it grows.
    Tmy_string piece;
    piece.appendFormatted(format, args);
    if (piece.len)
        append(piece.text, piece.len);
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif

// Plain runs are appended in one piece. A directive gathers at most 29 flag, width or length
// characters, then takes the next character as its conversion.
void Tmy_string::appendFormatted(const char* format, va_list args)
{
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* run = p;
            while (*p && *p != '%')
                ++p;
            append(run, static_cast<unsigned>(p - run));
            continue;
        }
        char spec[max_spec + 1];
        unsigned n = 0;
        spec[n++] = *p++;
        // Stopping at max_spec - 1 leaves room in spec for the conversion and the NUL.
        while (*p && is_spec_char(*p) && n < max_spec - 1)
            spec[n++] = *p++;
        if (!*p) {
            append(spec, n);  // the format ends inside a directive: kept as text
            break;
        }
        const char conversion = *p++;
        spec[n++] = conversion;
        spec[n] = '\0';
        switch (conversion) {
        case '%':
            append("%", 1);
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            // A %c of NUL appends nothing.
            if (c)
                append(&c, 1);
            break;
        }
        case 's':
        case 'a':
        case 'm':
        case 'r': {
            const char* arg = va_arg(args, const char*);
            // A null %s, %a, %m or %r argument appends nothing.
            if (!arg)
                break;
            const unsigned arg_len = static_cast<unsigned>(std::strlen(arg));
            if (conversion == 's')
                append(arg, arg_len);
            else
                append_escaped_bytes(this, arg, arg_len, conversion == 'a' ? ESCAPE_BACKSLASH : conversion == 'm' ? ESCAPE_XML : ESCAPE_URL);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            char plain[max_spec + 2];
            const bool wide = runtime_spec(spec, n, plain);
            const bool floating = std::strchr("efgEG", conversion) != nullptr;
            const bool is_signed = conversion == 'd' || conversion == 'i';
            double d = 0;
            long long ll = 0;
            unsigned long long ull = 0;
            int i32 = 0;
            unsigned u32 = 0;
            // The argument is read with the type the reduced directive prints, so va_arg and
            // snprintf agree.
            if (floating)
                d = va_arg(args, double);
            else if (wide && is_signed)
                ll = va_arg(args, long long);
            else if (wide)
                ull = va_arg(args, unsigned long long);
            else if (is_signed)
                i32 = va_arg(args, int);
            else
                u32 = va_arg(args, unsigned);
            auto format_into = [&](char* out, size_t room) {
                if (floating)
                    return std::snprintf(out, room, plain, d);
                if (wide && is_signed)
                    return std::snprintf(out, room, plain, ll);
                if (wide)
                    return std::snprintf(out, room, plain, ull);
                if (is_signed)
                    return std::snprintf(out, room, plain, i32);
                return std::snprintf(out, room, plain, u32);
            };
            // First measured with a null buffer, then printed straight into the grown buffer.
            // grow(need) leaves room for need bytes plus the NUL that snprintf writes. A failed or
            // empty conversion appends nothing.
            const int need = format_into(nullptr, 0);
            if (need <= 0 || !grow(static_cast<unsigned>(need)))
                break;
            format_into(text + len, static_cast<size_t>(need) + 1);
            len += static_cast<unsigned>(need);
            break;
        }
        default:
            append(spec, n);  // not a conversion of this engine: kept as text
            break;
        }
    }
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

void Tmy_string::appendHex(const void* data, unsigned n)
{
    if (!data || n == 0)
        return;
    // One growth for the whole hex text, two characters per byte.
    if (!grow(n * 2))
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (unsigned i = 0; i < n; ++i) {
        text[len++] = hex_char(bytes[i] >> 4);
        text[len++] = hex_char(bytes[i]);
    }
    text[len] = '\0';
}

void Tmy_string::appendXmlEscaped(const char* source, unsigned n)
{
    if (!source)
        return;
    if (n == 0)
        n = static_cast<unsigned>(std::strlen(source));
    Tmy_string escaped;
    append_xml_escaped(&escaped, reinterpret_cast<const unsigned char*>(source), n);
    appendString(&escaped);
}

void Tmy_string::appendBackslashHex(const char* data, unsigned n, int escape)
{
    if (!data)
        return;
    if (n == 0)
        n = static_cast<unsigned>(std::strlen(data));
    Tmy_string out;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // Letters, digits and '_' pass unchanged. Any other byte becomes \XX when escape is 1 and
        // is dropped otherwise, so with escape 1, "a b" gives "a\20b".
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            out.append(data + i, 1);
        else if (escape == 1)
            out.appendf("\\%02X", c);
    }
    appendString(&out);
}

void Tmy_string::appendBackslashHexDecoded(const char* data, unsigned n)
{
    if (!data)
        return;
    if (n == 0)
        n = static_cast<unsigned>(std::strlen(data));
    Tmy_string out;
    for (unsigned i = 0; i < n; ++i) {
        if (data[i] != '\\') {
            out.append(data + i, 1);
            continue;
        }
        // Example: in "ab\4" the escape at index 2 has only one of its two digits, so it and
        // everything after it are dropped.
        if (i + 2 >= n)
            break;  // an escape cut short by the end is dropped
        const char byte = static_cast<char>((hex_value(data[i + 1], nullptr) << 4) | hex_value(data[i + 2], nullptr));
        out.append(&byte, 1);
        i += 2;
    }
    // Decoded bytes may hold NUL: append with the explicit length.
    if (out.length())
        append(out.c_str(), out.length());
}

void Tmy_string::trim()
{
    // Blanks here are NUL, tab, newline, CR and space. The flag is kept across the swap.
    Tmy_string trimmed;
    my_string_append_trimmed(&trimmed, c_str());
    trimmed.flag = flag;
    swap(trimmed);
}

bool Tmy_string::equals(const char* other, int nocase) const
{
    if (!other)
        return false;
    // Case is ignored only when nocase is exactly 1.
    if (nocase == 1)
        return text_compare_nocase(c_str(), other) == 0;
    return std::strcmp(c_str(), other) == 0;
}

char Tmy_string::charAt(unsigned position) const
{
    return text && position < len ? text[position] : '\0';
}

void my_string_append(Tmy_string* s, const char* data, unsigned length)
{
    if (s)
        s->append(data, length);
}

void my_string_vappendf(Tmy_string* s, const char* format, va_list args)
{
    if (s)
        s->vappendf(format, args);
}

void my_string_appendf(Tmy_string* s, const char* format, ...)
{
    if (!s || !format)
        return;
    va_list args;
    va_start(args, format);
    s->vappendf(format, args);
    va_end(args);
}

void my_string_printf(Tmy_string* s, const char* format, ...)
{
    if (!s || !format)
        return;
    // Formatted apart and swapped in, so an argument may point into s.
    Tmy_string result;
    va_list args;
    va_start(args, format);
    result.vappendf(format, args);
    va_end(args);
    s->swap(result);
}

const char* my_string_text(const Tmy_string* s)
{
    return s ? s->c_str() : empty_text;
}

unsigned my_string_length(const Tmy_string* s)
{
    return s ? s->length() : 0;
}

bool my_string_reserve(Tmy_string* s, unsigned total)
{
    return s && s->reserve(total);
}

int my_string_load_file(Tmy_string* s, const char* path)
{
    // A null s counts as a failed load.
    return s ? s->loadFile(path) : 1;
}

void my_string_append_escaped(Tmy_string* s, const char* text, int kind)
{
    if (!s || !text)
        return;
    Tmy_string escaped;
    append_escaped_bytes(&escaped, text, static_cast<unsigned>(std::strlen(text)), kind);
    s->appendString(&escaped);
}

void my_string_append_trimmed(Tmy_string* s, const char* text)
{
    if (!s || !text)
        return;
    // Leading blanks are skipped first, then trailing ones are trimmed back from the end. An
    // all-blank text appends nothing.
    const char* begin = text;
    while (*begin && is_blank(*begin))
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && is_blank(end[-1]))
        --end;
    if (end > begin)
        s->append(begin, static_cast<unsigned>(end - begin));
}

char my_string_char_at(const Tmy_string* s, unsigned position)
{
    return s ? s->charAt(position) : '\0';
}
