#pragma once

#include <cstdint>
#include <utility>

namespace Pyrane
{

// A doubly linked list reached from its last node; it holds the insertion order of
// LinkedHashMap and the undo history. Positions count from the first node (0).
template <typename T> class LinkedList
{
public:
    struct Node
    {
        T value;
        Node* next;
        Node* previous;
    };

    class Iterator
    {
    public:
        explicit Iterator(Node* n) noexcept : node(n) {}
        T& operator*() const noexcept { return node->value; }
        Iterator& operator++() noexcept
        {
            node = node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return node != other.node; }

    private:
        Node* node;
    };

    LinkedList() = default;

    LinkedList(const LinkedList& other)
    {
        for (const T& value : other)
            append(value);
    }

    LinkedList& operator=(const LinkedList& other)
    {
        if (this != &other)
        {
            LinkedList copy(other);
            swap(copy);
        }
        return *this;
    }

    // Deletes every node, from the last backwards.
    virtual ~LinkedList() { clear(); }

    int size() const noexcept { return count; }

    void append(const T& value)
    {
        Node* node = new Node{value, nullptr, last};
        if (last != nullptr)
            last->next = node;
        last = node;
        ++count;
    }

    // Before the node now at position; position >= size appends, a negative one inserts first.
    void insertAt(int position, const T& value)
    {
        if (position >= count)
        {
            append(value);
            return;
        }
        Node* at = nodeAt(position < 0 ? 0 : position);
        Node* node = new Node{value, at, at->previous};
        if (at->previous != nullptr)
            at->previous->next = node;
        at->previous = node;
        ++count;
    }

    // Unlinks and deletes the node at position and returns its value; an empty value when
    // the position is outside the list.
    T removeAt(int position)
    {
        if (position < 0 || position >= count)
            return T();
        Node* node = nodeAt(position);
        if (node->previous != nullptr)
            node->previous->next = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        if (node == last)
            last = node->previous;
        --count;
        T value = std::move(node->value);
        delete node;
        return value;
    }

    T& get(int position) const { return nodeAt(position)->value; }

    // The first position holding a value equal to value, walking from the first node; -1 if none.
    int indexOf(const T& value) const
    {
        int position = 0;
        for (Node* n = first(); n != nullptr; n = n->next, ++position)
            if (n->value == value)
                return position;
        return -1;
    }

    void clear()
    {
        while (last != nullptr)
        {
            Node* previous = last->previous;
            delete last;
            last = previous;
        }
        count = 0;
    }

    void swap(LinkedList& other) noexcept
    {
        std::swap(count, other.count);
        std::swap(last, other.last);
    }

    Iterator begin() const noexcept { return Iterator(first()); }
    Iterator end() const noexcept { return Iterator(nullptr); }

private:
    Node* first() const noexcept
    {
        Node* n = last;
        while (n != nullptr && n->previous != nullptr)
            n = n->previous;
        return n;
    }

    // Walks count - 1 - position nodes back from the last.
    Node* nodeAt(int position) const noexcept
    {
        Node* n = last;
        for (int i = count - 1; i > position; --i)
            n = n->previous;
        return n;
    }

    int count = 0;
    Node* last = nullptr;
};

} // namespace Pyrane
