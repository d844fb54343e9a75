/*
 * Implements a tagged value: the type field says which member of the payload union is live, and
 * strings, member lists and element lists sit on the heap, owned by one value. Copying clones the
 * heap payload, while moving and swap() only pass pointers. reset() frees the payload and returns
 * the value to void. Lookups by name go through findProperty(), and reads that find nothing return
 * references to shared empty objects.
 */
#include "core/Variant.h"

#include <utility>

namespace Pyrane
{

constinit const Variant Variant::nullVariant;

namespace
{
const String& nullText() noexcept
{
    return String::nullString;
}

const Array<NamedVariant>& noMembers()
{
    static const Array<NamedVariant> empty(0);
    return empty;
}

const Array<Variant>& noElements()
{
    static const Array<Variant> empty(0);
    return empty;
}
} // namespace

Variant::Variant(Type kind) : type(kind)
{
    switch (kind)
    {
    case TypeBool:
        payload.b = false;
        break;
    case TypeInt:
        payload.i = 0;
        break;
    case TypeDouble:
        payload.d = 0.0;
        break;
    case TypeString:
        payload.s = new String();
        break;
    case TypeObject:
        payload.o = new Array<NamedVariant>(0);
        break;
    case TypeArray:
        payload.a = new Array<Variant>(16);
        break;
    default:
        type = TypeVoid;
        break;
    }
}

Variant::Variant(const String& value) : type(TypeString)
{
    payload.s = new String(value);
}

// Without this overload a string literal would turn into a bool, since pointer-to-bool is a
// built-in conversion and wins over the one through String.
Variant::Variant(const char* text) : Variant(String(text))
{
}

Variant::Variant(const Array<NamedVariant>& members) : type(TypeObject)
{
    payload.o = new Array<NamedVariant>(members);
}

Variant::Variant(const Variant& other) : type(other.type)
{
    switch (type)
    {
    case TypeString:
        payload.s = new String(*other.payload.s);
        break;
    case TypeObject:
        payload.o = new Array<NamedVariant>(*other.payload.o);
        break;
    case TypeArray:
        payload.a = new Array<Variant>(*other.payload.a);
        break;
    default:
        payload = other.payload;
        break;
    }
}

Variant::Variant(Variant&& other) noexcept : type(other.type), payload(other.payload)
{
    // other must let go of the pointer, or both destructors would delete the same payload.
    other.type = TypeVoid;
    other.payload = {};
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other)
    {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // value as it was, and other may be an element nested inside it. The old payload leaves
        // with copy at the end of the block.
        Variant copy(other);
        swap(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other)
    {
        reset();
        swap(other);
    }
    return *this;
}

Variant& Variant::operator=(bool value)
{
    reset();
    type = TypeBool;
    payload.b = value;
    return *this;
}

Variant& Variant::operator=(int32_t value)
{
    reset();
    type = TypeInt;
    payload.i = value;
    return *this;
}

Variant& Variant::operator=(double value)
{
    reset();
    type = TypeDouble;
    payload.d = value;
    return *this;
}

Variant& Variant::operator=(const String& value)
{
    // An existing String is reused. Otherwise the temporary copies value before the move
    // assignment frees the old payload.
    if (type == TypeString)
        *payload.s = value;
    else
        *this = Variant(value);
    return *this;
}

Variant& Variant::operator=(const Array<Variant>& elements)
{
    if (type == TypeArray)
    {
        if (payload.a != &elements)
        {
            Array<Variant> copy(elements); // elements may be held inside one of ours
            // Only the contents change hands: the Array object stays, so a reference taken from
            // asArray() still refers to this value's list.
            payload.a->swapContents(copy);
        }
    }
    else
    {
        auto* copy = new Array<Variant>(elements); // elements may live inside this value
        reset();
        type = TypeArray;
        payload.a = copy;
    }
    return *this;
}

Variant& Variant::operator=(const Array<NamedVariant>& members)
{
    if (type == TypeObject)
    {
        if (payload.o != &members)
        {
            Array<NamedVariant> copy(members);
            payload.o->swapContents(copy);
        }
    }
    else
    {
        auto* copy = new Array<NamedVariant>(members);
        reset();
        type = TypeObject;
        payload.o = copy;
    }
    return *this;
}

void Variant::reset() noexcept
{
    switch (type)
    {
    case TypeString:
        delete payload.s;
        break;
    case TypeObject:
        delete payload.o;
        break;
    case TypeArray:
        delete payload.a;
        break;
    default:
        break;
    }
    // Clearing the tag makes a second reset(), such as the one in the destructor, free nothing.
    type = TypeVoid;
    payload = {};
}

void Variant::swap(Variant& other) noexcept
{
    std::swap(type, other.type);
    std::swap(payload, other.payload);
}

String Variant::getString() const
{
    return type == TypeString ? *payload.s : String();
}

Array<NamedVariant> Variant::getObject() const
{
    return type == TypeObject ? *payload.o : Array<NamedVariant>(0);
}

float Variant::toFloat() const noexcept
{
    // Large ints are rounded to what a float can hold: 16777217 gives 16777216.
    if (type == TypeInt)
        return static_cast<float>(payload.i);
    if (type == TypeDouble)
        return static_cast<float>(payload.d);
    return 0.0f;
}

String& Variant::asString()
{
    // The old content is dropped, not converted: an int 5 becomes an empty string.
    if (type != TypeString)
        *this = Variant(TypeString);
    return *payload.s;
}

const String& Variant::asString() const
{
    return type == TypeString ? *payload.s : nullText();
}

Array<NamedVariant>& Variant::asObject()
{
    if (type != TypeObject)
        *this = Variant(TypeObject);
    return *payload.o;
}

const Array<NamedVariant>& Variant::asObject() const
{
    return type == TypeObject ? *payload.o : noMembers();
}

Array<Variant>& Variant::asArray()
{
    if (type != TypeArray)
        *this = Variant(TypeArray);
    return *payload.a;
}

const Array<Variant>& Variant::asArray() const
{
    return type == TypeArray ? *payload.a : noElements();
}

// A linear search, so with duplicate names the earliest member wins. A null name matches nothing,
// and a result of 0 or more also proves that this is an object, which getProperty() relies on
// before using payload.o.
int Variant::findProperty(const String& name) const
{
    if (type != TypeObject || name.isNull())
        return -1;
    const Array<NamedVariant>& members = *payload.o;
    for (int i = 0; i < members.size(); ++i)
        if (members[i].name.equals(name))
            return i;
    return -1;
}

const Variant& Variant::getProperty(const String& name) const
{
    const int i = findProperty(name);
    return i >= 0 ? (*payload.o)[i].value : nullVariant;
}

bool Variant::hasProperty(const String& name) const
{
    return findProperty(name) >= 0;
}

void Variant::setProperty(const String& name, const Variant& value)
{
    // Copied first, because value may be a member of this same object, and adding to the list can
    // move its members.
    setProperty(name, Variant(value));
}

void Variant::setProperty(const String& name, Variant&& value)
{
    const int i = findProperty(name);
    // The search runs before asObject(), which replaces a value of another kind. In that case i is
    // -1, so the member is appended to the new list: setting a name on an int 5 leaves an object
    // with one member.
    Array<NamedVariant>& members = asObject();
    if (i >= 0)
    {
        members[i].value = std::move(value);
        return;
    }
    // An empty member goes in first and is filled in place, so value is moved and its tree is not
    // cloned.
    members.add(NamedVariant());
    NamedVariant& added = members[members.size() - 1];
    added.name = name;
    added.value = std::move(value);
}

int Variant::getNumProperties() const noexcept
{
    return type == TypeObject ? payload.o->size() : 0;
}

const String& Variant::getPropertyName(int index) const
{
    if (type != TypeObject || index < 0 || index >= payload.o->size())
        return nullText();
    return (*payload.o)[index].name;
}

const Variant& Variant::getPropertyValue(int index) const
{
    if (type != TypeObject || index < 0 || index >= payload.o->size())
        return nullVariant;
    return (*payload.o)[index].value;
}

bool operator==(const Variant& a, const Variant& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
    case Variant::TypeBool:
        return a.payload.b == b.payload.b;
    case Variant::TypeInt:
        return a.payload.i == b.payload.i;
    case Variant::TypeDouble:
        return a.payload.d == b.payload.d;
    case Variant::TypeString:
        return a.payload.s->equals(*b.payload.s);
    case Variant::TypeObject:
        // The pointer test makes an object equal to itself even when it holds a void member, which
        // by itself equals nothing.
        return a.payload.o == b.payload.o || a.payload.o->equals(*b.payload.o);
    case Variant::TypeArray:
        return a.payload.a->equals(*b.payload.a);
    default:
        return false;
    }
}

} // namespace Pyrane
