#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"

namespace Pyrane
{

// The system's JSON dialect: every JSON text it writes comes from JSON::toString and every one
// it reads goes through JSON::parse. The writer produces one line ("{ "a" : 1 }", "[  ]"); the
// reader accepts somewhat more (a trailing comma, text after the root, bytes other than
// structure before a member's colon). Strings know only two escapes, \\ and \". Reading takes
// time about in proportion to the length of the text, however many members or escapes it holds.
namespace JSON
{

// Nesting deeper than this is refused, so no input can exhaust the stack.
constexpr int maximumDepth = 512;

// Reads an object or array root (or nothing but white space, giving void) into value. On
// failure the result carries the reader's message and value must not be used.
Result parse(const String& text, Variant& value);

// The single-line text of a value; a void root is the empty text, which the reader reads as
// void. Numbers never follow the process locale. A double keeps six decimals (zero too, so that
// it reads back as a double), or takes the shortest exponent form when six decimals would show
// no significant digit; a double that is not finite is written as a number the reader takes
// back (NaN as 0, an infinity as the largest finite double of its sign).
String toString(const Variant& value);

// Doubles every backslash, then puts a backslash before every double quote.
String escapeString(const String& text);
// The content is normalised, then \" becomes " and each pair of backslashes one backslash; in
// one pass, so that the work grows with the length alone.
String unescapeString(const String& text);

// An object that converts itself to and from a JSON value.
class Convertible
{
public:
    // Writes the members into object, which the caller made as an empty object value.
    virtual void toJSON(Variant& object) const = 0;
    virtual Result fromJSON(const Variant& value) = 0;
    virtual ~Convertible() = default;
};

} // namespace JSON

} // namespace Pyrane
