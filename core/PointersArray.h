#pragma once

#include "core/Array.h"

namespace Pyrane
{

// An array of pointers that does not own what they point to; it adds a gap-closing move and a
// resize that hash maps use for their bucket arrays.
template <typename T> class PointersArray : public Array<T*>
{
    using Base = Array<T*>;

public:
    PointersArray() : Base(16) {}

    // n null pointers.
    explicit PointersArray(int n) : Base(n) { this->setSizeUnchecked(n > 0 ? n : 0); }

    using Base::move;

    // With closeGap, the pointer takes position `to` and leaves null at `from`, using up the
    // nearest null position between the two; without a null there, the plain move.
    virtual void move(int from, int to, bool closeGap)
    {
        if (!closeGap || from == to || !this->inRange(from) || !this->inRange(to))
        {
            Base::move(from, to);
            return;
        }
        T** p = this->data();
        if (to < from)
        {
            for (int k = to; k < from; ++k)
                if (p[k] == nullptr)
                {
                    T* moving = p[from];
                    for (int i = k; i > to; --i)
                        p[i] = p[i - 1];
                    p[to] = moving;
                    p[from] = nullptr;
                    return;
                }
        }
        else
        {
            for (int k = to; k > from; --k)
                if (p[k] == nullptr)
                {
                    T* moving = p[from];
                    for (int i = k; i < to; ++i)
                        p[i] = p[i + 1];
                    p[to] = moving;
                    p[from] = nullptr;
                    return;
                }
        }
        Base::move(from, to);
    }

    // Sets the size to n; positions that become live hold null pointers.
    virtual void resize(int n)
    {
        if (n < 0)
            n = 0;
        this->ensureCapacity(n);
        if (n < this->size())
            this->destroyRange(n, this->size());
        this->setSizeUnchecked(n);
    }
};

// How the owning containers delete an element.
template <typename T> struct ObjectAllocator
{
    static void deleteObject(T* object) { delete object; }
};

// The operations the owning array and the owning set share. They work through the array's
// public operations, so removals run through the owner's deleting `remove`.
template <typename T, typename Allocator> struct OwnedPointers
{
    static void deleteObject(T* object)
    {
        if (object != nullptr)
            Allocator::deleteObject(object);
    }

    static void deleteAt(Array<T*>& a, int index)
    {
        deleteObject(a[index]);
        a[index] = nullptr;
    }

    static void deleteRange(Array<T*>& a, int from, int to)
    {
        for (int i = from < 0 ? 0 : from; i < to && i < a.size(); ++i)
            deleteAt(a, i);
    }

    // Stores p at index and deletes the object it replaces; false when p is already there.
    static bool replace(Array<T*>& a, int index, T* p)
    {
        if (index < 0 || index >= a.size() || a[index] == p)
            return false;
        T* replaced = a[index];
        a[index] = p;
        deleteObject(replaced);
        return true;
    }

    // Removes the first element equal to each pointer of other; later duplicates stay.
    static void removeEach(Array<T*>& a, const Array<T*>& other)
    {
        const Array<T*> targets(other);
        for (T* target : targets)
        {
            const int i = a.indexOf(target);
            if (i >= 0)
                a.remove(i);
        }
    }

    static void retainOnly(Array<T*>& a, const Array<T*>& other)
    {
        const Array<T*> keep(other);
        int i = 0;
        while (i < a.size())
        {
            if (keep.indexOf(a[i]) >= 0)
                ++i;
            else
                a.remove(i);
        }
    }
};

// A pointer array that owns the objects it points to and deletes each one it drops
// (removal, replacement, clear, reset, shrinking resize, destruction).
template <typename T, typename Allocator = ObjectAllocator<T>>
class OwnedPointersArray : public PointersArray<T>, private Uncopyable
{
    using Base = PointersArray<T>;
    using Plain = Array<T*>;
    using Owned = OwnedPointers<T, Allocator>;

public:
    OwnedPointersArray() = default;
    explicit OwnedPointersArray(int n) : Base(n) {}

    ~OwnedPointersArray() override { Owned::deleteRange(*this, 0, this->size()); }

    bool set(int index, T* const& p) override { return Owned::replace(*this, index, p); }
    void removeAll(const Plain& other) override { Owned::removeEach(*this, other); }
    void retainAll(const Plain& other) override { Owned::retainOnly(*this, other); }

    // The storage and the capacity stay.
    void clear() override
    {
        Owned::deleteRange(*this, 0, this->size());
        Plain::removeFrom(0);
    }

    void resetElements() override { Owned::deleteRange(*this, 0, this->size()); }

    T* remove(int index) override
    {
        Owned::deleteObject(Plain::remove(index));
        return nullptr;
    }

    void removeRange(int from, int to, bool inclusive) override
    {
        Owned::deleteRange(*this, from, inclusive ? to + 1 : to);
        Plain::removeRange(from, to, inclusive);
    }

    void removeFrom(int index) override
    {
        Owned::deleteRange(*this, index, this->size());
        Plain::removeFrom(index);
    }

    bool addAll(const Plain& other) override
    {
        const Plain items(other);
        for (T* p : items)
            this->add(p);
        return true;
    }

    void resize(int n) override
    {
        Owned::deleteRange(*this, n, this->size());
        Base::resize(n);
    }
};

} // namespace Pyrane
