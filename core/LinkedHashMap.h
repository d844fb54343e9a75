#pragma once

#include "core/HashMap.h"
#include "core/LinkedList.h"

namespace Pyrane
{

// A HashMap that also keeps its entries in insertion order, and iterates in that order.
// Putting a present key keeps its place; removing a key and putting it again moves it to the
// end. A copy builds its own entries and its own order list.
template <typename K, typename V, typename HashGenerator = DefaultHashGenerator>
class LinkedHashMap : public HashMap<K, V, HashGenerator>
{
    using Base = HashMap<K, V, HashGenerator>;

public:
    using Entry = typename Base::Entry;

    explicit LinkedHashMap(int initialCapacity = 16, float loadFactor = 0.75f) : Base(initialCapacity, loadFactor) {}

    LinkedHashMap(const LinkedHashMap& other) : Base(other.getCapacity(), other.getLoadFactor())
    {
        for (const Entry* e : other.order)
            this->put(e->key, e->value);
    }

    LinkedHashMap& operator=(const LinkedHashMap& other)
    {
        if (this != &other)
        {
            LinkedHashMap copy(other);
            this->swapWith(copy);
            order.swap(copy.order);
        }
        return *this;
    }

    // The value of key; a key that is absent is first put with an empty value.
    V& get(const K& key)
    {
        Entry* e = this->findEntry(key);
        if (e == nullptr)
        {
            this->put(key, V());
            e = this->findEntry(key);
            if (e == nullptr) // a key that equals nothing, such as a null string
                e = order.get(order.size() - 1);
        }
        entryAccessed(e);
        return e->value;
    }

    // Entries in insertion order.
    class Iterator
    {
    public:
        explicit Iterator(typename LinkedList<Entry*>::Iterator i) noexcept : it(i) {}
        Entry& operator*() const noexcept { return **it; }
        Iterator& operator++() noexcept
        {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return it != other.it; }

    private:
        typename LinkedList<Entry*>::Iterator it;
    };

    Iterator begin() const noexcept { return Iterator(order.begin()); }
    Iterator end() const noexcept { return Iterator(order.end()); }

protected:
    void entryAdded(Entry* e) override { order.append(e); }
    void entryRemoved(Entry* e) override { order.removeAt(order.indexOf(e)); }
    void entryAccessed(Entry*) override {}
    void entryUpdated(Entry*) override {}

    // Rehashes in insertion order, so the order list stays as it is.
    void resize(int n) override
    {
        this->replaceBuckets(n);
        for (Entry* e : order)
            this->link(e);
    }

private:
    LinkedList<Entry*> order;
};

} // namespace Pyrane
