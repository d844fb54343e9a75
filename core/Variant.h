#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

class NamedVariant;

// The system's dynamic value and the in-memory form of every JSON document: void (JSON null),
// bool, int, double, string, object (members in insertion order) or array. A value owns its
// heap payload and copies are deep. All-zero storage is the void value, so values live in
// Array like any other element.
class Variant
{
public:
    enum Type : int32_t
    {
        TypeVoid = 0,
        TypeBool = 1,
        TypeInt = 2,
        TypeDouble = 3,
        TypeString = 4,
        TypeObject = 5,
        TypeArray = 6
    };

    constexpr Variant() noexcept {}
    explicit Variant(Type kind);
    Variant(bool value) noexcept : type(TypeBool) { payload.b = value; }
    Variant(int32_t value) noexcept : type(TypeInt) { payload.i = value; }
    Variant(double value) noexcept : type(TypeDouble) { payload.d = value; }
    Variant(const String& value);
    Variant(const char* text);
    Variant(const Array<NamedVariant>& members);

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    Variant& operator=(bool value);
    Variant& operator=(int32_t value);
    Variant& operator=(double value);
    Variant& operator=(const String& value);
    Variant& operator=(const Array<Variant>& elements);
    Variant& operator=(const Array<NamedVariant>& members);
    ~Variant() { reset(); }

    // Frees the heap payload and leaves the value void.
    void reset() noexcept;
    void swap(Variant& other) noexcept;

    static const Variant nullVariant;

    Type getType() const noexcept { return type; }
    bool isVoid() const noexcept { return type == TypeVoid; }
    bool isBool() const noexcept { return type == TypeBool; }
    bool isInt() const noexcept { return type == TypeInt; }
    bool isDouble() const noexcept { return type == TypeDouble; }
    bool isNumber() const noexcept { return type == TypeInt || type == TypeDouble; }
    bool isString() const noexcept { return type == TypeString; }
    bool isObject() const noexcept { return type == TypeObject; }
    bool isArray() const noexcept { return type == TypeArray; }

    // Typed reads; on a value of another kind they give false, 0, 0.0 or a null string.
    bool getBool() const noexcept { return type == TypeBool && payload.b; }
    int32_t getInt() const noexcept { return type == TypeInt ? payload.i : 0; }
    double getDouble() const noexcept { return type == TypeDouble ? payload.d : 0.0; }
    String getString() const;
    Array<NamedVariant> getObject() const;
    // An int or a double as float; 0 for every other kind.
    float toFloat() const noexcept;

    // The held string, member list or element list. The changing forms first turn a value of
    // another kind into an empty one of theirs; the read-only forms give an empty one.
    String& asString();
    const String& asString() const;
    Array<NamedVariant>& asObject();
    const Array<NamedVariant>& asObject() const;
    Array<Variant>& asArray();
    const Array<Variant>& asArray() const;

    // Members of an object value, found by exact name; nullVariant when absent, also on a
    // value that is not an object.
    const Variant& getProperty(const String& name) const;
    bool hasProperty(const String& name) const;
    // Replaces the value of the first member of that name, or appends a new member; a value
    // that is not an object becomes an empty object first.
    void setProperty(const String& name, const Variant& value);
    void setProperty(const String& name, Variant&& value);
    int getNumProperties() const noexcept;
    // nullString and nullVariant for an index outside the members.
    const String& getPropertyName(int index) const;
    const Variant& getPropertyValue(int index) const;

    // Void equals nothing, not even void; doubles compare numerically; objects and arrays
    // compare member by member, in order.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

private:
    int findProperty(const String& name) const;

    Type type = TypeVoid;
    union Payload
    {
        bool b;
        int32_t i;
        double d;
        String* s;
        Array<NamedVariant>* o;
        Array<Variant>* a;
    } payload{};
};

// One member of an object value.
class NamedVariant
{
public:
    NamedVariant() = default;
    NamedVariant(const String& n, const Variant& v) : name(n), value(v) {}
    NamedVariant(const String& n, Variant&& v) : name(n), value(std::move(v)) {}

    Variant& getValue() noexcept { return value; }
    const Variant& getValue() const noexcept { return value; }

    // Both names non-null and equal, and the values equal.
    friend bool operator==(const NamedVariant& a, const NamedVariant& b)
    {
        return a.name.equals(b.name) && a.value == b.value;
    }

    String name;
    Variant value;
};

} // namespace Pyrane
