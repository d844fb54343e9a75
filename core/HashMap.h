#pragma once

#include "core/PointersArray.h"
#include "core/String.h"

#include <climits>
#include <cstdint>

namespace Pyrane
{

// The hash of a key: String::hashCode for strings (a null string hashes to 0 and, equalling
// nothing, is never found again), the absolute value for int, the value for uint8 and the
// address for pointers.
struct DefaultHashGenerator
{
    static int64_t generateHash(const String& key) noexcept { return key.hashCode(); }
    static int64_t generateHash(int key) noexcept { return key < 0 && key != INT_MIN ? -key : key; }
    static int64_t generateHash(uint8_t key) noexcept { return key; }

    template <typename P> static int64_t generateHash(P* key) noexcept
    {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(key));
    }
};

// A chained hash map over a power-of-two bucket array that doubles when the count passes
// capacity x load factor. Entries hold copies of keys and values and belong to the map; a value
// that is a pointer is not owned. Copies are deep. Within a chain the newest key comes first.
template <typename K, typename V, typename HashGenerator = DefaultHashGenerator> class HashMap
{
public:
    struct Entry
    {
        K key;
        V value;
        Entry* next;
    };

    static constexpr int maximumCapacity = 0x40000000;

    explicit HashMap(int initialCapacity = 16, float loadFactor = 0.75f)
        : buckets(roundUpCapacity(initialCapacity)), loadFactor(loadFactor)
    {
        threshold = thresholdFor(buckets.size());
    }

    HashMap(const HashMap& other)
        : buckets(other.buckets.size()), count(other.count), threshold(other.threshold), loadFactor(other.loadFactor)
    {
        for (int i = 0; i < other.buckets.size(); ++i)
        {
            Entry** tail = &buckets[i];
            for (const Entry* e = other.buckets[i]; e != nullptr; e = e->next)
            {
                *tail = new Entry{e->key, e->value, nullptr};
                tail = &(*tail)->next;
            }
        }
    }

    HashMap& operator=(const HashMap& other)
    {
        if (this != &other)
        {
            HashMap copy(other);
            swapWith(copy);
        }
        return *this;
    }

    // Frees every entry; no hook runs.
    virtual ~HashMap() { deleteEntries(); }

    // Replaces the value of a present key (its place is kept); otherwise adds a new entry at
    // the head of its chain and grows when the count was already at the threshold.
    void put(const K& key, const V& value)
    {
        const int index = bucketIndex(HashGenerator::generateHash(key), buckets.size());
        for (Entry* e = buckets[index]; e != nullptr; e = e->next)
            if (e->key == key)
            {
                e->value = value;
                entryUpdated(e);
                return;
            }
        Entry* added = new Entry{key, value, buckets[index]};
        buckets[index] = added;
        entryAdded(added);
        if (count++ >= threshold)
        {
            if (buckets.size() < maximumCapacity)
                resize(buckets.size() * 2);
            else
                threshold = INT_MAX;
        }
    }

    Entry* findEntry(const K& key) const
    {
        for (Entry* e = buckets[bucketIndex(HashGenerator::generateHash(key), buckets.size())]; e != nullptr;
             e = e->next)
            if (e->key == key)
                return e;
        return nullptr;
    }

    bool remove(const K& key)
    {
        const int index = bucketIndex(HashGenerator::generateHash(key), buckets.size());
        Entry* previous = nullptr;
        for (Entry* e = buckets[index]; e != nullptr; previous = e, e = e->next)
            if (e->key == key)
            {
                if (previous == nullptr)
                    buckets[index] = e->next;
                else
                    previous->next = e->next;
                --count;
                entryRemoved(e);
                delete e;
                return true;
            }
        return false;
    }

    int size() const noexcept { return count; }
    int getCapacity() const noexcept { return buckets.size(); }
    int getThreshold() const noexcept { return threshold; }

    // Buckets in index order, each chain from its head.
    class Iterator
    {
    public:
        Iterator(const PointersArray<Entry>& b, int i) noexcept : buckets(b), index(i) { skipEmpty(); }
        Entry& operator*() const noexcept { return *entry; }
        Iterator& operator++() noexcept
        {
            entry = entry->next;
            if (entry == nullptr)
            {
                ++index;
                skipEmpty();
            }
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return entry != other.entry; }

    private:
        void skipEmpty() noexcept
        {
            entry = nullptr;
            for (; index < buckets.size() && (entry = buckets[index]) == nullptr; ++index)
            {
            }
        }

        const PointersArray<Entry>& buckets;
        int index;
        Entry* entry = nullptr;
    };

    Iterator begin() const noexcept { return Iterator(buckets, 0); }
    Iterator end() const noexcept { return Iterator(buckets, buckets.size()); }

    // The smallest power of two not below n, between 1 and 2^30.
    static int roundUpCapacity(int n) noexcept
    {
        n = (n < 1 ? 1 : (n > maximumCapacity ? maximumCapacity : n)) - 1;
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        return n + 1;
    }

    // The signed remainder by the capacity, with its bits spread so that keys differing only
    // in high bits still reach different buckets.
    static int bucketIndex(int64_t hash, int capacity) noexcept
    {
        // hash % capacity for a power-of-two capacity, keeping the sign of the hash.
        int64_t r = hash & (capacity - 1);
        if (hash < 0 && r != 0)
            r -= capacity;
        const auto x = static_cast<int32_t>(r);
        const int32_t y = x ^ (x >> 12) ^ (x >> 20);
        const int32_t z = y ^ (y >> 4) ^ (y >> 7);
        return z & (capacity - 1);
    }

protected:
    virtual void entryAccessed(Entry*) {}
    virtual void entryAdded(Entry*) {}
    virtual void entryUpdated(Entry*) {}
    virtual void entryRemoved(Entry*) {}

    // Rehashes every entry, in iteration order, to the head of its chain in n buckets.
    virtual void resize(int n)
    {
        PointersArray<Entry> old = replaceBuckets(n);
        for (int i = 0; i < old.size(); ++i)
            for (Entry* e = old[i]; e != nullptr;)
            {
                Entry* next = e->next;
                link(e);
                e = next;
            }
    }

    // Installs an empty bucket array of n (rounded) buckets and returns the old one.
    PointersArray<Entry> replaceBuckets(int n)
    {
        PointersArray<Entry> fresh(roundUpCapacity(n));
        buckets.swapContents(fresh);
        threshold = thresholdFor(buckets.size());
        return fresh;
    }

    // Makes an entry the head of its chain.
    void link(Entry* e) noexcept
    {
        const int index = bucketIndex(HashGenerator::generateHash(e->key), buckets.size());
        e->next = buckets[index];
        buckets[index] = e;
    }

    void swapWith(HashMap& other) noexcept
    {
        buckets.swapContents(other.buckets);
        std::swap(count, other.count);
        std::swap(threshold, other.threshold);
        std::swap(loadFactor, other.loadFactor);
    }

    float getLoadFactor() const noexcept { return loadFactor; }

private:
    int thresholdFor(int capacity) const noexcept
    {
        return static_cast<int>(static_cast<float>(capacity) * loadFactor);
    }

    void deleteEntries() noexcept
    {
        for (int i = 0; i < buckets.size(); ++i)
            for (Entry* e = buckets[i]; e != nullptr;)
            {
                Entry* next = e->next;
                delete e;
                e = next;
            }
    }

    PointersArray<Entry> buckets;
    int count = 0;
    int threshold = 0;
    float loadFactor;
};

} // namespace Pyrane
