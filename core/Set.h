#pragma once

#include "core/PointersArray.h"

namespace Pyrane
{

// An array that refuses an element equal to one it holds. A null String equals nothing, so a
// set of strings accepts any number of null strings.
template <typename T> class Set : public Array<T>
{
    using Base = Array<T>;

public:
    using Base::Base;

    bool set(int index, const T& e) override
    {
        if (this->indexOf(e) >= 0)
            return false;
        return Base::set(index, e);
    }

    // An index past the size appends.
    bool insert(int index, const T& e) override
    {
        if (this->indexOf(e) >= 0)
            return false;
        return Base::insert(index, e);
    }

    bool insertFirst(const T& e) override
    {
        if (this->indexOf(e) >= 0)
            return false;
        return this->insert(0, e);
    }

    bool insertLast(const T& e) override
    {
        if (this->indexOf(e) >= 0)
            return false;
        return this->insert(this->size(), e);
    }

    // The position advances past refused elements too, so it can pass the size; those
    // elements then go at the end.
    bool insertAll(int index, const Base& other) override
    {
        const Base items(other);
        bool all = true;
        for (int i = 0; i < items.size(); ++i)
            all = this->insert(index + i, items[i]) && all;
        return all;
    }

    bool addAll(const Base& other) override
    {
        const Base items(other);
        bool all = true;
        for (const T& e : items)
            all = this->add(e) && all;
        return all;
    }
};

// A set of pointers, compared by identity.
template <typename T> class PointersSet : public Set<T*>
{
public:
    PointersSet() : Set<T*>(16) {}
};

// A pointer set that owns its objects and deletes each one it drops. A pointer must be held at
// one position only.
template <typename T, typename Allocator = ObjectAllocator<T>>
class OwnedPointersSet : public PointersSet<T>, private Uncopyable
{
    using Plain = Array<T*>;
    using Owned = OwnedPointers<T, Allocator>;

public:
    OwnedPointersSet() = default;

    ~OwnedPointersSet() override { clear(); }

    bool set(int index, T* const& p) override { return Owned::replace(*this, index, p); }
    void removeAll(const Plain& other) override { Owned::removeEach(*this, other); }
    void retainAll(const Plain& other) override { Owned::retainOnly(*this, other); }

    T* remove(int index) override
    {
        Owned::deleteObject(Plain::remove(index));
        return nullptr;
    }

    // The storage stays.
    void clear() override
    {
        while (this->size() > 0)
            remove(0);
    }

    void resetElements() override { Owned::deleteRange(*this, 0, this->size()); }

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
};

} // namespace Pyrane
