#pragma once

#include "core/AbstractComparator.h"
#include "core/HeapBlock.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace Pyrane
{

// The growable array every subsystem keeps its collections in. Each operation that changes the
// content is virtual, so Set and the owning kinds change behaviour by overriding them.
//
// Element types must be relocatable bitwise and take all-zero storage as their empty state
// (a null String, a void Variant, a null pointer): elements are shifted with memmove, and
// storage that holds no live element is kept zeroed. That last rule is what keeps a removed
// element's image from ever coming back as a live element when the array grows again.
//
// Indices are not range-checked by element access. The changing operations clamp or ignore
// an index outside the range instead of touching memory outside the storage.
template <typename T> class Array
{
public:
    explicit Array(int initialCapacity = 16) : storage(initialCapacity > 0 ? initialCapacity : 0) {}

    Array(const T* elements, int n) : storage(n > 0 ? n : 0)
    {
        for (int i = 0; i < n; ++i)
            new (slot(i)) T(elements[i]);
        numElements = n > 0 ? n : 0;
    }

    Array(const Array& other) : storage(other.storage.getSize())
    {
        for (int i = 0; i < other.numElements; ++i)
            new (slot(i)) T(other.data()[i]);
        numElements = other.numElements;
    }

    // The capacity never shrinks. The copies are made before the old elements go, because
    // other may live inside one of them (an array of values holding arrays).
    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        Array fresh(other);
        destroyRange(0, numElements);
        numElements = 0;
        ensureCapacity(fresh.numElements);
        std::memcpy(slot(0), fresh.slot(0), static_cast<size_t>(fresh.numElements) * sizeof(T));
        std::memset(fresh.slot(0), 0, static_cast<size_t>(fresh.numElements) * sizeof(T));
        numElements = fresh.numElements;
        fresh.numElements = 0;
        return *this;
    }

    virtual ~Array() { destroyRange(0, numElements); }

    // Exchanges the elements and storage of two arrays without copying.
    void swapContents(Array& other) noexcept
    {
        std::swap(numElements, other.numElements);
        std::swap(storage, other.storage);
    }

    int size() const noexcept { return numElements; }
    int64_t capacity() const noexcept { return storage.getSize(); }

    T& operator[](int index) noexcept
    {
        assert(index >= 0 && index < numElements);
        return data()[index];
    }

    const T& operator[](int index) const noexcept
    {
        assert(index >= 0 && index < numElements);
        return data()[index];
    }

    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + numElements; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + numElements; }

    int indexOf(const T& e) const
    {
        for (int i = 0; i < numElements; ++i)
            if (data()[i] == e)
                return i;
        return -1;
    }

    // Grows to (n * 3) / 2 + 1 elements when the capacity is below n; never shrinks.
    void ensureCapacity(int64_t n)
    {
        if (storage.getSize() >= n)
            return;
        const int64_t grown = n * 3 / 2 + 1;
        storage.setSize(grown > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : grown);
    }

    // Destroys the elements start..end-1 and zeroes their storage; the size is the caller's.
    void destroyRange(int start, int end)
    {
        for (int i = start; i < end; ++i)
            destroyAt(i);
    }

    // Quicksort in place; not stable.
    void sort(const AbstractComparator<T>& comparator, bool ascending = true)
    {
        if (numElements >= 2)
            quicksort(comparator, ascending, 0, numElements - 1);
    }

    virtual bool equals(const Array& other) const
    {
        if (numElements != other.numElements)
            return false;
        for (int i = 0; i < numElements; ++i)
            if (!(data()[i] == other.data()[i]))
                return false;
        return true;
    }

    virtual bool set(int index, const T& e)
    {
        if (!inRange(index))
            return false;
        data()[index] = e;
        return true;
    }

    virtual void removeAll(const Array& other)
    {
        const Array copy(other); // other may be this array
        for (int i = 0; i < copy.numElements; ++i)
            removeAllOccurrences(copy.data()[i]);
    }

    virtual void retainAll(const Array& other)
    {
        const Array keep(other);
        int i = 0;
        while (i < numElements)
        {
            if (keep.indexOf(data()[i]) >= 0)
            {
                ++i;
                continue;
            }
            // The removal destroys the element the search compares with.
            const T candidate(data()[i]);
            removeAllOccurrences(candidate);
        }
    }

    virtual void clear()
    {
        destroyRange(0, numElements);
        numElements = 0;
        storage.setSize(0);
    }

    virtual void resetElements() { destroyRange(0, numElements); }

    virtual bool insert(int index, const T& e)
    {
        if (numElements < storage.getSize())
            return constructAt(clampInsertionIndex(index), e);
        if (ownsElement(e))
        {
            const T copy(e); // growth moves e
            return growAndConstructAt(index, copy);
        }
        return growAndConstructAt(index, e);
    }

    virtual bool insertFirst(const T& e) { return insert(0, e); }
    virtual bool insertLast(const T& e) { return insert(numElements, e); }

    virtual bool insertAll(int index, const Array& other)
    {
        if (&other == this)
            return insertAll(index, Array(other));
        const int k = other.numElements;
        index = clampInsertionIndex(index);
        ensureCapacity(static_cast<int64_t>(numElements) + k);
        openGap(index, k);
        for (int i = 0; i < k; ++i)
            new (slot(index + i)) T(other.data()[i]);
        numElements += k;
        return true;
    }

    virtual T remove(int index)
    {
        if (!inRange(index))
            return T();
        T removed(data()[index]);
        closeGap(index, 1);
        return removed;
    }

    virtual void removeRange(int from, int to, bool inclusive)
    {
        if (inclusive)
            ++to;
        from = from < 0 ? 0 : from;
        to = to > numElements ? numElements : to;
        if (from < to)
            closeGap(from, to - from);
    }

    virtual void removeFrom(int index)
    {
        if (index < 0)
            index = 0;
        if (index >= numElements)
            return;
        destroyRange(index, numElements);
        numElements = index;
    }

    virtual bool removeFirstOccurrence(const T& e)
    {
        for (int i = 0; i < numElements; ++i)
            if (data()[i] == e)
            {
                remove(i);
                return true;
            }
        return false;
    }

    virtual bool removeLastOccurrence(const T& e)
    {
        for (int i = numElements - 1; i >= 0; --i)
            if (data()[i] == e)
            {
                remove(i);
                return true;
            }
        return false;
    }

    virtual bool removeAllOccurrences(const T& e)
    {
        const T target(e); // e may be one of the elements removed
        bool removedAny = false;
        for (int i = indexOf(target); i >= 0; i = indexOf(target))
        {
            remove(i);
            removedAny = true;
        }
        return removedAny;
    }

    virtual T removeFirst() { return remove(0); }
    virtual T removeLast() { return remove(numElements - 1); }

    virtual bool add(const T& e) { return insertLast(e); }

    virtual bool addIfAbsent(const T& e) { return indexOf(e) >= 0 ? false : add(e); }

    virtual bool addAll(const Array& other)
    {
        const int k = other.numElements;
        if (k == 0)
            return false;
        ensureCapacity(static_cast<int64_t>(numElements) + k);
        for (int i = 0; i < k; ++i) // other may be this array: read after the growth
            new (slot(numElements + i)) T(other.data()[i]);
        numElements += k;
        return true;
    }

    virtual void move(int from, int to)
    {
        if (from == to || !inRange(from) || !inRange(to))
            return;
        T moving(data()[from]);
        if (from < to)
            for (int i = from; i < to; ++i)
                data()[i] = data()[i + 1];
        else
            for (int i = from; i > to; --i)
                data()[i] = data()[i - 1];
        data()[to] = moving;
    }

    virtual void swap(int i, int j)
    {
        if (!inRange(i) || !inRange(j))
            return;
        T held(data()[i]);
        data()[i] = data()[j];
        data()[j] = held;
    }

    virtual int count(const T& e) const
    {
        int n = 0;
        for (int i = 0; i < numElements; ++i)
            if (data()[i] == e)
                ++n;
        return n;
    }

protected:
    T* data() const noexcept { return storage.getData(); }
    void* slot(int index) const noexcept { return static_cast<void*>(data() + index); }
    bool inRange(int index) const noexcept { return index >= 0 && index < numElements; }

    int clampInsertionIndex(int index) const noexcept
    {
        return index < 0 ? 0 : (index > numElements ? numElements : index);
    }

    void destroyAt(int index)
    {
        data()[index].~T();
        std::memset(slot(index), 0, sizeof(T));
    }

    // Shifts index..size-1 up k places and zeroes the k positions left open; the caller has
    // ensured the capacity and adjusts the size.
    void openGap(int index, int k)
    {
        if (k <= 0)
            return;
        std::memmove(slot(index + k), slot(index), static_cast<size_t>(numElements - index) * sizeof(T));
        std::memset(slot(index), 0, static_cast<size_t>(k) * sizeof(T));
    }

    // Destroys k elements from index, shifts the tail down and zeroes the positions it left,
    // so no image of a removed or shifted element stays past the new size.
    void closeGap(int index, int k)
    {
        destroyRange(index, index + k);
        const int tail = numElements - index - k;
        std::memmove(slot(index), slot(index + k), static_cast<size_t>(tail) * sizeof(T));
        std::memset(slot(numElements - k), 0, static_cast<size_t>(k) * sizeof(T));
        numElements -= k;
    }

    // Sets the size of storage that already holds zeroed or live elements (pointer arrays only).
    void setSizeUnchecked(int n) noexcept { numElements = n; }

private:
    bool ownsElement(const T& e) const noexcept
    {
        const auto* p = &e;
        return p >= data() && p < data() + storage.getSize();
    }

    // With room for one more element: opens position index (past the size, storage is zero
    // already) and copy-constructs e there.
    bool constructAt(int index, const T& e)
    {
        if (index < numElements)
            openGap(index, 1);
        new (slot(index)) T(e);
        ++numElements;
        return true;
    }

    bool growAndConstructAt(int index, const T& e)
    {
        ensureCapacity(static_cast<int64_t>(numElements) + 1);
        if (storage.getSize() <= numElements)
            return false; // storage could not grow
        return constructAt(clampInsertionIndex(index), e);
    }

    void quicksort(const AbstractComparator<T>& comparator, bool ascending, int lo, int hi)
    {
        if (lo == hi)
            return;
        const T pivot(data()[(lo + hi) >> 1]);
        int i = lo;
        int j = hi;
        while (i <= j)
        {
            if (ascending)
            {
                while (comparator.compare(data()[i], pivot) < 0)
                    ++i;
                while (comparator.compare(data()[j], pivot) > 0)
                    --j;
            }
            else
            {
                while (comparator.compare(data()[i], pivot) > 0)
                    ++i;
                while (comparator.compare(data()[j], pivot) < 0)
                    --j;
            }
            if (i <= j)
            {
                swap(i, j);
                ++i;
                --j;
            }
        }
        if (lo < j)
            quicksort(comparator, ascending, lo, j);
        if (i < hi)
            quicksort(comparator, ascending, i, hi);
    }

    int numElements = 0;
    HeapBlock<T> storage;
};

} // namespace Pyrane
